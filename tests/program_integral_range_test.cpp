// The built program on models whose covariance is already 0 at r76 of scale
// 1, with the intensity divided by the integral range (AbsScale false).
// Divided by the variance and the integral range, I(q) tends to 1 as q tends
// to 0: I(0) is 4 pi times the integral of r^2 C(r), which is the variance
// times the integral range.
#include "support/ended_run.h"
#include "support/param_file_text.h"
#include "support/scratch_dir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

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

}  // namespace
}  // namespace boolsaxs
