// The built program at one and at several threads: standard output (timing
// figures aside) and the results file must be the same bytes, also when
// quadratures write warning lines while the covariance is sampled.
#include "support/ended_run.h"
#include "support/param_file_text.h"
#include "support/program_output.h"
#include "support/scratch_dir.h"

#include <gtest/gtest.h>

#include <string>

namespace boolsaxs {
namespace {

using testing_support::EndedRun;
using testing_support::MaskTimings;
using testing_support::ParamFileText;
using testing_support::ParamList;
using testing_support::RunProgramIn;
using testing_support::ScratchDir;

constexpr unsigned kTimeLimitSeconds = 300;

struct Case {
    const char* name;
    ParamList params;
    const char* sampledLine;  // a line that the sampling must write, or ""
};

// The lines between the q-range line and the calculation time: what the
// sampling wrote.
std::string SampledLines(const std::string& out) {
    const std::size_t begin = out.find("\r\n", out.find("qmin = "));
    const std::size_t end = out.find("SPECIAL MESSAGE t calcul=");
    if (begin == std::string::npos || end == std::string::npos || end < begin) return "";
    return out.substr(begin + 2, end - begin - 2);
}

struct Outcome {
    EndedRun run;
    std::string results;
};

Outcome RunAt(const Case& c, int threads) {
    ScratchDir dir;
    dir.Write("VELDRIMPAR.xml", ParamFileText(c.params));
    Outcome outcome;
    outcome.run = RunProgramIn(dir.Path(), {"OMP_NUM_THREADS=" + std::to_string(threads)},
                               kTimeLimitSeconds);
    if (dir.Exists("out.dat")) outcome.results = dir.Read("out.dat");
    return outcome;
}

// Flat discs (aspect ratio 1e-4) of three sizes: on a fine grid, the polar
// quadratures of the smallest distances of every scale give up with a warning
// pair, so the sampling writes lines at many distances.
ParamList FlatDiscs(const char* law, const char* nFFT, const char* mFFT) {
    return {{"nFFT", nFFT},         {"mFFT", mFFT},         {"Ns", "3"},
            {"Law", law},           {"choix_r_s_moy_s_loi", "false"},
            {"Vv1", "0.1"},         {"prm1_r_1", "0.3"},    {"prm2_r_1", "2"},   {"XForm1", "1e-4"},
            {"Vv2", "0.1"},         {"prm1_r_2", "3"},      {"prm2_r_2", "2"},   {"XForm2", "1e-4"},
            {"Vv3", "0.1"},         {"prm1_r_3", "30"},     {"prm2_r_3", "2"},   {"XForm3", "1e-4"},
            {"ModOp3", "Union"},    {"norm_x", "rv(1)"},    {"LogScale", "false"},
            {"AbsScale", "true"},   {"LogShrink", "0"},     {"OUT", "out.dat"}};
}

const Case kCases[] = {
    {"exponential flat discs", FlatDiscs("Exponential", "14", "11"),
     " Kdistrib_e : ier DQAG =            2\r\n Kdistrib_e : loi      = exp\r\n"},
    {"gamma flat discs", FlatDiscs("Gamma", "13", "10"),
     " Kdistrib_e : ier DQAG =            2\r\n Kdistrib_e : loi      = gamma\r\n"},
    // Three scales of spheroids and spheres under the Gamma law, combined by
    // intersection.
    {"three spheroid scales",
     {{"nFFT", "12"},          {"mFFT", "7"},           {"Ns", "3"},
      {"Law", "Gamma"},        {"choix_r_s_moy_s_loi", "true"},
      {"Vv1", "0.5"},          {"Rm1", "10"},           {"Sig1", "2"},    {"XForm1", "0.7"},
      {"Vv2", "0.6"},          {"Rm2", "4"},            {"Sig2", "1"},    {"XForm2", "1.3"},
      {"Vv3", "0.7"},          {"Rm3", "6"},            {"Sig3", "1"},    {"XForm3", "1"},
      {"ModOp3", "Intersection"}, {"norm_x", "rg(1)"},  {"LogScale", "true"},
      {"AbsScale", "false"},   {"LogShrink", "0"},      {"OUT", "out.dat"}},
     ""},
};

TEST(ProgramThreads, SameBytesAtOneAndSeveralThreads) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const Outcome one = RunAt(c, 1);
        ASSERT_TRUE(one.run.exited);
        ASSERT_EQ(one.run.exitStatus, 0);
        ASSERT_NE(one.run.out.find("qmin="), std::string::npos) << one.run.out;
        ASSERT_FALSE(one.results.empty());
        if (*c.sampledLine != '\0') {
            EXPECT_NE(SampledLines(one.run.out).find(c.sampledLine), std::string::npos)
                << "the case no longer writes lines while sampling";
        }
        for (int threads : {3, 8}) {
            SCOPED_TRACE(threads);
            const Outcome several = RunAt(c, threads);
            EXPECT_TRUE(several.run.exited);
            EXPECT_EQ(several.run.exitStatus, 0);
            EXPECT_EQ(several.run.err, one.run.err);
            EXPECT_EQ(MaskTimings(several.run.out), MaskTimings(one.run.out));
            EXPECT_TRUE(several.results == one.results) << "results files differ";
        }
    }
}

}  // namespace
}  // namespace boolsaxs
