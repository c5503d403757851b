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
#include <functional>
#include <limits>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

namespace boolsaxs {
namespace {

using testing_support::BallCovariogram;
using testing_support::BooleanBallCovariance;
using testing_support::EnumeratedFraction;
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
    // C is 0 beyond the diameters of the scales that hold grains; beyond them
    // the enumerated covariance would add only its rounding, weighted by r^2.
    std::vector<double> ends = {0.0};
    for (std::size_t i = 0; i < R.size(); ++i) {
        if (p[i] > 0.0) ends.push_back(2.0 * R[i]);
    }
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

// The integral range agrees to 1e-7 with the integral over the support, for
// every operation, and whatever the unit of length: the same two scales in
// units from 1e-10 to 1e6. (The quadrature's absolute tolerance alone, a
// number of squared length units, leaves 0.09 % at unit 1 and 2.8 % at
// radii of 1e-4 and 3.3e-4.)
TEST(IntegralRange, BooleanSpheresAgreeWithAnIntegralOverTheSupport) {
    std::vector<SpheresCase> cases = {
        {1, {0.3}, {10.0}},
        {1, {0.9}, {2.5}},
        {2, {0.2, 0.3}, {10.0, 3.0}},
        {3, {0.5, 0.6}, {2.0, 6.0}},
        {4, {0.2, 0.3, 0.4}, {10.0, 7.0, 4.0}},
        {5, {0.3, 0.5, 0.1}, {3.0, 8.0, 5.0}},
        {6, {0.2, 0.4, 0.5}, {10.0, 3.0, 2.0}},
        {2, {0.01, 0.3}, {1000.0, 0.5}},
    };
    for (double unit : {1e-10, 1e-8, 1e-4, 1e-2, 1.0, 1e6}) {
        cases.push_back({2, {0.2, 0.1}, {1.0 * unit, 3.3 * unit}});
    }
    for (const SpheresCase& c : cases) {
        SCOPED_TRACE("operation " + std::to_string(c.op) + ", fractions " +
                     ::testing::PrintToString(c.p) + ", radii " + ::testing::PrintToString(c.R));
        RandomSetModel model;
        SetupSpheres(model, c);
        const double expected = IntegralRangeByPieces(c.op, c.p, c.R, model.Variance);
        EXPECT_NEAR(model.IRange, expected, 1e-7 * expected);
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
        EXPECT_NEAR(model.IRange, expected, 1e-7 * expected);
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
// 0/0: the checking integral, with no scale that holds grains, is 0 as well.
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

// Independent covariances of Boolean scales whose radii follow a law: the
// mean ball overlap by Gauss-Legendre rules in ln R over the law's density,
// then over the polar angle for spheroids.
struct LawCase {
    const char* name;
    const char* law;  // as the parameter file names it, by its own parameters
    int op;
    std::vector<ScaleInput> scales;
};

// The density of ln R at u, and the range of u beyond which R^6 times it
// (the weight of the grains in the integral range) is negligible.
struct LogRadiusLaw {
    std::function<double(double)> density;
    double lo;
    double hi;
    double third_moment;
};

LogRadiusLaw LawOf(const std::string& law, const ScaleInput& s) {
    const double pi = std::acos(-1.0);
    if (law == "Log-Normal") {
        const double mu = s.p1;
        const double sigma = s.p2;
        return {[=](double u) {
                    const double z = (u - mu) / sigma;
                    return std::exp(-0.5 * z * z) / (sigma * std::sqrt(2.0 * pi));
                },
                mu - 12.0 * sigma, mu + 6.0 * sigma * sigma + 12.0 * sigma,
                std::exp(3.0 * mu + 4.5 * sigma * sigma)};
    }
    // Gamma of scale a and shape k (Exponential: k = 1): R^k e^(-R/a) in u.
    const double a = s.p1;
    const double k = law == "Gamma" ? s.p2 : 1.0;
    const double log_norm = std::lgamma(k) + k * std::log(a);
    return {[=](double u) { return std::exp(k * u - std::exp(u) / a - log_norm); },
            std::log(a) - 40.0 / k, std::log(a * (k + 6.0 + 40.0 * std::sqrt(k + 6.0))),
            a * a * a * k * (k + 1.0) * (k + 2.0)};
}

// Sum of Gauss-Legendre rules of `n` points on pieces of [a, b] at most `width` wide.
double PiecewiseGauss(const std::function<double(double)>& f, double a, double b, double width,
                      std::size_t n) {
    if (!(b > a)) return 0.0;
    gsl_integration_glfixed_table* rule = gsl_integration_glfixed_table_alloc(n);
    const int pieces = static_cast<int>(std::ceil((b - a) / width));
    double sum = 0.0;
    for (int j = 0; j < pieces; ++j) {
        const double lo = a + (b - a) * j / pieces;
        const double hi = a + (b - a) * (j + 1) / pieces;
        for (std::size_t i = 0; i < n; ++i) {
            double x = 0.0;
            double w = 0.0;
            gsl_integration_glfixed_point(lo, hi, i, &x, &w, rule);
            sum += w * f(x);
        }
    }
    gsl_integration_glfixed_table_free(rule);
    return sum;
}

// E[g_R(s)] over the law, g_R the ball covariogram (0 for R < s/2, where its
// kink lies at the lower end of the range).
double MeanBallCovariogram(const LogRadiusLaw& law, double s) {
    const double lo = std::max(law.lo, std::log(0.5 * s));
    return PiecewiseGauss([&](double u) { return BallCovariogram(std::exp(u), s) * law.density(u); },
                          lo, law.hi, 0.5, 10);
}

// The mean over directions for the aspect ratio nu.
double MeanSpheroidCovariogram(const LogRadiusLaw& law, double nu, double r) {
    if (nu == 1.0) return MeanBallCovariogram(law, r);
    const double stretch = 1.0 / (nu * nu) - 1.0;
    return nu * PiecewiseGauss(
                    [&](double t) {
                        const double c = std::cos(t);
                        return std::sin(t) * MeanBallCovariogram(law, std::sqrt(stretch * c * c + 1.0) * r);
                    },
                    0.0, std::acos(-1.0) / 2.0, 0.4, 10);
}

// 4 pi times the integral of r^2 C(r), by Gauss-Legendre rules in ln r from
// r_lo (below which C is the variance to well within the tolerance) to r_hi,
// over the variance; C formed from the scales' centred covariances
// q^2 (exp(theta K) - 1) by the operation, expanded so that no term cancels.
double IntegralRangeByLogPieces(const LawCase& c, double r_lo, double r_hi) {
    const double pi = std::acos(-1.0);
    std::vector<LogRadiusLaw> laws;
    std::vector<double> p;
    std::vector<double> theta;
    for (const ScaleInput& s : c.scales) {
        laws.push_back(LawOf(c.law, s));
        p.push_back(s.vv);
        theta.push_back(-std::log1p(-s.vv) / (4.0 * pi / 3.0 * s.nu * laws.back().third_moment));
    }
    const double pT = EnumeratedFraction(c.op, p);
    const double variance = pT * (1.0 - pT);
    auto covariance = [&](double r) {
        std::vector<double> k;
        for (std::size_t i = 0; i < laws.size(); ++i) {
            const double q = 1.0 - p[i];
            k.push_back(p[i] == 0.0 ? 0.0
                                    : q * q * std::expm1(theta[i] * MeanSpheroidCovariogram(laws[i], c.scales[i].nu, r)));
        }
        if (c.op == 1) return k[0];
        // A union of two: (q1^2 + c1)(q2^2 + c2) - q1^2 q2^2.
        const double q1 = 1.0 - p[0];
        const double q2 = 1.0 - p[1];
        return q1 * q1 * k[1] + q2 * q2 * k[0] + k[0] * k[1];
    };
    const double integral =
        variance * r_lo * r_lo * r_lo / 3.0 +
        PiecewiseGauss([&](double u) {
            const double r = std::exp(u);
            return r * r * r * covariance(r);
        }, std::log(r_lo), std::log(r_hi), 0.5, 10);
    return 4.0 * pi * integral / variance;
}

// Laws with a spread of radii: the far tail of a broad Log-Normal law, whose
// weight r^2 outgrows its decay (the integral range loses 0.65 % at deviation
// 3 where the covariogram counts as 0 from 1e-30 of its value at 0 on); a
// union whose scale 1 is empty and far larger than scale 2, which holds the
// covariance far below r76(1) (12.5 and 17 times too small when the search
// starts there); Gamma shape 0.05; scales of very different sizes.
TEST(IntegralRange, LawsWithASpreadOfRadiiAgreeWithAnIndependentIntegral) {
    const struct {
        LawCase c;
        double r_lo;
        double r_hi;
    } cases[] = {
        {{"Log-Normal deviation 3", "Log-Normal", 1, {{0.2, 0.0, 3.0, 1.0001}}}, 1e-3, std::exp(84.0)},
        {{"Log-Normal deviation 2.6, oblate", "Log-Normal", 1, {{0.2, 0.0, 2.6, 0.5}}}, 1e-3, std::exp(75.0)},
        {{"union, scale 1 empty, spheres", "Log-Normal", 2,
          {{0.0, 6.907755, 0.01, 1.0}, {0.3, -6.907755, 1.0, 1.0}}}, 1e-7, 1e3},
        {{"union, scale 1 empty, oblate", "Log-Normal", 2,
          {{0.0, 6.907755, 0.01, 0.5}, {0.3, -6.907755, 1.0, 0.5}}}, 1e-7, 1e3},
        {{"Gamma shape 0.05, oblate", "Gamma", 1, {{0.3, 1.0, 0.05, 0.5}}}, 1e-6, 1e3},
        {{"union of far apart Exponential scales", "Exponential", 2,
          {{0.3, 1.0, 0.0, 1.0}, {0.2, 1e-3, 0.0, 2.0}}}, 1e-8, 1e3},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.c.name);
        RandomSetModel model;
        testing::internal::CaptureStdout();
        SetupFromScales(model, k.c.law, k.c.op, k.c.scales);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        const double expected = IntegralRangeByLogPieces(k.c, k.r_lo, k.r_hi);
        EXPECT_NEAR(model.IRange, expected, 1e-7 * expected);
        FreeModel(model);
    }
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
