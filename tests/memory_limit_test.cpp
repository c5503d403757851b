// The built program under a limit of its address space (ulimit -v in a child
// shell): whatever the limit, the run ends by itself, either normally or with
// a report on standard error and a non-zero exit status, never on a signal.
// Each run has a time limit (a pending alarm survives the exec), so that a
// hang fails the test too. Sanitizer builds reserve more address space than
// any such limit allows, so the tests only run in plain builds.
#include "support/ended_run.h"
#include "support/limited_run.h"
#include "support/param_file_text.h"
#include "support/scratch_dir.h"

#include <gtest/gtest.h>

#include <string>

namespace boolsaxs {
namespace {

using testing_support::EndedRun;
using testing_support::ParamFileText;
using testing_support::RunProgramWithin;
using testing_support::ScratchDir;

constexpr unsigned kSecondsPerRun = 120;

// One scale of spheres of radius 10, transform length 2^nFFT.
std::string Spheres(int nFFT) {
    return ParamFileText({
        {"nFFT", std::to_string(nFFT)}, {"mFFT", "8"}, {"Ns", "1"},
        {"Law", "Constant"}, {"choix_r_s_moy_s_loi", "false"},
        {"Vv1", "0.2"}, {"prm1_r_1", "10"}, {"prm2_r_1", "0"}, {"XForm1", "1"},
        {"norm_x", "rv(1)"}, {"LogScale", "false"}, {"AbsScale", "true"}, {"LogShrink", "0"},
        {"OUT", "res.dat"},
    });
}

EndedRun RunUnderLimit(const ScratchDir& dir, long kib, const std::string& environment = "") {
    return RunProgramWithin(dir.Path(), kSecondsPerRun,
                            environment + "ulimit -v " + std::to_string(kib) + " || exit 126");
}

// Whether a run that ended on a signal under this limit never reached the
// program: the system's dynamic loader itself fails at some limits while it
// maps the shared libraries (a null pointer after a refused mapping), before
// it hands control to the program. Its own trace tells: it announces that
// hand-over on standard error.
bool EndedInsideTheLoader(const ScratchDir& dir, long kib) {
    const EndedRun traced = RunUnderLimit(dir, kib, "export LD_DEBUG=files; ");
    return !traced.exited && traced.err.find("transferring control") == std::string::npos;
}

#if defined(__SANITIZE_ADDRESS__)
#define BOOLSAXS_SKIP_UNDER_SANITIZER() GTEST_SKIP() << "address sanitizer reserves the address space"
#else
#define BOOLSAXS_SKIP_UNDER_SANITIZER() (void)0
#endif

// 2^24 samples take 128 MiB; the transform's tables about as much again. The
// lack of memory for the tables is found before the sampling starts.
TEST(MemoryLimit, TransformWithoutMemoryEndsWithAReportBeforeSampling) {
    BOOLSAXS_SKIP_UNDER_SANITIZER();
    ScratchDir dir;
    dir.Write("VELDRIMPAR.xml", Spheres(24));
    const EndedRun run = RunUnderLimit(dir, 200000);
    ASSERT_TRUE(run.exited) << run.err;
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.err, "boolsaxs: Fourier transform failed (commit): out of memory\n");
    EXPECT_EQ(run.out.find("t calcul"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("SPECIAL MESSAGE Calcul SAXS\r\n"), std::string::npos) << run.out;
    EXPECT_FALSE(dir.Exists("res.dat"));
}

// From a limit at which the program cannot even be loaded (exit status 127
// from the loader), in small steps once it can, up to limits at which it runs
// through (twenty in a row): each run ends by itself, and a run that fails
// says so on standard error. A run that the loader lets fall before the
// program starts is the system's, not the program's.
TEST(MemoryLimit, NoLimitEndsTheRunOnASignal) {
    BOOLSAXS_SKIP_UNDER_SANITIZER();
    ScratchDir dir;
    dir.Write("VELDRIMPAR.xml", Spheres(12));
    const long coarse = 250;
    const long fine = 25;
    bool loaded = false;
    int completedInARow = 0;
    for (long kib = 4000; kib <= 100000 && completedInARow < 20; kib += loaded ? fine : coarse) {
        SCOPED_TRACE("ulimit -v " + std::to_string(kib));
        const EndedRun run = RunUnderLimit(dir, kib);
        if (!run.exited && EndedInsideTheLoader(dir, kib)) continue;
        ASSERT_TRUE(run.exited) << run.err;
        EXPECT_FALSE(run.exitStatus != 0 && run.err.empty());
        if (!loaded && run.exitStatus != 127) {
            loaded = true;
            kib -= coarse;  // go over the last coarse step again in fine steps
        }
        completedInARow = run.exitStatus == 0 ? completedInARow + 1 : 0;
        if (run.exitStatus == 0) {
            EXPECT_NE(run.out.find("qmin="), std::string::npos) << run.out;
        }
    }
    EXPECT_EQ(completedInARow, 20);
}

// With eight threads, whose stacks take 8 MiB each, from limits at which the
// transform's memory is lacking up to limits at which every thread starts:
// a run that gets to the writing of its results also writes them, because
// their memory was set aside before the sampling.
TEST(MemoryLimit, RunThatComputedWritesItsResults) {
    BOOLSAXS_SKIP_UNDER_SANITIZER();
    ScratchDir dir;
    dir.Write("VELDRIMPAR.xml", Spheres(16));
    int wrote = 0;
    for (long kib = 12000; kib <= 52000; kib += 160) {
        SCOPED_TRACE("ulimit -v " + std::to_string(kib));
        const EndedRun run = RunProgramWithin(dir.Path(), kSecondsPerRun,
                                              "ulimit -v " + std::to_string(kib) + " || exit 126\n"
                                              "OMP_NUM_THREADS=8; export OMP_NUM_THREADS");
        ASSERT_TRUE(run.exited) << run.err;
        if (run.out.find("SPECIAL MESSAGE Ecriture resultat") == std::string::npos) continue;
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        EXPECT_EQ(run.err, "");
        ++wrote;
    }
    EXPECT_GT(wrote, 100);
}

}  // namespace
}  // namespace boolsaxs
