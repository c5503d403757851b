#include "model/integral_range.h"
#include "model/model_functions.h"
#include "system/process.h"
#include "slatec/slatec.h"
#include "support/model_setup.h"

#include <gsl/gsl_integration.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstddef>
#include <limits>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

namespace boolsaxs {
namespace {

using testing_support::BooleanBallCovariance;
using testing_support::EnumeratedCovariance;
using testing_support::ScaleInput;
using testing_support::SetupFromScales;

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// A covariance scripted by call: the k-th call returns script[k] / r^2, so
// that F(x_k) = x_k^2 C(x_k) is script[k]; the distances are recorded.
std::vector<double> script;
std::vector<double> distances;

double ScriptedCovariance(KFunctionPtr, const RandomSetModel&, const double& r) {
    const double f = script.at(distances.size());
    distances.push_back(r);
    return f / (r * r);
}

TEST(IntegralRangeScale, FirstStrictDecreaseOfRSquaredCovariance) {
    struct Case {
        const char* name;
        std::vector<double> f;
        int k;  // s = 2^k x0, found after k + 1 evaluations
    };
    const std::vector<double> zeros(11, 0.0);
    const std::vector<double> rising = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    const std::vector<Case> cases = {
        {"decrease at once", {5.0, 4.0}, 1},
        {"decrease after a rise", {1.0, 2.0, 3.0, 2.0}, 3},
        {"equal values go on", {1.0, 1.0, 1.0, 0.5}, 3},
        {"zero everywhere", zeros, 10},
        {"never decreasing", rising, 10},
        {"not-a-number compares false", {kNaN, 1.0, kNaN, 0.5, 0.2}, 4},
    };
    RandomSetModel model;
    IRangeModel = &model;
    IRangeScale = 1.0;
    CovFunction = &ScriptedCovariance;
    const double x0 = 1.5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        script = c.f;
        distances.clear();
        EXPECT_EQ(SearchIntegralRangeScale(x0), std::ldexp(x0, c.k));
        ASSERT_EQ(distances.size(), static_cast<std::size_t>(c.k + 1));
        for (int k = 0; k <= c.k; ++k) {
            EXPECT_EQ(distances[static_cast<std::size_t>(k)], std::ldexp(x0, k)) << "k = " << k;
        }
    }
}

// 4 pi times the integral of r^2 C(r) over the support of C, divided by the
// variance, by Gauss-Legendre rules on the pieces between the grain
// diameters, where C is smooth.
double IntegralRangeByPieces(int op, const std::vector<double>& p, const std::vector<double>& R,
                             double variance) {
    struct Params {
        int op;
        const std::vector<double>* p;
        const std::vector<double>* R;
    } params{op, &p, &R};
    gsl_function f;
    f.params = &params;
    f.function = [](double r, void* v) {
        const Params& q = *static_cast<Params*>(v);
        std::vector<double> c;
        for (std::size_t i = 0; i < q.p->size(); ++i) {
            c.push_back(BooleanBallCovariance((*q.p)[i], (*q.R)[i], r));
        }
        return r * r * EnumeratedCovariance(q.op, *q.p, c);
    };
    std::vector<double> ends = {0.0};
    for (double radius : R) ends.push_back(2.0 * radius);
    std::sort(ends.begin(), ends.end());
    gsl_integration_glfixed_table* rule = gsl_integration_glfixed_table_alloc(64);
    double integral = 0.0;
    for (std::size_t i = 0; i + 1 < ends.size(); ++i) {
        integral += gsl_integration_glfixed(&f, ends[i], ends[i + 1], rule);
    }
    gsl_integration_glfixed_table_free(rule);
    return 4.0 * std::acos(-1.0) * integral / variance;
}

// Scales of spheres of constant radii R with fractions p, combined by op.
struct SpheresCase {
    int op;
    std::vector<double> p;
    std::vector<double> R;
};

// Sets up the model of a case; the set-up writes nothing.
void SetupSpheres(RandomSetModel& model, const SpheresCase& c) {
    std::vector<ScaleInput> scales;
    for (std::size_t i = 0; i < c.p.size(); ++i) scales.push_back({c.p[i], c.R[i], 0.0, 1.0});
    testing::internal::CaptureStdout();
    SetupFromScales(model, "Constant", c.op, scales);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(IntegralRange, BooleanSpheresAgreeWithAnIntegralOverTheSupport) {
    const std::vector<SpheresCase> cases = {
        {1, {0.3}, {10.0}},
        {1, {0.9}, {2.5}},
        {2, {0.2, 0.3}, {10.0, 3.0}},
        {3, {0.5, 0.6}, {2.0, 6.0}},
        {4, {0.2, 0.3, 0.4}, {10.0, 7.0, 4.0}},
        {5, {0.3, 0.5, 0.1}, {3.0, 8.0, 5.0}},
    };
    for (const SpheresCase& c : cases) {
        SCOPED_TRACE("operation " + std::to_string(c.op) + ", fractions " +
                     ::testing::PrintToString(c.p));
        RandomSetModel model;
        SetupSpheres(model, c);
        const double expected = IntegralRangeByPieces(c.op, c.p, c.R, model.Variance);
        // The quadrature of F(t) = (s t)^2 C(s t) stops once its error
        // estimate is below max(1e-6, 1e-8 |integral|); allow ten times that.
        const double to_irange = 4.0 * std::acos(-1.0) * IRangeScale / model.Variance;
        const double integral = expected / to_irange;
        EXPECT_NEAR(model.IRange, expected, 10.0 * std::max(1e-6, 1e-8 * integral) * to_irange);
        EXPECT_EQ(IRangeModel, &model);
        FreeModel(model);
    }
}

// Models whose covariance is 0 from r76(1) on, although their variance is
// positive: scale 1 of radius 20 drops out of "(S1 n S2) u (Compl(S1) n S3)"
// when S2 and S3 have the same fraction, and a union in which scale 1 has the
// fraction 0 is the union of the other scales. The scale search starting at
// r76(1) sees only zeros; the integral range still agrees with the integral
// over the support.
TEST(IntegralRange, CovarianceThatIsZeroFromR76OnAgreesWithAnIntegralOverTheSupport) {
    const std::vector<SpheresCase> cases = {
        {4, {0.2, 0.1, 0.1}, {20.0, 5.0, 5.0}},
        {2, {0.0, 0.2}, {20.0, 3.0}},
        {2, {0.0, 0.1, 0.3}, {1000.0, 0.2, 0.1}},
    };
    for (const SpheresCase& c : cases) {
        SCOPED_TRACE("operation " + std::to_string(c.op) + ", fractions " +
                     ::testing::PrintToString(c.p));
        RandomSetModel model;
        SetupSpheres(model, c);
        const double expected = IntegralRangeByPieces(c.op, c.p, c.R, model.Variance);
        ASSERT_GT(expected, 0.0);
        // With a scale s within the support, the quadrature's tolerance of 1e-6
        // on (1/s) times the integral is below 1e-4 of these integral ranges.
        EXPECT_NEAR(model.IRange, expected, 1e-4 * expected);
        EXPECT_LT(IRangeScale, 2.0 * *std::max_element(c.R.begin() + 1, c.R.end()));
        FreeModel(model);
    }
    // The case of the first line by hand: 4 pi int r^2 C(r) dr / variance.
    RandomSetModel model;
    SetupFromScales(model, "Constant", 4,
                    {{0.2, 20.0, 0.0, 1.0}, {0.1, 5.0, 0.0, 1.0}, {0.1, 5.0, 0.0, 1.0}});
    EXPECT_NEAR(model.IRange, 471.54, 0.01);
    FreeModel(model);
}

// With a variance of 0 (one scale of fraction 0 under a law other than
// "Constant") the covariance is 0 everywhere and the integral range stays
// 0/0: nothing is searched for below r76(1).
TEST(IntegralRange, ZeroVarianceLeavesTheIntegralRangeNotANumber) {
    RandomSetModel model;
    testing::internal::CaptureStdout();
    SetupFromScales(model, "Exponential", 1, {{0.0, 5.0, 0.0, 1.0}});
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(model.Variance, 0.0);
    EXPECT_TRUE(std::isnan(model.IRange));
    EXPECT_EQ(IRangeScale, 1024.0 * model.r76(1));
    FreeModel(model);
}

// A covariance whose integral is negative and which is 0 from r = 1 on:
// (r - 0.8)(1 - r)^2 below 1. From r76 = 0.9 the search ends at 1.8, where it
// is 0; the quadrature's result is not positive there, so it is integrated
// once more from 0.9, where it is not 0.
double NegativeIntegralCovariance(KFunctionPtr, const RandomSetModel&, const double& r) {
    return r < 1.0 ? (r - 0.8) * (1.0 - r) * (1.0 - r) : 0.0;
}

TEST(IntegralRange, ResultNotPositiveAtAScaleWhereTheCovarianceIsZeroIsIntegratedAgainBelow) {
    RandomSetModel model;
    model.r76.Allocate(1);
    model.r76(1) = 0.9;
    model.Variance = 1.0;
    CovFunction = &NegativeIntegralCovariance;
    testing::internal::CaptureStdout();
    ComputeIntegralRange(model, false);
    testing::internal::GetCapturedStdout();
    // r^2 (r - 0.8)(1 - r)^2 = r^5 - 2.8 r^4 + 2.6 r^3 - 0.8 r^2, integrated
    // over [0, 1] term by term.
    const double integral = 1.0 / 6.0 - 2.8 / 5.0 + 2.6 / 4.0 - 0.8 / 3.0;
    ASSERT_LT(integral, 0.0);
    EXPECT_EQ(IRangeScale, 0.9);
    EXPECT_NEAR(model.IRange, 4.0 * std::acos(-1.0) * integral, 1e-4 * std::fabs(integral));
}

// A covariance that does not decay: r^2 C(r) grows without bound and the
// semi-infinite quadrature cannot converge.
double ConstantCovariance(KFunctionPtr, const RandomSetModel&, const double&) { return 1.0; }

// In a child process with standard output sent to standard error: the
// integral range of the non-decaying covariance with the given control flag.
void DivergentIntegralRange(int flag) {
    std::fflush(stdout);
    dup2(STDERR_FILENO, STDOUT_FILENO);
    RandomSetModel model;
    model.r76.Allocate(1);
    model.r76(1) = 1.0;
    model.Variance = 1.0;
    CovFunction = &ConstantCovariance;
    XSETF(flag);
    ComputeIntegralRange(model, false);
    EndRun();
}

// The output is the quadrature's line, with a code 1..5 right-aligned in 12
// columns, preceded by the error handler's message block for that code when
// `with_block`.
bool IsAbnormalReturnOutput(const std::string& out, bool with_block) {
    static const std::regex line_at_end(" IRange2 : ier DQAGI = {12}([1-5])\r\n$");
    std::smatch m;
    if (!std::regex_search(out, m, line_at_end)) return false;
    const std::string code = m[1];
    std::string expected;
    if (with_block) {
        expected += " ***MESSAGE FROM ROUTINE DQAGI IN LIBRARY SLATEC.\r\n";
        expected += " ***INFORMATIVE MESSAGE, PROG CONTINUES, TRACEBACK REQUESTED\r\n";
        expected += " *  ABNORMAL RETURN\r\n";
        expected += " *  ERROR NUMBER = " + code + "\r\n";
        expected += " *   \r\n";
        expected += " ***END OF MESSAGE\r\n";
        expected += " \r\n";
    }
    expected += " IRange2 : ier DQAGI = " + std::string(11, ' ') + code + "\r\n";
    return out == expected;
}

class AbnormalReturnOutput : public testing::MatcherInterface<const std::string&> {
public:
    explicit AbnormalReturnOutput(bool with_block) : with_block_(with_block) {}
    bool MatchAndExplain(const std::string& out, testing::MatchResultListener*) const override {
        return IsAbnormalReturnOutput(out, with_block_);
    }
    void DescribeTo(std::ostream* os) const override {
        *os << (with_block_ ? "the message block, then " : "") << "the IRange2 line";
    }

private:
    bool with_block_;
};

TEST(IntegralRangeDeathTest, MessageBlockOnlyWhileTheControlFlagIsStill2) {
    EXPECT_EXIT(DivergentIntegralRange(2), testing::ExitedWithCode(0),
                testing::MakeMatcher(new AbnormalReturnOutput(true)));
    EXPECT_EXIT(DivergentIntegralRange(0), testing::ExitedWithCode(0),
                testing::MakeMatcher(new AbnormalReturnOutput(false)));
}

}  // namespace
}  // namespace boolsaxs
