// The built program on grids that do and do not resolve the covariance: one
// warning line on standard error when the first intensity point is expected
// off by more than 1 %, none otherwise, and standard output and the results
// file as without it, also when standard error cannot be written.
#include "support/ended_run.h"
#include "support/param_file_text.h"
#include "support/program_output.h"
#include "support/scratch_dir.h"

#include <gtest/gtest.h>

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
    // The figures.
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
