// The built program and the files around its run: a failed write keeps the
// former results, special files never hold the run up, a console that cannot
// be written is no success, and the results never replace an input file.
// Every run has a time limit, so that a hang fails the test.
#include "support/ended_run.h"
#include "support/limited_run.h"
#include "support/param_file_text.h"
#include "support/scratch_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace boolsaxs {
namespace {

namespace fs = std::filesystem;

using testing_support::EndedRun;
using testing_support::ParamFileText;
using testing_support::ParamList;
using testing_support::RunProgramWithin;
using testing_support::ScratchDir;

// Far above the second or so that the slowest of these runs takes under the
// sanitizers, and below the test's own time limit.
constexpr unsigned kTimeLimit = 60;

// One scale of spheres, linear output: 2046 data lines, about 60 kB.
ParamList OneScale(const std::string& out = "res.dat") {
    return {
        {"nFFT", "12"},      {"mFFT", "8"},         {"Ns", "1"},
        {"Law", "Constant"}, {"choix_r_s_moy_s_loi", "false"},
        {"Vv1", "0.3"},      {"prm1_r_1", "5"},     {"prm2_r_1", "0"},     {"XForm1", "1"},
        {"norm_x", "rv(1)"}, {"LogScale", "false"}, {"AbsScale", "false"}, {"LogShrink", "0"},
        {"OUT", out},
    };
}

const std::string kFormer = "former results\r\n";
const std::string kLastLineBeforeWriting = "SPECIAL MESSAGE Ecriture resultat\r\n";

// The entries of a folder, sorted.
std::vector<std::string> NamesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A run that the platform ends: non-zero status, one report on standard
// error that holds `named`.
void ExpectFailureReport(const EndedRun& run, const std::string& named) {
    EXPECT_TRUE(run.exited) << "ended by a signal: the run did not finish in time";
    EXPECT_NE(run.exitStatus, 0);
    EXPECT_NE(run.err.find(named), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
}

// A write that fails half way (the file-size limit of the shell, with its
// signal ignored by the shell or left to the program) ends the run with a
// report, not on the signal; the former results stay whole, also behind a
// link that the run writes through in place, a link stays a link, a new file
// is not left behind, and no temporary file remains in either folder.
TEST(ProgramFiles, FailedWriteKeepsTheFormerResults) {
    struct Case {
        const char* name;
        std::function<void(const ScratchDir&)> prepare;
        const char* out;
        const char* kept;  // the file that must keep the former results, or null
    };
    const std::vector<Case> cases = {
        {"results file", [](const ScratchDir& dir) { dir.Write("res.dat", kFormer); }, "res.dat", "res.dat"},
        {"link to the results file in another folder",
         [](const ScratchDir& dir) {
             fs::create_directory(dir.PathOf("sub"));
             dir.Write("sub/res.dat", kFormer);
             fs::create_symlink("sub/res.dat", dir.PathOf("link.dat"));
         },
         "link.dat", "sub/res.dat"},
        {"new results file", [](const ScratchDir&) {}, "new.dat", nullptr},
    };
    // 16 blocks of 512 bytes (1024 for a shell that counts so): well below
    // the results, well above the small files of the test.
    for (const char* limit : {"trap '' XFSZ; ulimit -f 16", "ulimit -f 16"})
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ", " + limit);
        ScratchDir dir;
        c.prepare(dir);
        dir.Write("VELDRIMPAR.xml", ParamFileText(OneScale(c.out)));
        const std::vector<std::string> before = dir.Names();
        const std::vector<std::string> beforeSub = dir.Exists("sub") ? NamesIn(dir.PathOf("sub"))
                                                                     : std::vector<std::string>{};
        const EndedRun run = RunProgramWithin(dir.Path(), kTimeLimit, limit);
        ExpectFailureReport(run, c.out);
        EXPECT_TRUE(EndsWith(run.out, kLastLineBeforeWriting)) << run.out;
        EXPECT_EQ(dir.Names(), before);
        if (c.kept != nullptr) {
            const std::string kept = dir.Read(c.kept);
            EXPECT_TRUE(kept == kFormer) << c.kept << " now begins: " << kept.substr(0, 40);
        }
        if (dir.Exists("sub")) {
            EXPECT_EQ(NamesIn(dir.PathOf("sub")), beforeSub);
            EXPECT_TRUE(fs::is_symlink(dir.PathOf("link.dat")));
        }
    }
}

