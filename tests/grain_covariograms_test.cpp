#include "model/grain_covariograms.h"

#include "model/model_functions.h"
#include "slatec/slatec.h"
#include "support/law_slots.h"
#include "support/reference_covariograms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace boolsaxs {
namespace {

using namespace testing_support;

constexpr double kPi = 3.14159265358979323846;
constexpr double kFourPiOverThree = 4.0 * kPi / 3.0;

struct SizeLaw {
    const char* name;
    KFunctionPtr k;
    LawRecord law;
    double mean_volume;  // (4 pi/3) E[R^3]
    RadiusLaw reference;
    double relative;     // accuracy of the closed form
};

// E[R^3]: b^3 3! for the exponential law, a^3 k(k+1)(k+2) for the gamma law,
// e^(3 mu + 9 sigma^2/2) for the log-normal law. The gamma closed form goes
// through Lanczos' log-gamma, good to about 1e-10.
const SizeLaw kLaws[] = {
    {"exp", &KExp, Law(2.0, 0, 0, 0), kFourPiOverThree * 48.0, ExponentialLaw(2.0), 1e-12},
    {"gamma", &KGamma, Law(0.5, 2.5, 0, 0), kFourPiOverThree * 0.125 * 2.5 * 3.5 * 4.5,
     GammaLaw(0.5, 2.5), 1e-9},
    {"lognormal", &KLogNormal, Law(0, 0, 0.3, 0.6), kFourPiOverThree * std::exp(0.9 + 4.5 * 0.36),
     LogNormalLaw(0.3, 0.6), 1e-12},
};

class GrainCovariograms : public testing::Test {
protected:
    void SetUp() override { XSETF(2); }
    void TearDown() override { XSETF(2); }
};

TEST_F(GrainCovariograms, ZeroDistanceGivesTheMeanGrainVolume) {
    for (const double nu : {1.0, 0.5, 2.0}) {
        for (const SizeLaw& l : kLaws) {
            const double expected = nu * l.mean_volume;
            EXPECT_NEAR(l.k(0.0, l.law, nu), expected, l.relative * expected) << l.name << " " << nu;
        }
        const double constant = nu * kFourPiOverThree * 3.375;
        EXPECT_NEAR(KConst(0.0, Law(0, 0, 1.5, 0), nu), constant, 1e-13 * constant) << nu;
    }
    EXPECT_NEAR(KExp(0.0, Law(2.0, 0, 0, 0), 1.0), 64.0 * kPi, 64.0 * kPi * 1e-15);
}

TEST_F(GrainCovariograms, SpheresAgainstTheBallOverlapAveragedOverTheRadius) {
    for (const SizeLaw& l : kLaws) {
        for (const double r : {0.3, 1.0, 2.5, 6.0, 15.0}) {
            EXPECT_NEAR(l.k(r, l.law, 1.0), MeanBallOverlap(l.reference, r), l.relative * l.mean_volume)
                << l.name << " " << r;
        }
    }
    EXPECT_NEAR(KExp(1.0, Law(2.0, 0, 0, 0), 1.0), 72.0 * kPi * std::exp(-0.25), 1e-13 * 72.0 * kPi);
}

TEST_F(GrainCovariograms, ConstantRadiusSphere) {
    const LawRecord law = Law(0, 0, 1.5, 0);
    const double volume = kFourPiOverThree * 3.375;
    for (const double r : {0.2, 1.0, 2.9}) EXPECT_NEAR(KConst(r, law, 1.0), BallOverlap(1.5, r), 1e-14 * volume);
    EXPECT_NEAR(KConst(1.0, law, 1.0), kFourPiOverThree * 1.75, 1e-15 * volume);
    EXPECT_NEAR(KConst(3.0, law, 1.0), 0.0, 1e-15 * volume);
    EXPECT_EQ(KConst(std::nextafter(3.0, 4.0), law, 1.0), 0.0);
    EXPECT_EQ(KConst(10.0, law, 1.0), 0.0);
    EXPECT_EQ(KConst(0.5, Law(0, 0, 0.0, 0), 1.0), 0.0);
}

// Gamma shapes whose Gamma(k + 3), or a^3 Gamma(k + 3), exceeds the double
// range: a narrow size distribution still gives the right finite covariogram.
TEST_F(GrainCovariograms, GammaLawOfLargeShape) {
    struct Case {
        double a, k;
        double r[3];
    };
    const Case cases[] = {
        {0.01, 400.0, {1.0, 4.0, 8.2}},   // mean radius 4, deviation 0.2
        {6.0, 168.0, {200.0, 1000.0, 2100.0}},
    };
    for (const Case& c : cases) {
        const LawRecord law = Law(c.a, c.k, 0, 0);
        const double volume = kFourPiOverThree * c.a * c.a * c.a * c.k * (c.k + 1.0) * (c.k + 2.0);
        const double k0 = KGamma(0.0, law, 1.0);
        EXPECT_TRUE(std::isfinite(k0));
        EXPECT_NEAR(k0, volume, 1e-9 * volume) << c.k;
        const RadiusLaw reference = GammaLaw(c.a, c.k);
        for (const double r : c.r)
            EXPECT_NEAR(KGamma(r, law, 1.0), MeanBallOverlap(reference, r), 1e-9 * volume) << c.k << " " << r;
    }
}

// Spheres take the closed form only while |nu - 1| < 1e-10; every other
// aspect ratio runs a polar-angle quadrature, which quiets the error handler.
TEST_F(GrainCovariograms, SphereTest) {
    const LawRecord law = Law(2.0, 0, 0, 0);
    const double sphere = KExp(1.0, law, 1.0);
    EXPECT_EQ(KExp(1.0, law, 1.0 + 5e-11), sphere);
    EXPECT_EQ(KExp(1.0, law, 1.0 - 5e-11), sphere);
    EXPECT_EQ(XGETF(), 2);
    KExp(1.0, law, 1.0 + 1e-10);
    EXPECT_EQ(XGETF(), 0);
    XSETF(2);
    testing::internal::CaptureStdout();
    KExp(1.0, law, std::numeric_limits<double>::quiet_NaN());
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(XGETF(), 0);
}

// Just off the sphere the quadrature agrees with the closed form to the
// quadrature's tolerance plus the change of the aspect ratio.
TEST_F(GrainCovariograms, QuadratureJoinsTheSphereClosedForm) {
    const double nu = 1.0 + 1e-9;
    for (const double r : {0.0, 1.0, 2.5}) {
        for (const SizeLaw& l : kLaws) {
            const double sphere = l.k(r, l.law, 1.0);
            EXPECT_NEAR(l.k(r, l.law, nu), sphere, std::max(5e-9, 2.0 * l.relative) * sphere)
                << l.name << " " << r;
        }
        const LawRecord law = Law(0, 0, 1.5, 0);
        const double sphere = KConst(r, law, 1.0);
        EXPECT_NEAR(KConst(r, law, nu), sphere, 5e-9 * sphere) << r;
    }
    EXPECT_NEAR(KExp(1.0, Law(2.0, 0, 0, 0), nu), 72.0 * kPi * std::exp(-0.25), 5e-9 * 72.0 * kPi);
}

// The same grains written in another unit of length u: K(x u)/u^3 is K(x),
// spheres and spheroids alike, also at distances far below the radius and
// for units as small as 1e-10 (where a smallest distance of fixed length
// would stand for a good part of the grain).
TEST_F(GrainCovariograms, SameGrainsInAnotherUnitOfLength) {
    struct Case {
        const char* name;
        KFunctionPtr k;
        LawRecord (*law)(double u);
    };
    const Case cases[] = {
        {"constant", &KConst, [](double u) { return Law(0, 0, 1.0 * u, 0); }},
        {"exp", &KExp, [](double u) { return Law(0.5 * u, 0, 0, 0); }},
        {"gamma", &KGamma, [](double u) { return Law(0.2 * u, 2.5, 0, 0); }},
        {"lognormal", &KLogNormal, [](double u) { return Law(0, 0, std::log(0.6 * u), 0.6); }},
    };
    for (const Case& c : cases) {
        for (const double nu : {1.0, 0.3, 3.0}) {
            for (const double x : {0.0, 0.01, 0.3, 0.9, 1.7}) {
                const double expected = c.k(x, c.law(1.0), nu);
                for (const double u : {1e-10, 1e-8, 1e-4, 1e6}) {
                    const double k = c.k(x * u, c.law(u), nu) / (u * u * u);
                    EXPECT_NEAR(k, expected, 1e-9 * std::fabs(expected))
                        << c.name << " nu " << nu << " x " << x << " unit " << u;
                }
            }
        }
    }
}

}  // namespace
}  // namespace boolsaxs
