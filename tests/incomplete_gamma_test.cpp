#include "model/incomplete_gamma.h"

#include "slatec/slatec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace boolsaxs {
namespace {

constexpr double kPi = 3.14159265358979323846;

TEST(LogGamma, MatchesFactorials) {
    EXPECT_NEAR(LogGamma(1.0), 0.0, 1e-15);
    EXPECT_NEAR(LogGamma(2.0), 0.0, 1e-15);
    // Lanczos' form is good to about twelve digits here.
    EXPECT_NEAR(LogGamma(10.0), std::log(362880.0), 1e-12 * std::log(362880.0));
    EXPECT_NEAR(LogGamma(0.5), 0.5 * std::log(kPi), 1e-10);
}

// Closed forms: Gamma(a, 0) = Gamma(a), Gamma(1, x) = e^-x,
// Gamma(2, x) = (1 + x) e^-x, Gamma(1/2, x) = sqrt(pi) erfc(sqrt x).
TEST(GammaInc, ClosedFormsOnBothBranches) {
    struct Case {
        double a, x, expected, relative;
    };
    const Case cases[] = {
        {3.5, 0.0, 15.0 / 8.0 * std::sqrt(kPi), 5e-13},
        {1.0, 2.0, std::exp(-2.0), 1e-12},
        {2.0, 3.0, 4.0 * std::exp(-3.0), 1e-12},   // x = a + 1: continued fraction
        {2.0, 2.9, 3.9 * std::exp(-2.9), 1e-12},   // just below: series
        {0.5, 2.0, std::sqrt(kPi) * std::erfc(std::sqrt(2.0)), 1e-10},
        {0.5, 0.3, std::sqrt(kPi) * std::erfc(std::sqrt(0.3)), 1e-10},
        {7.0, 20.0, 720.0 * std::exp(-20.0) *
                        (1 + 20.0 + 200.0 + 8000.0 / 6 + 160000.0 / 24 + 3200000.0 / 120 +
                         64000000.0 / 720),
         1e-10},
    };
    testing::internal::CaptureStdout();
    for (const Case& c : cases)
        EXPECT_NEAR(GammaInc(c.a, c.x), c.expected, c.relative * c.expected) << c.a << " " << c.x;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(GammaInc, BadArgumentsWriteTheirLinesAndGoOn) {
    testing::internal::CaptureStdout();
    const double at_zero = GammaInc(3.5, 0.0);
    const double negative_x = GammaInc(3.5, -1.0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              " bad argument in GammaInc\r\n x<0 in gser\r\n");
    EXPECT_EQ(negative_x, at_zero);

    testing::internal::CaptureStdout();
    EXPECT_TRUE(std::isnan(GammaInc(0.0, 1.0)));
    EXPECT_TRUE(std::isnan(GammaInc(-2.0, -1.0)));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              " bad argument in GammaInc\r\n bad argument in GammaInc\r\n");
}

TEST(GammaInc, ExhaustedIterationsWriteTheirLines) {
    testing::internal::CaptureStdout();
    // A value that is not a number fails every test and takes the fraction.
    EXPECT_TRUE(std::isnan(GammaInc(std::nan(""), 1.0)));
    EXPECT_TRUE(std::isnan(GammaInc(2.0, std::nan(""))));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              " a too large, ITMAX too small in gcf\r\n a too large, ITMAX too small in gcf\r\n");
    // Near x = a the series of a large shape needs more than 200 terms.
    testing::internal::CaptureStdout();
    GammaInc(1000.0, 1000.0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), " a too large, ITMAX too small in gser\r\n");
}

// Gamma(s) once and Q(s, x) per point give the very doubles of DGAMIC on the
// series, continued-fraction and large-shape branches of GSL, and its 0
// where the value underflows.
TEST(UpperGammaGivenGamma, SameDoublesAsDgamic) {
    const double shapes[] = {0.1, 0.7, 2.0, 11.1, 60.0, 168.5};
    const double xs[] = {1e-8, 0.01, 0.3, 1.0, 5.0, 12.0, 60.0, 170.0, 400.0, 1000.0};
    for (const double s : shapes) {
        double gamma_s = 0.0;
        ASSERT_TRUE(GslGamma(s, gamma_s)) << s;
        EXPECT_NEAR(gamma_s, std::tgamma(s), 1e-13 * std::tgamma(s)) << s;
        for (const double x : xs) EXPECT_EQ(UpperGammaGivenGamma(s, x, gamma_s), DGAMIC(s, x)) << s << " " << x;
    }
    EXPECT_EQ(UpperGammaGivenGamma(2.0, 1000.0, 1.0), 0.0);
}

// The regularised function and the accurate logarithm of the gamma function
// hold where Gamma(s) itself is beyond the double range.
TEST(RegularisedUpperGamma, ClosedFormsAndLargeShapes) {
    EXPECT_NEAR(RegularisedUpperGamma(1.0, 2.0), std::exp(-2.0), 1e-15);
    EXPECT_NEAR(RegularisedUpperGamma(2.0, 3.0), 4.0 * std::exp(-3.0), 1e-15);
    EXPECT_EQ(RegularisedUpperGamma(300.0, 0.0), 1.0);
    // The median of the gamma law of large shape s is close to s - 1/3.
    EXPECT_NEAR(RegularisedUpperGamma(400.0, 400.0 - 1.0 / 3.0), 0.5, 1e-3);
    EXPECT_NEAR(AccurateLogGamma(10.0), std::log(362880.0), 1e-14 * std::log(362880.0));
    EXPECT_NEAR(AccurateLogGamma(400.0), std::lgamma(400.0), 1e-13 * std::lgamma(400.0));
}

}  // namespace
}  // namespace boolsaxs