// A parameter file that is not a regular file reads as one that cannot be
// read, at once: no parameter, so the run ends on the first missing one.
TEST(ProgramFiles, ParameterFileThatIsNoRegularFileGivesNoParameter) {
    const std::vector<std::pair<const char*, std::function<void(const ScratchDir&)>>> cases = {
        {"FIFO", [](const ScratchDir& dir) { ASSERT_EQ(::mkfifo(dir.PathOf("VELDRIMPAR.xml").c_str(), 0666), 0); }},
        {"link to /dev/zero",
         [](const ScratchDir& dir) { fs::create_symlink("/dev/zero", dir.PathOf("VELDRIMPAR.xml")); }},
    };
    for (const auto& [name, prepare] : cases) {
        SCOPED_TRACE(name);
        ScratchDir dir;
        prepare(dir);
        const EndedRun run = RunProgramWithin(dir.Path(), kTimeLimit);
        EXPECT_TRUE(run.exited) << "ended by a signal: the run did not finish in time";
        EXPECT_EQ(run.exitStatus, 0);
        EXPECT_EQ(run.out, "SPECIAL MESSAGE Error : missing parameter nFFT\r\n");
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(dir.Names(), std::vector<std::string>{"VELDRIMPAR.xml"});
    }
}

// A legend file that is not a regular file, or whose line never ends, is a
// fatal legend error found before the results file is touched; a results
// file that is a FIFO from which nothing reads is reported instead of waited
// for.
TEST(ProgramFiles, SpecialLegendOrResultsFileEndsTheRunWithAReport) {
    struct Case {
        const char* name;
        std::function<void(const ScratchDir&)> prepare;
        const char* report;
        bool resultsKept;
    };
    const std::vector<Case> cases = {
        {"legend file that is a FIFO",
         [](const ScratchDir& dir) { ASSERT_EQ(::mkfifo(dir.PathOf("legendes_xy.txt").c_str(), 0666), 0); },
         "legendes_xy.txt\": it is not a regular file", true},
        {"legend file that is a link to /dev/zero",
         [](const ScratchDir& dir) { fs::create_symlink("/dev/zero", dir.PathOf("legendes_xy.txt")); },
         "legendes_xy.txt\": it is not a regular file", true},
        {"legend file whose first line has 2 MiB",
         [](const ScratchDir& dir) { dir.Write("legendes_xy.txt", std::string(2 << 20, 'x') + "\n"); },
         "legendes_xy.txt\": a line is longer than", true},
        {"results file that is a FIFO without a reader",
         [](const ScratchDir& dir) {
             fs::remove(dir.PathOf("res.dat"));
             ASSERT_EQ(::mkfifo(dir.PathOf("res.dat").c_str(), 0666), 0);
         },
         "res.dat\": it is a FIFO from which no program reads", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        dir.Write("VELDRIMPAR.xml", ParamFileText(OneScale()));
        dir.Write("res.dat", kFormer);
        c.prepare(dir);
        const std::vector<std::string> before = dir.Names();
        const EndedRun run = RunProgramWithin(dir.Path(), kTimeLimit);
        ExpectFailureReport(run, c.report);
        EXPECT_TRUE(EndsWith(run.out, kLastLineBeforeWriting)) << run.out;
        if (c.resultsKept) {
            const std::string kept = dir.Read("res.dat");
            EXPECT_TRUE(kept == kFormer) << "res.dat now begins: " << kept.substr(0, 40);
        }
        EXPECT_EQ(dir.Names(), before);
    }
}

// Results named after something that is no regular file are written to it
// directly: a FIFO with a reader receives them, /dev/null stays the device.
TEST(ProgramFiles, ResultsGoDirectlyToAFifoOrADevice) {
    ScratchDir dir;
    ASSERT_EQ(::mkfifo(dir.PathOf("res.fifo").c_str(), 0666), 0);
    // The test holds the reading end: 126 data lines, under 4 kB, fit in the
    // pipe whatever its capacity, so the program never waits for the test.
    const int reader = ::open(dir.PathOf("res.fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    ParamList small = OneScale("res.fifo");
    small[0].second = "8";
    small[1].second = "4";
    dir.Write("VELDRIMPAR.xml", ParamFileText(small));
    EndedRun run = RunProgramWithin(dir.Path(), kTimeLimit);
    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.exitStatus, 0);
    // So small a grid is coarse: warnings of the grid are all it may report.
    EXPECT_EQ(std::regex_replace(run.err, std::regex("boolsaxs: warning: the [^\n]*\n"), ""), "");
    std::string received;
    char buffer[4096];
    ssize_t count;
    while ((count = ::read(reader, buffer, sizeof buffer)) > 0) received.append(buffer, static_cast<std::size_t>(count));
    ::close(reader);
    EXPECT_EQ(received.rfind("NEWLEGENDXCENTER\r\nx/rv(1)\r\n", 0), 0u) << received.substr(0, 100);
    EXPECT_EQ(std::count(received.begin(), received.end(), '\n'), 10 + 126);

    dir.Write("VELDRIMPAR.xml", ParamFileText(OneScale("'/dev/null'")));
    run = RunProgramWithin(dir.Path(), kTimeLimit);
    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"VELDRIMPAR.xml", "res.fifo"}));
}

