#include "run/results_writer.h"

#include "model/random_set_model.h"
#include "system/process.h"
#include "text/fixed_text.h"
#include "support/failed_run.h"
#include "support/hand_filled_model.h"
#include "support/in_scratch_dir.h"
#include "support/program_output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <omp.h>
#include <sys/stat.h>

namespace boolsaxs {
namespace {

namespace fs = std::filesystem;
using testing_support::CrLfLines;

const double kPi = std::acos(-1.0);
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Each test runs in a fresh working directory of its own.
class WriteResultsTest : public testing_support::InScratchDir {
protected:
    // A model with N/2 - 2 points; q slot k holds k/2 times the normalisation
    // length 2 (so q_k = k/2) unless the test sets the slots itself.
    void Fill(int N, const char* norm_x, int log_scale, int abs_scale, int log_shrink,
              const std::string& out = "results.txt") {
        model_ = RandomSetModel{};
        AllocateHandFilledModel(model_, 1, N, 8);
        for (int i = 1; i <= N + 2; ++i) model_.SpectrumBuffer(i) = kNaN;
        for (int k = 1; k <= N / 2 - 2; ++k) model_.SpectrumBuffer(k) = k;
        model_.NormLength = 2.0;
        model_.IRange = 0.5;
        model_.Vv(1) = model_.Vv(2) = 0.25;
        model_.Qv(1) = model_.Qv(2) = 0.75;
        model_.rg(1) = 3.0;
        model_.LogScale = log_scale;
        model_.AbsScale = abs_scale;
        model_.LogShrink = log_shrink;
        model_.norm_x = FixedText(norm_x, 30);
        model_.OUT = FixedText(out, 256);
    }

    std::vector<std::string> WriteAndRead() {
        WriteResults(model_);
        return CrLfLines(dir_.Read(std::string(TrimRight(model_.OUT))));
    }

