// The built program on parameter files with the slips a user makes: each is
// named by one note on standard error, while standard output and the results
// file stay those of a file that says plainly what the program reads; the
// program's arguments; a results name that cannot be created is refused
// before anything is computed.
#include "support/ended_run.h"
#include "support/param_file_text.h"
#include "support/program_output.h"
#include "support/scratch_dir.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace boolsaxs {
namespace {

using testing_support::EndedRun;
using testing_support::MaskTimings;
using testing_support::ParamFileLines;
using testing_support::ParamLine;
using testing_support::RunProgramIn;
using testing_support::RunToEnd;
using testing_support::ScratchDir;

// Time limit handed to RunProgramIn and to alarm, so in seconds; the results-name test below uses
// 2 instead.
constexpr unsigned kTimeLimit = 120;

// Two scales of spheres with Gamma laws by their own parameters, as element
// lines; a case changes, adds or removes lines.
std::vector<std::string> TwoScaleLines() {
    // The expected notes quote line numbers that follow this order as ParamFileLines writes it, so
    // moving, adding or removing an entry here shifts every "on line N" in the slip cases.
    return {
        ParamLine("nFFT", "13"),           ParamLine("mFFT", "8"),
        ParamLine("Ns", "2"),              ParamLine("Law", "Gamma"),
        ParamLine("choix_r_s_moy_s_loi", "false"),
        ParamLine("Vv1", "0.3"),           ParamLine("Vv2", "0.1"),
        ParamLine("prm1_r_1", "2"),        ParamLine("prm2_r_1", "5"),
        ParamLine("prm1_r_2", "1"),        ParamLine("prm2_r_2", "4"),
        ParamLine("XForm1", "1"),          ParamLine("XForm2", "1"),
        ParamLine("ModOp2", "Union"),      ParamLine("norm_x", "rv(1)"),
        ParamLine("LogScale", "false"),    ParamLine("AbsScale", "true"),
        ParamLine("LogShrink", "0"),       ParamLine("OUT", "res.dat"),
    };
}

// The lines with the line of `key` replaced by `replacement` (removed when
// empty; several lines when it holds line ends).
std::vector<std::string> Replace(std::vector<std::string> lines, const std::string& key,
                                 const std::string& replacement) {
    // Every line holding "<key " with its blank is replaced; the blank keeps Vv1 from matching a
    // key such as Vv10. Lines arrive by value, so the caller's list is left alone.
    std::vector<std::string> result;
    for (const std::string& line : lines) {
        if (line.find("<" + key + " ") == std::string::npos) {
            result.push_back(line);
            continue;
        }
        std::size_t start = 0;
        // An empty replacement pushes nothing, so the line is dropped. Otherwise each part between
        // '\n' becomes one line: "<ns Value=\"2\"/>\n<Ns Value=\"2\"/>" gives two. A replacement
        // ending in '\n' also gives a last, empty line, because start then equals size.
        while (!replacement.empty() && start <= replacement.size()) {
            const std::size_t end = replacement.find('\n', start);
            // When no '\n' is left, end is npos and end - start is huge, so substr takes the rest
            // of the replacement.
            result.push_back(replacement.substr(start, end - start));
            if (end == std::string::npos) break;
            start = end + 1;
        }
    }
    return result;
}

struct Outcome {
    EndedRun run;
    // RunOn reads this only from the file named by resultsName, so a run that writes under another
    // name also leaves it empty.
    std::string results;  // empty when no results file was written
};

// The default name matches the OUT line of TwoScaleLines. Each call uses a fresh ScratchDir and no
// extra environment, so runs never see each other's files.
Outcome RunOn(const std::vector<std::string>& lines, const std::string& resultsName = "res.dat") {
    ScratchDir dir;
    dir.Write("VELDRIMPAR.xml", ParamFileLines(lines));
    Outcome outcome{RunProgramIn(dir.Path(), {}, kTimeLimit), ""};
    if (dir.Exists(resultsName)) outcome.results = dir.Read(resultsName);
    return outcome;
}

// Standard error without its note lines.
std::string WithoutNotes(const std::string& err) {
    // Removes every stretch from the note prefix through the next '\n'. A note at the very end of
    // the text, with no line end, would stay.
    return std::regex_replace(err, std::regex("boolsaxs: note: [^\n]*\n"), "");
}

// Each slip run is compared with a run on the plain lines the program should read in its place.
// Only the note lines may differ.
TEST(ProgramUserSlips, EachSlipIsNotedOnceAndChangesNothingElse) {
    const struct Case {
        const char* name;
        const char* key;
        // Either one line, several lines split at '\n', or empty to drop the key's line, as
        // Replace handles them.
        const char* slip;   // the line(s) written in place of the key's line
        const char* plain;  // the same as the program reads it
        // A second note, when a slip gives two, is written here after "\n" and its own prefix.
        // Both must then come before the rest of standard error.
        const char* note;   // the note, after "boolsaxs: note: "
    } cases[] = {
        {"decimal comma", "Vv1", "<Vv1 Value=\"0,3\"/>", "<Vv1 Value=\"0\"/>",
         "Vv1 \"0,3\" on line 8: only \"0\" is read (a value ends at a comma; decimals take a point)"},
        {"unit after a length", "prm1_r_1", "<prm1_r_1 Value=\"2 nm\"/>", "<prm1_r_1 Value=\"2\"/>",
         "prm1_r_1 \"2 nm\" on line 10: only \"2\" is read (a value ends at a blank; lengths take no unit)"},
        {"leading slash", "Vv2", "<Vv2 Value=\"/0.1\"/>", "<Vv2 Value=\"0\"/>",
         "Vv2 \"/0.1\" on line 9 starts with a slash, which leaves Vv2 as it was\n"
         "boolsaxs: note: Vv2 (the volume fraction of scale 2, which is in use) is absent and reads as 0"},
        {"misspelt key", "Vv1", "<Vvl Value=\"0.3\"/>", "<Vv1 Value=\"0\"/>",
         "\"Vvl\" (value \"0.3\") on line 8 is not a key and is ignored; the nearest key is Vv1\n"
         "boolsaxs: note: Vv1 (the volume fraction of scale 1, which is in use) is absent and reads as 0"},
        {"key of another case", "Ns", "<ns Value=\"2\"/>\n<Ns Value=\"2\"/>", "<Ns Value=\"2\"/>",
         "\"ns\" (value \"2\") on line 5 is not a key and is ignored; the nearest key is Ns"},
        {"unknown key far from every key", "LogShrink", "<LogShrink Value=\"0\"/>\n<Comment Value=\"run 4\"/>",
         "<LogShrink Value=\"0\"/>", "\"Comment\" (value \"run 4\") on line 21 is not a key and is ignored"},
        {"absent aspect ratio of a scale in use", "XForm2", "", "<XForm2 Value=\"0\"/>",
         "XForm2 (the aspect ratio of scale 2, which is in use) is absent and reads as 0"},
        {"operation word in the wrong case", "ModOp2", "<ModOp2 Value=\"union\"/>", "<ModOp2 Value=\"none\"/>",
         "ModOp2 \"union\" on line 16 is not one of \"Union\", \"Intersection\" or \"Compl(S1) n S2\"; scale 1 "
         "alone is used"},
        {"flag word", "AbsScale", "<AbsScale Value=\"yes\"/>", "<AbsScale Value=\"false\"/>",
         "AbsScale \"yes\" on line 19 is not \"true\" or \"false\"; it reads as false"},
        {"key given twice", "Vv1", "<Vv1 Value=\"0.3\"/>\n<Vv1 Value=\"0.2\"/>", "<Vv1 Value=\"0.2\"/>",
         "Vv1 is given on lines 8 and 9; line 9 holds (\"0.2\")"},
        {"key inside a comment of several lines", "Vv2", "<!-- an older fraction:\n<Vv2 Value=\"0.1\"/>\n-->",
         "<Vv2 Value=\"0.1\"/>", "Vv2 \"0.1\" on line 10 lies inside the comment opened on line 9 and is read all "
                                 "the same"},
        {"results name with a folder, unquoted", "OUT", "<OUT Value=\"res.dat/old\"/>", "<OUT Value=\"res.dat\"/>",
         "OUT \"res.dat/old\" on line 21: only \"res.dat\" is read (a value ends at a slash; a name with a folder "
         "or a blank goes in apostrophes, as in Value=\"'results/out.dat'\")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome slipped = RunOn(Replace(TwoScaleLines(), c.key, c.slip));
        const Outcome plain = RunOn(Replace(TwoScaleLines(), c.key, c.plain));
        // Notes come first; a grid warning of the values read stays as it was.
        EXPECT_EQ(slipped.run.err, std::string("boolsaxs: note: ") + c.note + "\n" + WithoutNotes(plain.run.err));
        // MaskTimings hides the timing figures, which vary from run to run; every other byte of
        // standard output must match.
        EXPECT_EQ(MaskTimings(slipped.run.out), MaskTimings(plain.run.out));
        // If neither run wrote the results file, both are empty and still equal, so the
        // exit-status check below matters too.
        EXPECT_EQ(slipped.results, plain.results);
        EXPECT_EQ(slipped.run.exitStatus, plain.run.exitStatus);
    }
}

// A file with comments that stay on one line, a comment of several lines holding no key, and a
// quoted results name followed by a comment must yield empty standard error.
TEST(ProgramUserSlips, CommentsOnOneLineAndCorrectFilesGiveNoNote) {
    // OUT is dropped here and put back quoted at position 6. RunOn's default "res.dat" still names
    // the results file.
    std::vector<std::string> lines = Replace(TwoScaleLines(), "OUT", "");
    // Inserting at 3, 4, 5 and 6 in turn puts the four lines together, right after nFFT, mFFT and
    // Ns.
    lines.insert(lines.begin() + 3, "<!-- <Vv1 Value=\"0.9\"/> -->");
    lines.insert(lines.begin() + 4, "<!--");
    lines.insert(lines.begin() + 5, "   notes of the sample, no parameter -->");
    lines.insert(lines.begin() + 6, "<OUT Value=\"'./res.dat'\"/> <!-- the name, quoted -->");
    const Outcome outcome = RunOn(lines);
    EXPECT_EQ(outcome.run.err, "");
    EXPECT_EQ(outcome.run.exitStatus, 0);
}

// Ns is 2, so ModOp3 does not apply, and its nonsense value must yield no note.
TEST(ProgramUserSlips, ModOpOfAnUnusedCountOfScalesIsNotJudged) {
    std::vector<std::string> lines = TwoScaleLines();
    lines.push_back(ParamLine("ModOp3", "whatever"));
    EXPECT_EQ(RunOn(lines).run.err, "");
}

// Runs the built program with the given arguments in `folder`.
EndedRun RunWithArguments(const std::string& folder, const std::vector<std::string>& arguments) {
    // execv returns only on failure. A failed chdir skips it. Either way the lambda ends with
    // _exit(127).
    return RunToEnd([&] {
        // execv takes char*, hence the casts. The argument strings outlive the call because they
        // are captured by reference from the caller.
        std::vector<char*> argv = {const_cast<char*>(BOOLSAXS_BINARY)};
        for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        // execv needs argv to end with a null pointer.
        argv.push_back(nullptr);
        ::alarm(kTimeLimit);
        if (::chdir(folder.c_str()) == 0) ::execv(BOOLSAXS_BINARY, argv.data());
        ::_exit(127);
    });
}

TEST(ProgramUserSlips, ArgumentsGiveTheUsageAndTouchNoFile) {
    const struct {
        std::vector<std::string> arguments;
        // Expected exit status: 0 for help, 2 for any other argument list.
        int status;
        // Where the usage text must go. The other stream must then stay empty.
        bool onStandardOutput;
    } cases[] = {
        {{"--help"}, 0, true},
        {{"-h"}, 0, true},
        {{"myparams.xml"}, 2, false},
        {{"--help", "extra"}, 2, false},
        {{""}, 2, false},
    };
    // Each case runs once in an empty folder and once beside a valid parameter file. Both times no
    // file may appear or change in the folder.
    for (const bool withParameterFile : {false, true}) {
        for (const auto& c : cases) {
            // Every case has at least one argument, so arguments[0] exists.
            SCOPED_TRACE(c.arguments[0] + (withParameterFile ? " beside a parameter file" : ""));
            ScratchDir dir;
            if (withParameterFile) dir.Write("VELDRIMPAR.xml", ParamFileLines(TwoScaleLines()));
            const EndedRun run = RunWithArguments(dir.Path(), c.arguments);
            EXPECT_TRUE(run.exited);
            EXPECT_EQ(run.exitStatus, c.status);
            const std::string& usage = c.onStandardOutput ? run.out : run.err;
            const std::string& other = c.onStandardOutput ? run.err : run.out;
            EXPECT_NE(usage.find("usage: boolsaxs"), std::string::npos) << usage;
            EXPECT_NE(usage.find("VELDRIMPAR.xml"), std::string::npos);
            EXPECT_NE(usage.find("README"), std::string::npos);
            EXPECT_EQ(other, "");
            if (c.onStandardOutput) {
                // The usage on standard output ends its lines with CR LF.
                EXPECT_NE(run.out.find("\r\n"), std::string::npos);
            } else {
                // The refusal quotes the offending argument, followed by `" given`.
                EXPECT_NE(run.err.find(c.arguments[0] + "\" given"), std::string::npos) << run.err;
            }
            EXPECT_EQ(dir.Names(), withParameterFile ? std::vector<std::string>{"VELDRIMPAR.xml"}
                                                     : std::vector<std::string>{});
        }
    }
}

// Each name fails in its own way: a missing folder, a file used as a folder, an empty name and the
// current folder.
TEST(ProgramUserSlips, ResultsNameThatCannotBeCreatedEndsTheRunBeforeTheSampling) {
    // At nFFT 24 the sampling alone takes seconds: the refusal comes before it.
    for (const char* out : {"'missing/res.dat'", "'VELDRIMPAR.xml/res.dat'", "''", "'.'"}) {
        SCOPED_TRACE(out);
        ScratchDir dir;
        const std::vector<std::string> lines =
            Replace(Replace(TwoScaleLines(), "OUT", ParamLine("OUT", out)), "nFFT", ParamLine("nFFT", "24"));
        dir.Write("VELDRIMPAR.xml", ParamFileLines(lines));
        const EndedRun run = RunProgramIn(dir.Path(), {}, 2);
        EXPECT_TRUE(run.exited);
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_EQ(run.out, "");
        // rfind from position 0 checks that standard error starts with the program's prefix.
        EXPECT_EQ(run.err.rfind("boolsaxs: ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find("results file"), std::string::npos) << run.err;
        // No results file, or anything else, may be left behind.
        EXPECT_EQ(dir.Names(), std::vector<std::string>{"VELDRIMPAR.xml"});
    }
}

TEST(ProgramUserSlips, ResultsFolderThatMayNotBeWrittenIsRefusedAtOnce) {
    // The superuser can write into a mode-0555 folder, so the test cannot hold for it and is
    // skipped.
    if (::geteuid() == 0) GTEST_SKIP() << "a folder's permissions do not bind the superuser";
    ScratchDir dir;
    const std::string folder = dir.PathOf("locked");
    // 0555 allows reading and entering but not writing, so creating r.dat inside must fail.
    ASSERT_EQ(::mkdir(folder.c_str(), 0555), 0);
    dir.Write("VELDRIMPAR.xml", ParamFileLines(Replace(TwoScaleLines(), "OUT", ParamLine("OUT", "'locked/r.dat'"))));
    const EndedRun run = RunProgramIn(dir.Path(), {}, kTimeLimit);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.out, "");
    // The message must carry the quoted name and the system's text for the failure.
    EXPECT_NE(run.err.find("cannot open the results file \"locked/r.dat\": Permission denied"), std::string::npos)
        << run.err;
}

}  // namespace
}  // namespace boolsaxs