// Console lines that cannot be written (standard output on a full device or
// closed) end the run with a report on standard error and a failure status,
// both in a normal run and at a parameter error, which ends with status 0
// when its line is written.
TEST(ProgramFiles, ConsoleThatCannotBeWrittenIsNoSuccess) {
    // Closed; a pipe whose reader has gone (the write fails instead of
    // ending the run on SIGPIPE); a full device.
    std::vector<std::string> setups = {"exec >&-",
                                       "mkfifo gone.fifo; (exec 4<gone.fifo) & exec >gone.fifo; wait; rm gone.fifo"};
    if (fs::exists("/dev/full")) setups.push_back("exec >/dev/full");
    for (const std::string& setup : setups) {
        for (const char* ns : {"1", "5"}) {
            SCOPED_TRACE(setup + ", Ns " + ns);
            ScratchDir dir;
            ParamList params = OneScale();
            params[2].second = ns;
            dir.Write("VELDRIMPAR.xml", ParamFileText(params));
            const EndedRun run = RunProgramWithin(dir.Path(), kTimeLimit, setup);
            ExpectFailureReport(run, "cannot write to standard output");
        }
    }
}

// A results name that is the parameter file or the legend file, by any path,
// ends the run before anything is computed or written, and the input stays
// as it was; the legend file's name is refused also while it does not exist.
TEST(ProgramFiles, ResultsNameThatIsAnInputEndsTheRunBeforeTheComputation) {
    const std::string legends = "x\r\nx\r\nx\r\ny\r\n";
    struct Case {
        const char* name;
        std::function<void(const ScratchDir&)> prepare;
        std::function<std::string(const ScratchDir&)> out;
        const char* report;
    };
    auto named = [](const std::string& out) { return [out](const ScratchDir&) { return out; }; };
    auto nothing = [](const ScratchDir&) {};
    auto withLegends = [&](const ScratchDir& dir) { dir.Write("legendes_xy.txt", legends); };
    const std::vector<Case> cases = {
        {"parameter file", nothing, named("VELDRIMPAR.xml"), "parameter file"},
        {"parameter file by a relative path", nothing, named("'./VELDRIMPAR.xml'"), "parameter file"},
        {"parameter file by its full path", nothing,
         [](const ScratchDir& dir) { return "'" + dir.PathOf("VELDRIMPAR.xml") + "'"; }, "parameter file"},
        {"link to the parameter file",
         [](const ScratchDir& dir) { fs::create_symlink("VELDRIMPAR.xml", dir.PathOf("params.lnk")); },
         named("params.lnk"), "parameter file"},
        {"hard link to the parameter file",
         [](const ScratchDir& dir) { fs::create_hard_link(dir.PathOf("VELDRIMPAR.xml"), dir.PathOf("params.dat")); },
         named("params.dat"), "parameter file"},
        {"legend file", withLegends, named("legendes_xy.txt"), "legend file"},
        {"legend file through a folder", [&](const ScratchDir& dir) {
             withLegends(dir);
             fs::create_directory(dir.PathOf("sub"));
         },
         named("'sub/../legendes_xy.txt'"), "legend file"},
        {"legend file that does not exist", nothing, named("legendes_xy.txt"), "legend file"},
        {"link to the legend file that does not exist",
         [](const ScratchDir& dir) { fs::create_symlink("legendes_xy.txt", dir.PathOf("legends.lnk")); },
         named("legends.lnk"), "legend file"},
        {"legend file that does not exist, by its full path", nothing,
         [](const ScratchDir& dir) { return "'" + dir.PathOf("legendes_xy.txt") + "'"; }, "legend file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const std::string paramFile = ParamFileText(OneScale(c.out(dir)));
        dir.Write("VELDRIMPAR.xml", paramFile);
        c.prepare(dir);
        const std::vector<std::string> before = dir.Names();
        const EndedRun run = RunProgramWithin(dir.Path(), kTimeLimit);
        ExpectFailureReport(run, c.report);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(dir.Read("VELDRIMPAR.xml"), paramFile);
        EXPECT_EQ(dir.Names(), before);
        if (dir.Exists("legendes_xy.txt")) {
            EXPECT_EQ(dir.Read("legendes_xy.txt"), legends);
        }
    }
}

}  // namespace
}  // namespace boolsaxs
