#include "model/radial_kernel_table.h"

#include "model/spheroid_covariograms.h"
#include "slatec/slatec.h"
#include "support/law_slots.h"

#include <gsl/gsl_sf_gamma.h>
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace boolsaxs {
namespace {

using Sample = RadialKernelTable::Sample;
using testing_support::Law;

// The kernel of the gamma law (scale 1, shape k) from the regularised upper
// function and its recurrence, Gamma(s+1, x) = s Gamma(s, x) + x^s e^-x, in
// the form (Q(k, x) P(x) + x^k e^-x / Gamma(k) S(x)) with the cubic and the
// quadratic that the recurrence gives.
Sample GammaKernel(double k, double x) {
    const double q = gsl_sf_gamma_inc_Q(k, x);
    const double t = x > 0.0 ? std::exp(k * std::log(x) - x - gsl_sf_lngamma(k)) : 0.0;
    const double p3 = k * (k + 1.0) * (k + 2.0);
    const double p2 = k * (k + 1.0);
    const double m3 = p3 * q + ((k + 1.0) * (k + 2.0) + (k + 2.0) * x + x * x) * t;
    const double m2 = p2 * q + (k + 1.0 + x) * t;
    const double m0 = q;
    return {(m3 - 1.5 * x * m2) + 0.5 * x * x * x * m0, (m3 + 1.5 * x * m2) + 0.5 * x * x * x * m0};
}

// The kernel of the log-normal law: E[R^n; R >= h] = e^(n mu + n^2 s^2/2) erfc(z_n)/2.
Sample LogNormalKernel(double mu, double sigma, double h) {
    double m[4] = {};
    for (const int n : {0, 2, 3}) {
        const double z = (std::log(h) - mu - n * sigma * sigma) / (sigma * std::sqrt(2.0));
        m[n] = std::exp(n * mu + 0.5 * n * n * sigma * sigma) * 0.5 * std::erfc(z);
    }
    return {(m[3] - 1.5 * h * m[2]) + 0.5 * h * h * h * m[0], (m[3] + 1.5 * h * m[2]) + 0.5 * h * h * h * m[0]};
}

// The table against the function it was built from, at points spread over
// every octave of its range and below and beyond it: within its error bound,
// 1e-13 of the sum S of the terms that form G (S is G itself where nothing
// cancels; where the terms cancel, G's samples are known only to a few eps S)
// and 1e-31 of G(0) in the far tail.
// Near `step` the samples themselves have a step (where the special function
// changes its method), of about 1e-11 of G, that no smooth piece follows:
// the pieces about it keep an error of the order of the step.
void ExpectTableWithinBound(const RadialKernelTable::Sampler& g, double second, double third,
                            const std::string& name, double step = -1.0) {
    const auto table = RadialKernelTable::Build(g, second, third);
    ASSERT_NE(table, nullptr) << name;
    std::mt19937_64 random(12345);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double low = std::log(table->Low()) - 3.0;
    const double high = std::log(table->High()) + 3.0;
    int checked = 0;
    for (int i = 0; i < 20000; ++i) {
        const double h = std::exp(low + (high - low) * unit(random));
        const Sample s = g(h);
        const double tabulated = (*table)(h);
        double bound = 1e-13 * std::max(std::fabs(s.value), s.terms) + 1e-31 * third;
        if (std::fabs(h - step) < 1.0) bound += 3e-11 * std::fabs(s.value);
        ASSERT_NEAR(tabulated, s.value, bound) << name << " h " << h;
        ++checked;
    }
    EXPECT_EQ((*table)(0.0), third) << name;
    EXPECT_GT(checked, 0);
}

TEST(RadialKernelTable, GammaKernelOverTheShapeRange) {
    for (const double k : {0.05, 0.3, 1.0, 3.5, 30.0, 170.0, 1000.0, 1e6}) {
        const double second = k * (k + 1.0);
        // GSL's Q(k, x) goes from its series to its continued fraction at
        // x = 5 for shapes below 0.2, with a step of about 1e-11 of Q.
        ExpectTableWithinBound([k](double h) { return GammaKernel(k, h); }, second, second * (k + 2.0),
                               "gamma " + std::to_string(k), k < 0.2 ? 5.0 : -1.0);
    }
}

TEST(RadialKernelTable, LogNormalKernelOverTheDeviationRange) {
    for (const double sigma : {0.01, 0.1, 0.5, 1.0, 2.0, 3.0}) {
        const double mu = 0.7;
        ExpectTableWithinBound([=](double h) { return LogNormalKernel(mu, sigma, h); },
                               std::exp(2.0 * mu + 2.0 * sigma * sigma), std::exp(3.0 * mu + 4.5 * sigma * sigma),
                               "lognormal " + std::to_string(sigma));
    }
}

// A closed form with a step of 1e-13 in it, as where a special function
// changes its method: the pieces about the step stop halving and keep the
// step's size of error; elsewhere the bound holds.
TEST(RadialKernelTable, StepInTheSamplesEndsTheHalving) {
    const auto g = [](double h) {
        const double value = std::exp(-h) * (3.0 * h + 6.0) * (h > 5.0 ? 1.0 + 1e-13 : 1.0);
        return Sample{value, value};
    };
    const auto table = RadialKernelTable::Build(g, 2.0, 6.0);
    ASSERT_NE(table, nullptr);
    EXPECT_LT(table->PieceCount(), 500);  // halving down to the limit gives thousands
    for (double h = 0.01; h < 60.0; h *= 1.01) {
        const double exact = g(h).value;
        const double bound = std::fabs(h - 5.0) < 1.0 ? 2e-12 * exact : 1e-13 * exact + 1e-31 * 6.0;
        EXPECT_NEAR((*table)(h), exact, bound) << h;
    }
}

TEST(RadialKernelTable, NoTableFromValuesThatAreNotNumbers) {
    const auto nan = [](double) { return Sample{std::nan(""), 1.0}; };
    EXPECT_EQ(RadialKernelTable::Build(nan, 1.0, 1.0), nullptr);
    const auto finite = [](double h) { return Sample{std::exp(-h), std::exp(-h)}; };
    EXPECT_EQ(RadialKernelTable::Build(finite, 1.0, HUGE_VAL), nullptr);
}

// Kdistrib_e reads the Gamma and Log-Normal kernels from their tables; over
// aspect ratios 0.01 to 100, Gamma shapes 0.05 to 1e6 and Log-Normal
// deviations up to 3 it agrees with the quadrature of the integrand formed
// from the tail moments at every angle, at every distance that the tail
// bound does not skip: to 1e-10 of K(r), or 1e-12 of K(0) where K(r) is
// that small.
TEST(RadialKernelTable, CovariogramsAgreeWithTheMomentIntegrand) {
    struct Case {
        const char* key;
        LawRecord law;
        double mean;
    };
    std::vector<Case> cases;
    for (const double k : {0.05, 0.3, 1.0, 3.5, 30.0, 170.0, 1000.0, 1e6}) {
        cases.push_back({"gamma", Law(2.0 / k, k, 0.0, 0.0), 2.0});
    }
    for (const double sigma : {0.01, 0.1, 0.5, 1.0, 2.0, 3.0}) {
        cases.push_back({"lognormale", Law(0.0, 0.0, 0.3, sigma), std::exp(0.3 + 0.5 * sigma * sigma)});
    }
    testing::internal::CaptureStdout();
    int compared = 0;
    for (const Case& c : cases) {
        for (const double nu : {0.01, 0.1, 0.5, 0.9, 1.2, 3.0, 10.0, 100.0}) {
            const double k0 = Kdistrib_e_FromMoments(0.0, c.law, nu, c.key);
            for (double r = 1e-3 * c.mean; PolarTailBound(r, c.law, nu, c.key) >= kNegligibleTail; r *= 1.3) {
                const double expected = Kdistrib_e_FromMoments(r, c.law, nu, c.key);
                const double tabulated = Kdistrib_e(r, c.law, nu, c.key);
                EXPECT_NEAR(tabulated, expected, std::max(1e-10 * std::fabs(expected), 1e-12 * k0))
                    << c.key << " " << c.law(2) + c.law(4) << " nu " << nu << " r " << r;
                ++compared;
            }
        }
    }
    testing::internal::GetCapturedStdout();
    EXPECT_GT(compared, 3000);
}

}  // namespace
}  // namespace boolsaxs
