#include "model/spheroid_covariograms.h"

#include "slatec/slatec.h"
#include "support/ended_run.h"
#include "support/law_slots.h"
#include "support/reference_covariograms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace boolsaxs {
namespace {

using namespace testing_support;

constexpr double kPi = 3.14159265358979323846;

LawRecord Radius(double radius) { return Law(0.0, 0.0, radius, 0.0); }

class SpheroidCovariograms : public testing::Test {
protected:
    void SetUp() override { XSETF(2); }
    void TearDown() override { XSETF(2); }
};

// At r = 0 the integrand is sin t times a constant: the mean grain volume
// (4 pi/3) nu E[R^3].
TEST_F(SpheroidCovariograms, ZeroDistanceGivesTheMeanGrainVolume) {
    const double e98 = std::exp(9.0 / 8.0);
    EXPECT_NEAR(Kdistrib_e(0.0, Law(2.0, 0.0, 0.0, 0.0), 0.5, "exp"), 32.0 * kPi, 32.0 * kPi * 1e-13);
    EXPECT_NEAR(Kdistrib_e(0.0, Law(1.0, 2.0, 0.0, 0.0), 0.5, "gamma"), 16.0 * kPi, 16.0 * kPi * 1e-13);
    EXPECT_NEAR(Kdistrib_e(0.0, Law(0.0, 0.0, 0.0, 0.5), 0.5, "lognormale"), 2.0 * kPi / 3.0 * e98,
                2.0 * kPi / 3.0 * e98 * 1e-13);
    EXPECT_NEAR(KConst_e(0.0, Radius(1.0), 0.5), 2.0 * kPi / 3.0, 2.0 * kPi / 3.0 * 1e-13);
    EXPECT_NEAR(KConst_e(0.0, Radius(1.5), 3.0), 13.5 * kPi, 13.5 * kPi * 1e-13);
}

// The polar range of a fixed radius: full, partial, or empty (an exact 0
// without a quadrature, leaving the control flag as it was).
TEST_F(SpheroidCovariograms, FixedRadiusOverItsPolarRange) {
    struct Case {
        double nu, r;
    };
    const Case partial_or_full[] = {{0.5, 0.8}, {0.5, 1.5}, {0.5, 1.99}, {2.0, 1.0}, {2.0, 3.0}, {2.0, 3.99}};
    for (const Case& c : partial_or_full) {
        const double expected = SpheroidOverlap(1.0, c.nu, c.r);
        EXPECT_NEAR(KConst_e(c.r, Radius(1.0), c.nu), expected, 1e-9 * expected) << c.nu << " " << c.r;
    }
    XSETF(2);
    const Case empty[] = {{0.5, 2.0}, {0.5, 2.5}, {0.5, 1e6}, {2.0, 4.0}, {2.0, 7.0}, {0.2, 2.0}};
    testing::internal::CaptureStdout();
    for (const Case& c : empty) EXPECT_EQ(KConst_e(c.r, Radius(1.0), c.nu), 0.0) << c.nu << " " << c.r;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(XGETF(), 2);
}

// Identities of any covariogram, independent of the polar-angle reduction:
// its integral over space is the squared volume, and its slope at 0 is minus
// a quarter of the surface area.
TEST_F(SpheroidCovariograms, FixedRadiusMeetsVolumeAndSurfaceIdentities) {
    for (const double nu : {0.4, 2.5}) {
        const double radius = 1.3;
        const LawRecord law = Radius(radius);
        const double volume = 4.0 * kPi / 3.0 * nu * radius * radius * radius;
        double surface;
        if (nu < 1.0) {
            const double e = std::sqrt(1.0 - nu * nu);
            surface = 2.0 * kPi * radius * radius * (1.0 + nu * nu / e * std::atanh(e));
        } else {
            const double e = std::sqrt(1.0 - 1.0 / (nu * nu));
            surface = 2.0 * kPi * radius * radius * (1.0 + nu * std::asin(e) / e);
        }
        const double reach = 2.0 * radius * std::max(1.0, nu);
        const double squared = Integrate(
            [&](double r) { return 4.0 * kPi * r * r * KConst_e(r, law, nu); }, 0.0, reach, 1e-10);
        EXPECT_NEAR(squared, volume * volume, 1e-8 * volume * volume) << nu;
        // Richardson's extrapolation of the one-sided difference quotient.
        const double eps = 1e-3;
        const double k0 = KConst_e(0.0, law, nu);
        const double slope1 = (k0 - KConst_e(eps, law, nu)) / eps;
        const double slope2 = (k0 - KConst_e(0.5 * eps, law, nu)) / (0.5 * eps);
        EXPECT_NEAR(2.0 * slope2 - slope1, surface / 4.0, 1e-5 * surface) << nu;
    }
}

// One law of each kind with a spread of radii, beside the tests' own radius
// density of the same law.
struct RandomRadiusCase {
    LawRecord law;
    const char* key;
    RadiusLaw reference;
};
std::vector<RandomRadiusCase> RandomRadiusCases() {
    return {
        {Law(2.0, 0.0, 0.0, 0.0), "exp", ExponentialLaw(2.0)},
        {Law(0.5, 3.5, 0.0, 0.0), "gamma", GammaLaw(0.5, 3.5)},
        {Law(0.0, 0.0, 0.2, 0.4), "lognormale", LogNormalLaw(0.2, 0.4)},
    };
}

TEST_F(SpheroidCovariograms, RandomRadiusAgainstDirectIntegration) {
    const std::vector<RandomRadiusCase> cases = RandomRadiusCases();
    testing::internal::CaptureStdout();
    for (const RandomRadiusCase& c : cases) {
        for (const double nu : {0.5, 2.0}) {
            for (const double r : {0.7, 3.0}) {
                const double expected = MeanSpheroidOverlap(c.reference, nu, r);
                EXPECT_NEAR(Kdistrib_e(r, c.law, nu, c.key), expected, 1e-8 * expected)
                    << c.key << " nu " << nu << " r " << r;
            }
        }
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// Far out, where K(r)/K(0) runs from 1e-6 down to 1e-25, the covariogram is
// still computed to a relative accuracy (the quadrature reaches 1e-7 there),
// not cut to 0: against the direct integration, its radius range widened so
// that it reaches far beyond the distances.
TEST_F(SpheroidCovariograms, FarTailAgainstDirectIntegration) {
    const std::vector<RandomRadiusCase> cases = RandomRadiusCases();
    testing::internal::CaptureStdout();
    for (const RandomRadiusCase& c : cases) {
        RadiusLaw reference = c.reference;
        reference.upper *= 4.0;
        for (const double nu : {0.5, 2.0}) {
            const double k0 = MeanSpheroidOverlap(reference, nu, 0.0);
            int sampled = 0;
            for (double r = 1.0; sampled == 0 || MeanSpheroidOverlap(reference, nu, r) > 1e-25 * k0; r *= 1.25) {
                const double expected = MeanSpheroidOverlap(reference, nu, r);
                if (expected > 1e-6 * k0) continue;
                EXPECT_NEAR(Kdistrib_e(r, c.law, nu, c.key), expected, 1e-6 * expected)
                    << c.key << " nu " << nu << " r " << r << ", K(r)/K(0) " << expected / k0;
                ++sampled;
            }
            EXPECT_GE(sampled, 5) << c.key << " nu " << nu;
        }
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(SpheroidCovariograms, UnknownLawKeyGivesZeroWithoutALine) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(Kdistrib_e(1.0, Law(2.0, 2.0, 2.0, 2.0), 0.5, "weibull"), 0.0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// A quadrature that does not reach its tolerance (here an integrand that is
// not a number, which QUADPACK bisects up to its limit: code 1) writes its
// diagnostic lines and returns the estimate.
TEST_F(SpheroidCovariograms, AbnormalQuadratureWritesDiagnosticLines) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    testing::internal::CaptureStdout();
    Kdistrib_e(1.0, Law(nan, 0.0, 0.0, 0.0), 0.5, "exp");
    Kdistrib_e(1.0, Law(0.0, 0.0, 0.0, nan), 0.5, std::string("lognormale") + std::string(120, ' '));
    KConst_e(1.0, Radius(nan), 0.5);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              " Kdistrib_e : ier DQAG =            1\r\n"
              " Kdistrib_e : loi      = exp\r\n"
              " Kdistrib_e : ier DQAG =            1\r\n"
              " Kdistrib_e : loi      = lognormale\r\n"
              " KConst_e : ier DQAG =            1\r\n");
}

// Once a polar-angle quadrature has run, the error handler stays quiet for
// every later quadrature.
TEST_F(SpheroidCovariograms, QuadratureLeavesTheErrorHandlerQuiet) {
    Kdistrib_e(1.0, Law(2.0, 0.0, 0.0, 0.0), 0.5, "exp");
    EXPECT_EQ(XGETF(), 0);
    QuadratureWorkspace work(10000);
    double result = 0.0, abserr = 0.0;
    int neval = 0, ier = 0, last = 0;
    testing::internal::CaptureStdout();
    DQAGI([](const double& x) { return std::sin(x); }, 0.0, 1, 1e-6, 1e-8, result, abserr, neval, ier,
          10000, 40000, last, work);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_NE(ier, 0);
}

// The gamma branch ends the run on a fatal error of the incomplete gamma
// function (a negative scale), with its one line, even though the control
// flag was 2 before the call; so it does for a shape beyond the range of the
// gamma function.
TEST_F(SpheroidCovariograms, GammaBranchFatalErrorsEndTheRun) {
    struct Case {
        LawRecord law;
        std::string output;
    };
    const Case cases[] = {
        {Law(-1.0, 2.0, 0.0, 0.0), " *  X IS NEGATIVE\r\n"},
        {Law(-0.05, 204.0, 0.0, 0.0), " *  X IS NEGATIVE\r\n"},
    };
    for (const Case& c : cases) {
        const auto outcome = RunToEnd([&] {
            XSETF(2);
            Kdistrib_e(1.0, c.law, 0.5, "gamma");
        });
        EXPECT_TRUE(outcome.exited);
        EXPECT_EQ(outcome.exitStatus, 0);
        EXPECT_EQ(outcome.out, c.output);
    }
}

// A narrow Gamma law (mean 10, deviation 0.7: shape 100/0.49, about 204,
// whose Gamma(k) is far beyond the double range) against the ball overlap
// integrated over the radius density and the polar angle.
TEST_F(SpheroidCovariograms, NarrowGammaLawBeyondTheGammaFunctionRange) {
    const double k = 100.0 / 0.49;
    const double a = 0.49 / 10.0;
    const LawRecord law = Law(a, k, 0.0, 0.0);
    const RadiusLaw reference = GammaLaw(a, k);
    testing::internal::CaptureStdout();
    for (const double nu : {0.5, 2.0}) {
        const double volume = 4.0 * kPi / 3.0 * nu * a * a * a * k * (k + 1.0) * (k + 2.0);
        EXPECT_NEAR(Kdistrib_e(0.0, law, nu, "gamma"), volume, 1e-12 * volume) << nu;
        for (const double r : {3.0, 9.0, 17.0}) {
            const double expected = MeanSpheroidOverlap(reference, nu, r);
            EXPECT_NEAR(Kdistrib_e(r, law, nu, "gamma"), expected, 1e-8 * expected) << nu << " " << r;
        }
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// Where both hold (shapes up to just below the bound of the gamma function),
// the scaled form of the gamma moments, Q(k, x) and terms divided by
// Gamma(k), gives the integrand of the direct form, Gamma(k, x) and 1/Gamma(k).
TEST_F(SpheroidCovariograms, ScaledGammaFormMatchesTheDirectForm) {
    const double nu = 0.5;
    for (const double k : {0.7, 3.5, 40.0, 168.5}) {
        const double a = 5.0 / k;  // mean radius 5
        const double third = a * a * a * k * (k + 1.0) * (k + 2.0);
        for (const double r : {0.0, 2.0, 6.0, 11.0}) {
            Kdistrib_e(r, Law(a, k, 0.0, 0.0), nu, "gamma");  // fills the integrand's record
            SetPolarQuadratureConstants();
            ASSERT_FALSE(PolarQuadratureConstants.gamma_scaled);
            const double ts[] = {0.05, 0.4, 0.9, 1.3, 1.55};
            double direct[5];
            for (int i = 0; i < 5; ++i) direct[i] = Kdistrib_e_Integrand(ts[i]);
            SetPolarQuadratureConstants(true);
            for (int i = 0; i < 5; ++i) {
                // Each moment to about 1e-13 of its size; the terms of the
                // sum are at most E[R^3], 0.75 (2r) E[R^2] and (2r)^3/16.
                const double scale = third + 1.5 * r * third / (a * (k + 2.0)) + 0.5 * r * r * r;
                EXPECT_NEAR(Kdistrib_e_Integrand(ts[i]), direct[i], 1e-11 * scale)
                    << "k " << k << " r " << r << " t " << ts[i];
            }
        }
    }
}

// The bound of K(r)/K(0) that lets a quadrature be skipped holds at every
// distance, and where it is below 1e-30 the covariogram is an exact 0 with
// no line written, the error handler quieted all the same.
TEST_F(SpheroidCovariograms, NegligibleTailBoundsTheCovariogramAndSkipsTheQuadrature) {
    struct Case {
        LawRecord law;
        const char* key;
    };
    const Case cases[] = {
        {Law(2.0, 0.0, 0.0, 0.0), "exp"},
        {Law(0.5, 3.5, 0.0, 0.0), "gamma"},
        {Law(4.0, 0.7, 0.0, 0.0), "gamma"},
        {Law(0.049, 100.0 / 0.49, 0.0, 0.0), "gamma"},
        {Law(0.0, 0.0, 0.2, 0.4), "lognormale"},
        {Law(0.0, 0.0, 2.2, 0.1), "lognormale"},
    };
    testing::internal::CaptureStdout();
    for (const Case& c : cases) {
        for (const double nu : {0.4, 3.0}) {
            const double k0 = Kdistrib_e(0.0, c.law, nu, c.key);
            EXPECT_EQ(PolarTailBound(0.0, c.law, nu, c.key), 1.0) << c.key;
            int skipped = 0;
            for (double r = 0.25; skipped < 3; r *= 1.1) {
                const double bound = PolarTailBound(r, c.law, nu, c.key);
                XSETF(2);
                const double k = Kdistrib_e(r, c.law, nu, c.key);
                EXPECT_EQ(XGETF(), 0);
                if (bound < kNegligibleTail) {
                    EXPECT_EQ(k, 0.0) << c.key << " nu " << nu << " r " << r;
                    ++skipped;
                } else {
                    EXPECT_LE(k, bound * k0 * (1.0 + 1e-8)) << c.key << " nu " << nu << " r " << r;
                }
                ASSERT_LT(r, 1e6) << c.key << " nu " << nu;
            }
        }
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // For the exponential law the bound is the ratio of the sphere's own
    // closed form, (1 + r/(4b)) e^(-r/(2b)), reached for nu < 1 at t = pi/2.
    for (const double r : {1.0, 10.0, 100.0}) {
        const double sphere = (1.0 + r / 8.0) * std::exp(-r / 4.0);
        EXPECT_NEAR(PolarTailBound(r, Law(2.0, 0.0, 0.0, 0.0), 0.5, "exp"), sphere, 1e-14 * sphere);
    }
    // Values outside their ranges, or no known law, give no bound.
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(PolarTailBound(100.0, Law(-1.0, 2.0, 0.0, 0.0), 0.5, "gamma"), inf);
    EXPECT_EQ(PolarTailBound(100.0, Law(0.0, 0.0, 0.0, 0.0), 0.5, "lognormale"), inf);
    EXPECT_EQ(PolarTailBound(100.0, Law(2.0, 0.0, 0.0, 0.0), 0.5, "weibull"), inf);
}

// Inside a checking integral the skip is judged on r^3 K(r): far in the tail
// of a broad Log-Normal law, where K(r)/K(0) is below 1e-30 but r^3 K(r) is
// not negligible beside the integral of r^2 K, the covariogram is computed
// (and stays within its bound); abnormal returns write no line there, and
// both come back once the scope ends.
TEST_F(SpheroidCovariograms, CheckingIntegralScopeWeighsTheTailAndWritesNoLine) {
    const LawRecord broad = Law(0.0, 0.0, 0.0, 3.0);
    const double nu = 1.0001;
    const double r = 2.0 * std::exp(63.0);
    const double bound = PolarTailBound(r, broad, nu, "lognormale");
    ASSERT_LT(bound, kNegligibleTail);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    testing::internal::CaptureStdout();
    EXPECT_EQ(Kdistrib_e(r, broad, nu, "lognormale"), 0.0);
    {
        const CheckingIntegralScope scope;
        const double k0 = Kdistrib_e(0.0, broad, nu, "lognormale");
        const double k = Kdistrib_e(r, broad, nu, "lognormale");
        EXPECT_GT(k, 0.0);
        EXPECT_LE(k, bound * k0 * (1.0 + 1e-8));
        // r^3 K(r) is not negligible beside the integral of r^2 K, which is at
        // most E[V^2]/(4 pi) = (4 pi/3)^2 nu^2 e^(18 sigma^2)/(4 pi).
        const double grain_square = std::pow(4.0 * kPi / 3.0 * nu, 2) * std::exp(18.0 * 9.0) / (4.0 * kPi);
        EXPECT_GT(r * r * r * k, 1e-12 * grain_square);
        Kdistrib_e(1.0, Law(nan, 0.0, 0.0, 0.0), 0.5, "exp");
        KConst_e(1.0, Radius(nan), 0.5);
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    testing::internal::CaptureStdout();
    EXPECT_EQ(Kdistrib_e(r, broad, nu, "lognormale"), 0.0);
    KConst_e(1.0, Radius(nan), 0.5);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), " KConst_e : ier DQAG =            1\r\n");
}

TEST(LogNormalTailMoment, FullAndPartialMoments) {
    const double mu = 0.3;
    const double sigma = 0.6;
    for (const int n : {0, 2, 3}) {
        const double full = std::exp(n * mu + 0.5 * n * n * sigma * sigma);
        EXPECT_NEAR(LogNormalTailMoment(0.0, mu, sigma, n), full, 1e-14 * full) << n;
        const RadiusLaw law = LogNormalLaw(mu, sigma);
        const double partial = Integrate([&](double r) { return std::pow(r, n) * law.density(r); }, 1.7,
                                         law.upper);
        EXPECT_NEAR(LogNormalTailMoment(1.7, mu, sigma, n), partial, 1e-11 * full) << n;
    }
}

}  // namespace
}  // namespace boolsaxs