    RandomSetModel model_;
};

// Six points, N = 16: y slots 3, 0, -1, 1, 1, 1; the scale factor is 1/IRange
// = 2, or pT qT = 0.1875 on the absolute scale; rg(1) = 3.
TEST_F(WriteResultsTest, HeaderLegendsAndTheThreeForms) {
    struct Case {
        const char* norm_x;
        int log_scale;
        int abs_scale;
        const char* x_legend;
        const char* y_legend;
        std::vector<std::string> first_points;
    };
    const std::vector<Case> cases = {
        {"rv(1)", 0, 0, "x/rv(1)", "I(q)",
         {" 5.000000E-01  6.000000E+00", " 1.000000E+00  0.000000E+00",
          " 1.500000E+00 -2.000000E+00"}},
        {"rv(1)", 0, 1, "x/rv(1)", "I(q)",
         {" 5.000000E-01  5.625000E-01", " 1.000000E+00  0.000000E+00",
          " 1.500000E+00 -1.875000E-01"}},
        // ln 0.5 = -0.693147, ln 6 = 1.791759, ln 1.5 = 0.405465.
        {"rg(1)", 1, 0, "log(x/rg(1))", "log(I(q))",
         {"-6.9315E-01  1.7918E+00", " 0.0000E+00 -4.0000E+01", " 4.0547E-01 -4.0000E+01"}},
        // Guinier: x = (3 q)^2 / 3 = 3 q^2.
        {"isolated", 0, 0, "(x/rv(1)*rg(1)^2 / 3", "log(I(q))",
         {" 7.5000E-01  1.7918E+00", " 3.0000E+00 -4.0000E+01", " 6.7500E+00 -4.0000E+01"}},
        {"isolated", 1, 0, "(x/rv(1)*rg(1)^2 / 3", "log(I(q))",
         {" 7.5000E-01  1.7918E+00", " 3.0000E+00 -4.0000E+01", " 6.7500E+00 -4.0000E+01"}},
        // A norm_x of none of the three texts has an empty x legend.
        {"bogus", 0, 0, "", "I(q)", {" 5.000000E-01  6.000000E+00"}},
        {"bogus", 1, 0, "log()", "log(I(q))", {"-6.9315E-01  1.7918E+00"}},
    };
    for (const Case& c : cases) {
        Fill(16, c.norm_x, c.log_scale, c.abs_scale, 0);
        const double y_slots[] = {3.0, 0.0, -1.0, 1.0, 1.0, 1.0};
        for (int k = 1; k <= 6; ++k) model_.SpectrumBuffer(8 + k) = y_slots[k - 1];
        const std::vector<std::string> lines = WriteAndRead();
        const std::vector<std::string> header = {"NEWLEGENDXCENTER", c.x_legend, "NEWLEGENDYCENTER",
                                                 c.y_legend, "NEW", "2", "0", "0", "0", "255"};
        ASSERT_EQ(lines.size(), 16u) << c.norm_x << " " << c.log_scale;
        for (std::size_t i = 0; i < header.size(); ++i) EXPECT_EQ(lines[i], header[i]);
        for (std::size_t i = 0; i < c.first_points.size(); ++i)
            EXPECT_EQ(lines[10 + i], c.first_points[i]) << c.norm_x << " " << c.log_scale;
    }
}

// Point k of a thinned file, read back from its y value: y slot k holds k and
// the scale factor is 1, so the linear form writes k and the Guinier form ln k.
int PointOf(const std::string& line, bool guinier) {
    const double y = std::strtod(line.c_str() + line.size() / 2, nullptr);
    return static_cast<int>(std::lround(guinier ? std::exp(y) : y));
}

// Line i of a thinned file holds the point ceil(i^(ln P / ln n)) on a q grid
// (the Guinier variable, proportional to k^2, gives the same rule), except
// where that power is a whole number and rounding decides.
TEST_F(WriteResultsTest, LogarithmicThinningFollowsThePowerRule) {
    struct Case {
        int N;
        int lines;
        const char* norm_x;
    };
    for (const Case& c : {Case{8192, 1000, "rv(1)"}, Case{1024, 1000, "rv(1)"},
                          Case{1024, 1500, "isolated"}}) {
        const bool guinier = std::string(c.norm_x) == "isolated";
        Fill(c.N, c.norm_x, 0, 0, c.lines);
        const int e = c.N / 2;
        const int P = e - 2;
        model_.NormLength = 1.3;
        model_.IRange = 1.0;
        for (int k = 1; k <= e - 1; ++k) model_.SpectrumBuffer(k) = k * 2.0 * kPi / 16.0;
        for (int k = 1; k <= P; ++k) model_.SpectrumBuffer(e + k) = k;
        const std::vector<std::string> lines = WriteAndRead();
        ASSERT_EQ(lines.size(), 10u + c.lines);

        const long double power = std::log(static_cast<long double>(P)) / std::log(1.0L * c.lines);
        std::vector<int> points;
        for (int i = 1; i <= c.lines; ++i) {
            const int point = PointOf(lines[9 + i], guinier);
            points.push_back(point);
            const long double v = std::pow(static_cast<long double>(i), power);
            if (std::fabs(v - std::round(v)) < 1e-9L * v) continue;
            EXPECT_EQ(point, static_cast<int>(std::ceil(v))) << "line " << i << " N " << c.N;
        }
        EXPECT_EQ(points.back(), P);
        for (std::size_t i = 1; i < points.size(); ++i) {
            // More points than lines: every line a new point; fewer: no point
            // skipped, repeats on consecutive lines.
            if (P > c.lines) EXPECT_GT(points[i], points[i - 1]);
            else EXPECT_TRUE(points[i] == points[i - 1] || points[i] == points[i - 1] + 1);
        }
    }
}

// Thinning on a grid with exact ties. With x_1 = 1 and x_P = n the exponent
// s is exactly 1, so the target of line i is exp(ln i); the grid holds such
// targets themselves and points between them. By its definition a line holds
// the first point at or beyond its target, never an earlier point than the
// line before and never one past P: a point that equals its target is kept
// (from the first line on, whose target is x_1 itself).
TEST_F(WriteResultsTest, LogarithmicThinningKeepsAPointThatEqualsItsTarget) {
    const int n = 1000;
    auto target = [](int i) { return std::exp(std::log(static_cast<double>(i)) * 1.0 + 0.0); };
    struct Case {
        const char* what;
        std::function<bool(int)> tieAt;  // lines whose target is a grid point
        bool between;                    // a point between consecutive targets
    };
    const Case cases[] = {
        {"more points than lines", [](int) { return true; }, true},
        {"fewer points than lines", [](int i) { return i <= 10 || i % 3 == 0; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<double> grid;
        for (int i = 1; i <= n; ++i) {
            if (c.tieAt(i)) grid.push_back(target(i));
            if (c.between && i < n) grid.push_back(0.5 * (target(i) + target(i + 1)));
        }
        grid.push_back(n);
        std::sort(grid.begin(), grid.end());
        grid.erase(std::unique(grid.begin(), grid.end()), grid.end());
        ASSERT_EQ(grid.front(), 1.0);
        const int P = static_cast<int>(grid.size());
        Fill(2 * (P + 2), "rv(1)", 0, 0, n);
        model_.NormLength = 1.0;
        model_.IRange = 1.0;
        for (int k = 1; k <= P; ++k) {
            model_.SpectrumBuffer(k) = grid[k - 1];
            model_.SpectrumBuffer(P + 2 + k) = k;
        }
        const std::vector<std::string> lines = WriteAndRead();
        ASSERT_EQ(lines.size(), 10u + n);

        int expected = 1;
        int ties = 0;
        for (int i = 1; i <= n; ++i) {
            while (expected < P && grid[expected - 1] < target(i)) ++expected;
            if (grid[expected - 1] == target(i)) ++ties;
            ASSERT_EQ(PointOf(lines[9 + i], false), expected) << "line " << i;
        }
        EXPECT_GT(ties, 300);
    }
}

// Thinning starts at 1000 lines; below that every point is written once, in
// order, also when the lines fill more than one write block (N = 2^17: about
// 1.9 MB of lines); with fewer than one point only the header is written.
TEST_F(WriteResultsTest, LineCountByLogShrinkAndPointCount) {
    struct Case {
        int N;
        int log_shrink;
        std::size_t data_lines;
    };
    for (const Case& c : {Case{2048, -5, 1022}, Case{2048, 0, 1022}, Case{2048, 999, 1022},
                          Case{2048, 1000, 1000}, Case{2048, 2500, 2500}, Case{4, 0, 0},
                          Case{4, 1000, 0}, Case{2, 1000, 0}, Case{1 << 17, 0, 65534}}) {
        Fill(c.N, "rv(1)", 0, 0, c.log_shrink);
        for (int k = 1; k <= c.N / 2 - 2; ++k) model_.SpectrumBuffer(c.N / 2 + k) = k;
        model_.IRange = 1.0;
        const std::vector<std::string> lines = WriteAndRead();
        ASSERT_EQ(lines.size(), 10 + c.data_lines) << c.N << " " << c.log_shrink;
        if (c.log_shrink < 1000) {
            for (std::size_t i = 0; i < c.data_lines; ++i)
                ASSERT_EQ(PointOf(lines[10 + i], false), static_cast<int>(i + 1));
        }
    }
}

// The lines of many blocks, formatted on several threads, come out in point
// order and each as one thread would write it: at every thread count, in the
// calling thread's floating-point mode (with denormals read as zero, a
// denormal intensity is written as 0 on every thread).
TEST_F(WriteResultsTest, BlocksOnSeveralThreadsKeepTheOrderAndTheFloatingPointMode) {
    const int N = 1 << 18;
    const int saved_threads = omp_get_max_threads();
    const unsigned saved_mode = FloatingPointMode();
    std::string single;
    for (const int threads : {1, 3, 8}) {
        SCOPED_TRACE(threads);
        omp_set_num_threads(threads);
        Fill(N, "rv(1)", 0, 0, 0);
        model_.IRange = 1.0;
        for (int k = 1; k <= N / 2 - 2; ++k) {
            model_.SpectrumBuffer(N / 2 + k) = k % 1000 == 0 ? 1e-310 : k;
        }
        EnableFlushToZero();
        WriteResults(model_);
        SetFloatingPointMode(saved_mode);
        const std::string text = dir_.Read("results.txt");
        const std::vector<std::string> lines = CrLfLines(text);
        ASSERT_EQ(lines.size(), 10u + N / 2 - 2);
        for (int k = 1; k <= N / 2 - 2; ++k) {
            if (k % 1000 == 0) {
                ASSERT_EQ(lines[9 + k].substr(14), " 0.000000E+00") << "point " << k;
            } else {
                ASSERT_EQ(PointOf(lines[9 + k], false), k) << "point " << k;
            }
        }
        if (threads == 1) single = text;
        EXPECT_TRUE(text == single);
    }
    omp_set_num_threads(saved_threads);
}

// Legends from the legend file: its first four lines, each cut or padded to
// 100 characters; a CR before the LF is not part of a line; a last line needs
// no LF; lines after the fourth are ignored.
TEST_F(WriteResultsTest, LegendFileLines) {
    const std::string long_line(150, 'L');
    const std::string y96(96, 'y');
    struct Case {
        std::string file;
        const char* norm_x;
        int log_scale;
        std::string x_legend;
        std::string y_legend;
    };
    const std::vector<Case> cases = {
        {"A\nB\nC\nD\n", "rv(1)", 0, "A", "D"},
        {"A\r\nB\r\nC\r\nD\r\n", "rg(1)", 0, "B", "D"},
        {"A\nB\nC\nD", "isolated", 1, "C", "log(D)"},
        {"A\nB\nC\nD\nE\nF\n", "rv(1)", 1, "log(A)", "log(D)"},
        {long_line + "\nB\nC\nD\n", "rv(1)", 0, long_line.substr(0, 100), "D"},
        // "log(" + 95 characters + ")" fits; from 96 on the ")" is lost.
        {"A\nB\nC\n" + y96.substr(0, 95) + "\n", "rv(1)", 1, "log(A)", "log(" + y96.substr(0, 95) + ")"},
        {"A\nB\nC\n" + y96 + "\r\n", "rv(1)", 1, "log(A)", "log(" + y96},
        {"A\nB\nC\n" + y96 + "zz\n", "rv(1)", 1, "log(A)", "log(" + y96},
        // A CR that is the line's 100th character is not part of it either.
        {"A\nB\nC\n" + y96 + "yyy\r\n", "rv(1)", 0, "A", y96 + "yyy"},
        // Leading blanks stay; a blank line gives an empty legend.
        {"  lead\n   \nC\n\n", "rv(1)", 0, "  lead", ""},
        {"  lead\n   \nC\n\n", "rg(1)", 1, "log()", "log()"},
    };
    for (const Case& c : cases) {
        dir_.Write("legendes_xy.txt", c.file);
        Fill(8, c.norm_x, c.log_scale, 0, 0);
        model_.SpectrumBuffer(5) = model_.SpectrumBuffer(6) = 1.0;
        const std::vector<std::string> lines = WriteAndRead();
        ASSERT_EQ(lines.size(), 12u);
        EXPECT_EQ(lines[1], c.x_legend) << c.file;
        EXPECT_EQ(lines[3], c.y_legend) << c.file;
    }
}

// A legend file that is too short or cannot be read ends the run before the
// results file is touched: an existing one keeps its content, a missing one
// is not created.
TEST_F(WriteResultsTest, FaultyLegendFileEndsTheRunAndLeavesTheResultsFileAlone) {
    Fill(16, "rv(1)", 0, 0, 0, "kept.txt");
    dir_.Write("kept.txt", "former content\n");
    dir_.Write("legendes_xy.txt", "A\nB\nC\n");
    EXPECT_EXIT(WriteResults(model_), ExitedWithFailure, "legendes_xy.txt.*fewer than four lines");
    EXPECT_EQ(dir_.Read("kept.txt"), "former content\n");

    model_.OUT = FixedText("new.txt", 256);
    for (const std::string content : {"", "A\nB\nC"}) {
        dir_.Write("legendes_xy.txt", content);
        EXPECT_EXIT(WriteResults(model_), ExitedWithFailure, "legendes_xy.txt");
        EXPECT_FALSE(fs::exists("new.txt"));
    }

    fs::remove("legendes_xy.txt");
    fs::create_directory("legendes_xy.txt");
    EXPECT_EXIT(WriteResults(model_), ExitedWithFailure, "legendes_xy.txt");
    EXPECT_FALSE(fs::exists("new.txt"));
}

// An existing results file, longer than the new output, holds only the new
// output afterwards; a full path is taken as it is.
TEST_F(WriteResultsTest, ExistingResultsFileIsReplacedWhole) {
    fs::create_directory("sub");
    dir_.Write("sub/old.txt", std::string(100000, 'Z'));
    const std::string path = dir_.PathOf("sub/old.txt");
    ASSERT_EQ(path.front(), '/');
    Fill(8, "rv(1)", 0, 0, 0, path);
    model_.SpectrumBuffer(5) = model_.SpectrumBuffer(6) = 1.0;
    WriteResults(model_);
    const std::string content = dir_.Read("sub/old.txt");
    EXPECT_EQ(CrLfLines(content).size(), 12u);
    EXPECT_EQ(content.find('Z'), std::string::npos);
    EXPECT_EQ(content.substr(0, 18), "NEWLEGENDXCENTER\r\n");
}

// A replaced results file keeps its permissions, a symbolic link is followed
// (it stays a link, and a missing file that it points to is created), a new
// file takes the permissions that the umask leaves, and no temporary file is
// left in either folder.
TEST_F(WriteResultsTest, ReplacementFollowsLinksAndKeepsPermissions) {
    fs::create_directory("sub");
    dir_.Write("sub/old.txt", "former content\n");
    fs::permissions("sub/old.txt", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_symlink("sub/old.txt", "old.lnk");
    fs::create_symlink("sub/new.txt", "new.lnk");
    const mode_t umask = ::umask(0);
    ::umask(umask);
    for (const char* out : {"old.lnk", "new.lnk", "plain.txt"}) {
        Fill(8, "rv(1)", 0, 0, 0, out);
        model_.SpectrumBuffer(5) = model_.SpectrumBuffer(6) = 1.0;
        WriteResults(model_);
    }
    EXPECT_TRUE(fs::is_symlink("old.lnk"));
    EXPECT_TRUE(fs::is_symlink("new.lnk"));
    for (const char* file : {"sub/old.txt", "sub/new.txt", "plain.txt"}) {
        const std::string content = dir_.Read(file);
        EXPECT_EQ(content.substr(0, 18), "NEWLEGENDXCENTER\r\n") << file;
        EXPECT_EQ(CrLfLines(content).size(), 12u) << file;
    }
    EXPECT_EQ(fs::status("sub/old.txt").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(fs::status("plain.txt").permissions(), static_cast<fs::perms>(0666 & ~umask));
    EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"new.lnk", "old.lnk", "plain.txt", "sub"}));
    std::vector<std::string> inSub;
    for (const auto& entry : fs::directory_iterator("sub")) inSub.push_back(entry.path().filename().string());
    std::sort(inSub.begin(), inSub.end());
    EXPECT_EQ(inSub, (std::vector<std::string>{"new.txt", "old.txt"}));
}

// A results file that cannot be opened or written, and an empty name, end the
// run with a report that names the file.
TEST_F(WriteResultsTest, UnwritableResultsFileEndsTheRunWithAReport) {
    fs::create_directory("a_folder");
    struct Case {
        std::string out;
        const char* report;
    };
    std::vector<Case> cases = {{"a_folder", "a_folder"},
                               {"no_such_folder/results.txt", "no_such_folder/results.txt"},
                               {"", "OUT"},
                               {"   ", "OUT"}};
    // A device that is always full: the open succeeds, the writes fail.
    if (fs::exists("/dev/full")) cases.push_back({"/dev/full", "cannot write.*/dev/full"});
    for (const Case& c : cases) {
        Fill(64, "rv(1)", 0, 0, 0, c.out);
        for (int k = 1; k <= 30; ++k) model_.SpectrumBuffer(32 + k) = 1.0;
        EXPECT_EXIT(WriteResults(model_), ExitedWithFailure, c.report) << c.out;
    }
}

}  // namespace
}  // namespace boolsaxs
