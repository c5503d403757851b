// The built program on grids that do and do not resolve the covariance: one
// warning line on standard error when the first intensity point is expected
// off by more than 1 %, none otherwise, and standard output and the results
// file as without it, also when standard error cannot be written.
#include "support/ended_run.h"
#include "support/param_file_text.h"
#include "support/program_output.h"
#include "support/scratch_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace boolsaxs {
namespace {

using testing_support::CrLfLines;
using testing_support::EndedRun;
using testing_support::MaskTimings;
using testing_support::ParamFileText;
using testing_support::ParamList;
using testing_support::Point;
using testing_support::ReadPoint;
using testing_support::RunToEnd;
using testing_support::ScratchDir;

constexpr double kPi = 3.141592653589793;

enum class StandardError { Captured, FullDevice, ClosedPipe };

// Runs the program in `folder`; it is killed (and the test fails) after two
// minutes. Standard error goes to the capture, to a device that refuses every
// write, or to a pipe whose reader has gone.
EndedRun RunProgram(const std::string& folder, StandardError err = StandardError::Captured) {
    return RunToEnd([&] {
        if (err == StandardError::FullDevice) {
            const int full = ::open("/dev/full", O_WRONLY);
            if (full < 0 || ::dup2(full, STDERR_FILENO) < 0) ::_exit(126);
            ::close(full);
        } else if (err == StandardError::ClosedPipe) {
            int ends[2];
            if (::pipe(ends) != 0 || ::dup2(ends[1], STDERR_FILENO) < 0) ::_exit(126);
            ::close(ends[0]);
            ::close(ends[1]);
        }
        ::alarm(120);
        if (::chdir(folder.c_str()) == 0)
            ::execl(BOOLSAXS_BINARY, BOOLSAXS_BINARY, static_cast<char*>(nullptr));
        ::_exit(127);
    });
}

// Isolated prolate spheroids (law "Constant" with a volume fraction of 0):
// radius 10, aspect ratio 10, so 200 long; normalised by rv(1) = 10.
ParamList IsolatedProlate(int nFFT, int mFFT) {
    return {
        {"nFFT", std::to_string(nFFT)}, {"mFFT", std::to_string(mFFT)}, {"Ns", "1"},
        {"Law", "Constant"},            {"choix_r_s_moy_s_loi", "false"},
        {"Vv1", "0"},                   {"prm1_r_1", "10"},             {"prm2_r_1", "0"},
        {"XForm1", "10"},               {"norm_x", "rv(1)"},            {"LogScale", "false"},
        {"AbsScale", "false"},          {"LogShrink", "0"},             {"OUT", "res.dat"},
    };
}

// I/V^2 of the isolated spheroid: seen at the polar angle arccos(mu) it
// scatters like a sphere of radius R sqrt(1 + (nu^2 - 1) mu^2); the squared
// form factor averaged over mu by the midpoint rule (a smooth integrand here).
double MeanSquaredFormFactor(double q, double R, double nu) {
    const int nodes = 20000;
    double sum = 0.0;
    for (int i = 0; i < nodes; ++i) {
        const double mu = (i + 0.5) / nodes;
        const double u = q * R * std::sqrt(1.0 + (nu * nu - 1.0) * mu * mu);
        const double phi =
            u < 1e-3 ? 1.0 - u * u / 10.0 : 3.0 * (std::sin(u) - u * std::cos(u)) / (u * u * u);
        sum += phi * phi;
    }
    return sum / nodes;
}

struct Warning {
    double percentLow;
    int raise;
};

// The one warning line of a run, or nothing when standard error is empty.
std::optional<Warning> WarningOf(const EndedRun& run) {
    if (run.err.empty()) return std::nullopt;
    static const std::regex line(
        "boolsaxs: warning: the q step pi/\\(M L\\) is too coarse for the covariance; the first intensity "
        "point is expected to be about ([0-9.]+) % low; raise nFFT - mFFT by ([0-9]+) "
        "\\(each step doubles M\\)\n");
    std::smatch m;
    if (!std::regex_match(run.err, m, line)) {
        ADD_FAILURE() << "not one warning line: " << run.err;
        return std::nullopt;
    }
    return Warning{std::stod(m[1]), std::stoi(m[2])};
}

// The prolate spheroid with mFFT = 12: q_1 = pi/(M 10), and the first point's
// error against the closed form falls from 15 % at nFFT 16 (M = 16) to 1.6 %
// at 18, 0.5 % at 19 and 0.16 % at 20. Where it exceeds 1 % the warning gives
// it, up to its rounding (whole per cents from 10 % on, tenths below) and the
// grid errors that the prediction leaves out (the stretch of q and the
// half-step shift of the samples, 8 2^-mFFT = 0.2 % at most); the raise it
// advises is the smallest that brings the error under 1 %.
TEST(GridWarning, LowFirstPointOfALongGrainIsReportedUntilTheGridResolvesIt) {
    const int mFFT = 12;
    std::vector<int> nFFTs = {16, 18, 19, 20};
    std::vector<double> errors;
    std::vector<std::optional<Warning>> warnings;
    for (const int nFFT : nFFTs) {
        SCOPED_TRACE("nFFT " + std::to_string(nFFT));
        ScratchDir dir;
        dir.Write("VELDRIMPAR.xml", ParamFileText(IsolatedProlate(nFFT, mFFT)));
        const EndedRun run = RunProgram(dir.Path());
        EXPECT_TRUE(run.exited);
        EXPECT_EQ(run.exitStatus, 0);
        const int M = 1 << (nFFT - mFFT);
        const double q1 = kPi / (M * 10.0);
        const std::vector<std::string> lines = CrLfLines(dir.Read("res.dat"));
        ASSERT_GT(lines.size(), 10u);
        const std::optional<Point> first = ReadPoint(lines[10], 13);
        ASSERT_TRUE(first) << lines[10];
        const double x = first->x;
        const double y = first->y;
        EXPECT_NEAR(x, q1, 1e-6 * q1);
        errors.push_back(y / MeanSquaredFormFactor(q1, 10.0, 10.0) - 1.0);
        warnings.push_back(WarningOf(run));
        EXPECT_EQ(warnings.back().has_value(), std::fabs(errors.back()) > 0.01) << "error " << errors.back();
        if (warnings.back()) {
            const double percent = -100.0 * errors.back();
            EXPECT_NEAR(warnings.back()->percentLow, percent, (percent >= 10.0 ? 0.5 : 0.05) + 0.2);
        }
    }
    // The figures of the README's example.
    EXPECT_NEAR(errors[0], -0.15, 0.005);
    EXPECT_NEAR(errors[1], -0.016, 0.001);
    EXPECT_NEAR(errors[3], -0.0016, 0.0002);
    // From nFFT 16, 2 more leave 1.6 % and 3 more 0.5 %; from 18, 1 more suffices.
    ASSERT_TRUE(warnings[0] && warnings[1]);
    EXPECT_EQ(warnings[0]->raise, 3);
    EXPECT_EQ(warnings[1]->raise, 1);
}

// With the warning written, standard output and the results file are those of
// a run whose standard error refuses the line (a full device, or a pipe
// without reader that would raise SIGPIPE): the run ends normally either way,
// and standard output has the seven lines of a normal run.
TEST(GridWarning, StandardOutputAndResultsStayAsTheyAre) {
    std::vector<std::string> outs;
    std::vector<std::string> results;
    for (const StandardError err :
         {StandardError::Captured, StandardError::FullDevice, StandardError::ClosedPipe}) {
        ScratchDir dir;
        dir.Write("VELDRIMPAR.xml", ParamFileText(IsolatedProlate(16, 12)));
        const EndedRun run = RunProgram(dir.Path(), err);
        EXPECT_TRUE(run.exited);
        EXPECT_EQ(run.exitStatus, 0);
        if (err == StandardError::Captured) {
            EXPECT_TRUE(WarningOf(run));
        }
        outs.push_back(MaskTimings(run.out));
        results.push_back(dir.Read("res.dat"));
    }
    EXPECT_EQ(outs[1], outs[0]);
    EXPECT_EQ(outs[2], outs[0]);
    EXPECT_EQ(results[1], results[0]);
    EXPECT_EQ(results[2], results[0]);

    // qmin = (pi/16)/10 and qmax = ((2^16 - 4)/2) qmin in the scientific layout.
    const std::vector<std::string> lines = CrLfLines(outs[0]);
    const std::vector<std::string> expected = {
        "SPECIAL MESSAGE Initialisation",
        "SPECIAL MESSAGE Calcul SAXS",
        "qmin =  1.963495E-02, qmax =  6.433589E+02",
        "SPECIAL MESSAGE t calcul=<time>",
        "SPECIAL MESSAGE Ecriture resultat",
        "SPECIAL MESSAGE t calcul/output=<time>",
    };
    ASSERT_EQ(lines.size(), 7u) << outs[0];
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(lines[i], expected[i]);
    const std::string summaryHead = "qmin= 1.963495E-02, qmax= 6.433589E+02, Vv= 0.000000E+00, Sv=";
    EXPECT_EQ(lines[6].rfind(summaryHead, 0), 0u) << lines[6];
    // Ten header lines and N/2 - 2 points.
    EXPECT_EQ(CrLfLines(results[0]).size(), 10u + (1u << 15) - 2u);
}

// The data lines of a results file (after its ten header lines): q and I.
std::vector<std::pair<double, double>> Points(const std::string& results) {
    std::vector<std::pair<double, double>> points;
    for (const Point& point : testing_support::ReadPoints(CrLfLines(results), 13))
        points.emplace_back(point.x, point.y);
    return points;
}

// I at the point of `points` nearest q.
double IntensityNear(const std::vector<std::pair<double, double>>& points, double q) {
    double best = std::nan("");
    double distance = 1e300;
    for (const auto& [x, y] : points) {
        if (std::fabs(x - q) < distance) {
            distance = std::fabs(x - q);
            best = y;
        }
    }
    return best;
}

struct GridRun {
    EndedRun run;
    std::vector<std::pair<double, double>> points;
};

GridRun RunGrid(ParamList params, int nFFT, int mFFT) {
    for (auto& [key, value] : params) {
        if (key == "nFFT") value = std::to_string(nFFT);
        if (key == "mFFT") value = std::to_string(mFFT);
    }
    ScratchDir dir;
    dir.Write("VELDRIMPAR.xml", ParamFileText(params));
    GridRun result{RunProgram(dir.Path()), {}};
    EXPECT_EQ(result.run.exitStatus, 0) << result.run.out;
    result.points = Points(dir.Read("res.dat"));
    return result;
}

// Two scales of spheres, radius 10 and a larger one, joined: normalised by
// scale 1, so M L = 320 at nFFT 14, mFFT 9 cuts the covariance.
ParamList SmallAndLargeSpheres(const std::string& law, const std::string& p1, const std::string& p2,
                               const std::string& large1, const std::string& large2) {
    return {
        {"nFFT", "14"},     {"mFFT", "9"},       {"Ns", "2"},          {"Law", law},
        {"choix_r_s_moy_s_loi", "false"},        {"Vv1", "0.2"},       {"Vv2", "0.1"},
        {"prm1_r_1", p1},   {"prm2_r_1", p2},    {"prm1_r_2", large1}, {"prm2_r_2", large2},
        {"XForm1", "1"},    {"XForm2", "1"},     {"ModOp2", "Union"},  {"norm_x", "rv(1)"},
        {"LogScale", "false"}, {"AbsScale", "false"}, {"LogShrink", "0"}, {"OUT", "res.dat"},
    };
}

// A covariance cut by the sampled range leaves the low-q points off by any
// amount in either sense, so the warning gives no figure; the raise it
// advises is the smallest after which the run is silent, the one before it
// still warns, and the first points then agree with a grid four times longer.
TEST(GridWarning, CutCovarianceIsReportedWithTheOneRaiseThatSilencesTheRun) {
    const struct {
        const char* name;
        ParamList params;
    } cases[] = {
        {"spheres of radius 10 and 200", SmallAndLargeSpheres("Constant", "10", "0", "200", "0")},
        {"gamma laws of mean 10 and 200", SmallAndLargeSpheres("Gamma", "3.3", "3", "66", "3")},
    };
    static const std::regex cut(
        "boolsaxs: warning: the sampled range r <= [0-9.e+]+ cuts the covariance \\(\\|C\\| there is [0-9.e-]+ of "
        "\\|C\\(0\\)\\|\\), so the low-q points are unreliable; raise nFFT - mFFT by ([0-9]+) \\(each step "
        "doubles M\\)\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const GridRun coarse = RunGrid(c.params, 14, 9);
        std::smatch m;
        ASSERT_TRUE(std::regex_match(coarse.run.err, m, cut)) << coarse.run.err;
        const int raise = std::stoi(m[1]);
        EXPECT_EQ(RunGrid(c.params, 14 + raise, 9).run.err, "");
        EXPECT_NE(RunGrid(c.params, 13 + raise, 9).run.err, "");
        const GridRun raised = RunGrid(c.params, 14 + raise, 9);
        const GridRun longer = RunGrid(c.params, 16 + raise, 9);
        const double q1 = raised.points.at(0).first;
        EXPECT_NEAR(raised.points.at(0).second / IntensityNear(longer.points, q1), 1.0, 0.01);
        // Before the raise the first points stray far from it.
        double worst = 0.0;
        for (int k = 0; k < 3; ++k) {
            const auto [q, I] = coarse.points.at(k);
            worst = std::max(worst, std::fabs(I / IntensityNear(longer.points, q) - 1.0));
        }
        EXPECT_GT(worst, 0.2);
    }
}

static const std::regex kStepWarning(
    "boolsaxs: warning: the sampling step ([0-9.]+) is coarse for the smallest grains \\(mean semi-axis ([0-9.]+)\\): "
    "I\\(q\\) at q = ([0-9.]+) is expected to be off by (up to )?about ([0-9.]+) %; raise mFFT by ([0-9]+), and "
    "nFFT with it \\(each step halves the sampling step\\)\n");

// Isolated spheres of radius 10 (I/V^2 the squared form factor of a ball) at
// nFFT - mFFT = 7: the step 2L/(2^mFFT - 1) beside R. A warning comes where
// the error of I(q) at q = 1/R exceeds 1 %, its figure does not understate
// that error, and the raise of mFFT it advises brings the error under 1 %
// and silences the run.
TEST(GridWarning, CoarseSamplingStepIsReportedWithTheRaiseOfMFFTThatMendsIt) {
    ParamList params = IsolatedProlate(11, 4);
    for (auto& [key, value] : params) {
        if (key == "XForm1") value = "1";
    }
    auto error = [](const GridRun& run, double q) {
        const double u = q * 10.0;
        const double phi = 3.0 * (std::sin(u) - u * std::cos(u)) / (u * u * u);
        return IntensityNear(run.points, q) / (phi * phi) - 1.0;
    };
    const double q = 0.1006291;  // the grid point nearest 1/R at M L = 1280
    for (const int mFFT : {2, 3, 4, 6}) {
        SCOPED_TRACE("mFFT " + std::to_string(mFFT));
        const GridRun run = RunGrid(params, mFFT + 7, mFFT);
        std::smatch m;
        const bool warned = std::regex_match(run.run.err, m, kStepWarning);
        EXPECT_EQ(warned, std::fabs(error(run, q)) > 0.01) << run.run.err << " error " << error(run, q);
        if (!warned) continue;
        EXPECT_NEAR(std::stod(m[1]), 20.0 / ((1 << mFFT) - 1), 1e-3);
        EXPECT_EQ(m[2], "10");
        EXPECT_NEAR(std::stod(m[3]), q, 1e-4);
        EXPECT_GE(std::stod(m[5]), 100.0 * std::fabs(error(run, q)) - 0.1);
        const int raise = std::stoi(m[6]);
        const GridRun mended = RunGrid(params, mFFT + raise + 7, mFFT + raise);
        EXPECT_EQ(mended.run.err, "");
        EXPECT_LT(std::fabs(error(mended, q)), 0.01);
    }
}

// Where the error is of first order in the step (polydisperse grains), the
// warning's figure is that error, against a grid of a step 64 times finer:
// not below it, and above it by the terms of higher order (at most half of
// it near the tolerance).
TEST(GridWarning, SamplingStepErrorOfPolydisperseGrainsIsEstimated) {
    const ParamList params = {
        {"nFFT", "11"},       {"mFFT", "4"},          {"Ns", "1"},         {"Law", "Gamma"},
        {"choix_r_s_moy_s_loi", "false"},              {"Vv1", "0.2"},      {"prm1_r_1", "2"},
        {"prm2_r_1", "5"},    {"XForm1", "1"},        {"norm_x", "rv(1)"}, {"LogScale", "false"},
        {"AbsScale", "false"}, {"LogShrink", "0"},    {"OUT", "res.dat"},
    };
    {
        const int mFFT = 5;
        const GridRun run = RunGrid(params, mFFT + 7, mFFT);
        const GridRun fine = RunGrid(params, mFFT + 13, mFFT + 6);
        std::smatch m;
        ASSERT_TRUE(std::regex_match(run.run.err, m, kStepWarning)) << run.run.err;
        EXPECT_EQ(m[2], "10");
        EXPECT_FALSE(m[4].matched);
        const double q = std::stod(m[3]);
        const double error = IntensityNear(run.points, q) / IntensityNear(fine.points, q) - 1.0;
        EXPECT_GT(std::fabs(error), 0.01);
        EXPECT_GE(std::stod(m[5]), 100.0 * std::fabs(error) - 0.05);
        EXPECT_LE(std::stod(m[5]), 150.0 * std::fabs(error));
    }
}

// The shipped examples resolve their covariances: nothing on standard error.
TEST(GridWarning, ShippedExamplesRunWithoutWarning) {
    int examples = 0;
    for (const auto& entry : std::filesystem::directory_iterator(BOOLSAXS_SOURCE_DIR "/examples")) {
        if (entry.path().extension() != ".xml") continue;
        SCOPED_TRACE(entry.path().filename().string());
        ScratchDir dir;
        std::filesystem::copy_file(entry.path(), dir.PathOf("VELDRIMPAR.xml"));
        const EndedRun run = RunProgram(dir.Path());
        EXPECT_TRUE(run.exited);
        EXPECT_EQ(run.exitStatus, 0);
        EXPECT_EQ(run.err, "");
        EXPECT_NE(run.out.find("\r\nqmin="), std::string::npos) << run.out;
        ++examples;
    }
    EXPECT_GE(examples, 3);
}

}  // namespace
}  // namespace boolsaxs
