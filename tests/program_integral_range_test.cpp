// The built program with the intensity divided by the integral range
// (AbsScale false): on models whose covariance is already 0 at r76 of scale
// 1, and on one material written in several units of length.
// Divided by the variance and the integral range, I(q) tends to 1 as q tends
// to 0: I(0) is 4 pi times the integral of r^2 C(r), which is the variance
// times the integral range.
#include "support/ended_run.h"
#include "support/param_file_text.h"
#include "support/scratch_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace boolsaxs {
namespace {

using testing_support::EndedRun;
using testing_support::ParamFileText;
using testing_support::ParamList;
using testing_support::RunProgramIn;
using testing_support::ScratchDir;

ParamList Spheres(const std::string& ns, const std::string& operationKey, const std::string& operation,
                  const std::string (&vv)[3], const std::string (&radius)[3]) {
    ParamList params = {
        {"nFFT", "15"}, {"mFFT", "11"}, {"Ns", ns}, {"Law", "Constant"}, {"choix_r_s_moy_s_loi", "false"},
        {operationKey, operation}, {"norm_x", "rv(1)"}, {"LogScale", "false"}, {"AbsScale", "false"},
        {"LogShrink", "0"}, {"OUT", "res.dat"},
    };
    for (int i = 0; i < 3; ++i) {
        const std::string scale = std::to_string(i + 1);
        params.push_back({"Vv" + scale, vv[i]});
        params.push_back({"prm1_r_" + scale, radius[i]});
        params.push_back({"XForm" + scale, "1"});
    }
    return params;
}

TEST(ProgramIntegralRange, CovarianceZeroAtR76GivesAFiniteCurveThatStartsAt1) {
    const struct {
        const char* what;
        ParamList params;
    } cases[] = {
        // Scale 1 of radius 20 drops out when S2 and S3 have the same fraction.
        {"(S1 n S2) u (Compl(S1) n S3)",
         Spheres("3", "ModOp3", "(S1 n S2) u (Compl(S1) n S3)", {"0.2", "0.1", "0.1"}, {"20", "5", "5"})},
        {"union with scale 1 empty", Spheres("2", "ModOp2", "Union", {"0", "0.2", "0"}, {"20", "3", "1"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        dir.Write("VELDRIMPAR.xml", ParamFileText(c.params));
        const EndedRun run = RunProgramIn(dir.Path());
        ASSERT_TRUE(run.exited);
        EXPECT_EQ(run.exitStatus, 0);
        EXPECT_EQ(run.err, "");
        const std::string results = dir.Read("res.dat");
        EXPECT_EQ(results.find("Infinity"), std::string::npos);
        EXPECT_EQ(results.find("NaN"), std::string::npos);
        std::istringstream lines(results);
        std::string line;
        for (int i = 0; i < 10; ++i) std::getline(lines, line);
        double q = 0.0;
        double intensity = 0.0;
        lines >> q >> intensity;
        // At the first q of the grid (q R of about 0.05 for the largest grains
        // that count) the Guinier decrease is below 1 %; the sampling of C on
        // the grid adds less than that.
        EXPECT_NEAR(intensity, 1.0, 0.02) << "q = " << q;
    }
}

// The data lines of a results file: x, y pairs after the ten header lines.
std::vector<std::pair<double, double>> DataLines(const std::string& results) {
    std::istringstream lines(results);
    std::string line;
    for (int i = 0; i < 10; ++i) std::getline(lines, line);
    std::vector<std::pair<double, double>> data;
    double x = 0.0;
    double y = 0.0;
    while (lines >> x >> y) data.push_back({x, y});
    return data;
}

// One unit of the seventh significant digit of v: the last printed digit.
double LastDigit(double v) { return std::pow(10.0, std::floor(std::log10(std::fabs(v))) - 6.0); }

// Two scales of spheres written in units from 1e-10 to 1e6 (radii 1 and 3.3
// times the unit): the intensities are the same to the last printed digit,
// and the q column is divided by the unit. (An absolute tolerance of the integral-range
// quadrature makes its first intensity 0.9576106 in unit 1 and 0.9584638 in
// units 1e-4 and 1e-8.) The q range line scales with the inverse unit.
TEST(ProgramIntegralRange, CurveDoesNotDependOnTheUnitOfLength) {
    std::vector<std::pair<double, double>> reference;
    double reference_qmin = 0.0;
    for (const std::string exponent : {"", "e-10", "e-8", "e-4", "e-2", "e6"}) {
        SCOPED_TRACE("radii 1" + exponent + " and 3.3" + exponent);
        const double u = exponent.empty() ? 1.0 : std::stod("1" + exponent);
        ParamList params =
            Spheres("2", "ModOp2", "Union", {"0.2", "0.1", "0"}, {"1" + exponent, "3.3" + exponent, "1"});
        for (auto& p : params) {
            if (p.first == "mFFT") p.second = "9";
        }
        ScratchDir dir;
        dir.Write("VELDRIMPAR.xml", ParamFileText(params));
        const EndedRun run = RunProgramIn(dir.Path());
        ASSERT_TRUE(run.exited);
        ASSERT_EQ(run.exitStatus, 0);
        const std::vector<std::pair<double, double>> data = DataLines(dir.Read("res.dat"));
        ASSERT_GT(data.size(), 100u);
        const std::size_t at = run.out.find("qmin = ");
        ASSERT_NE(at, std::string::npos);
        const double qmin = std::stod(run.out.substr(at + 7, 13));
        if (reference.empty()) {
            reference = data;
            reference_qmin = qmin;
            continue;
        }
        EXPECT_NEAR(qmin * u, reference_qmin, LastDigit(reference_qmin));
        ASSERT_EQ(data.size(), reference.size());
        for (std::size_t i = 0; i < data.size(); ++i) {
            EXPECT_NEAR(data[i].first * u, reference[i].first, 1.01 * LastDigit(reference[i].first))
                << "line " << i;
            // Far out the intensity falls to the rounding of the transform
            // (about 1e-13 of its first value), which the distances of
            // another unit, rounded differently, move by more than a digit.
            const double floor = 1e-11 * reference.front().second;
            EXPECT_NEAR(data[i].second, reference[i].second,
                        std::max(1.01 * LastDigit(reference[i].second), floor))
                << "line " << i;
        }
    }
}

}  // namespace
}  // namespace boolsaxs
