#include "model/intensity.h"

#include "model/model_functions.h"
#include "model/random_set_model.h"
#include "support/failed_run.h"
#include "support/hand_filled_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace boolsaxs {
namespace {

const double kPi = std::acos(-1.0);
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// The covariance under test and the distances it was asked for, in order.
double (*covariance_of_r)(double r) = nullptr;
std::vector<double> requested_distances;

double RecordingCovariance(KFunctionPtr, const RandomSetModel&, const double& r) {
    requested_distances.push_back(r);
    return covariance_of_r(r);
}

// Covariogram of a ball of radius 1: the volume of its intersection with a
// copy of itself shifted by r.
double BallCovariogram(double r) {
    const double volume = 4.0 * kPi / 3.0;
    if (r >= 2.0) return 0.0;
    return volume * (1.0 - 0.75 * r + r * r * r / 16.0);
}

class ComputeIntensityTest : public testing::Test {
protected:
    void SetUp() override {
        saved_cov_ = CovFunction;
        CovFunction = &RecordingCovariance;
        requested_distances.clear();
    }
    void TearDown() override { CovFunction = saved_cov_; }

    // One scale, nFFT and mFFT as the exponents of N and N/M; the set
    // operation, theta(1), the total volume fraction and the variance as given.
    void Fill(int nFFT, int mFFT, double L, int set_operation, double theta1, double pT,
              double variance) {
        AllocateHandFilledModel(model_, 1, 1 << nFFT, 1 << (nFFT - mFFT));
        model_.NormLength = L;
        model_.SetOperation = set_operation;
        model_.theta(1) = theta1;
        model_.Vv(1) = model_.Vv(2) = pT;
        model_.Qv(1) = model_.Qv(2) = 1.0 - pT;
        model_.Variance = variance;
    }

    RandomSetModel model_;

private:
    CovFunctionPtr saved_cov_ = nullptr;
};

// nFFT 4, mFFT 1: P = 1, so the samples lie at 0, 2L, ..., 14L and h = 0.002 L;
// the last requests are C(0) and C(h), and C(0) once more when the total
// volume fraction compares equal to 0. Between them the judgement of the grid
// may look at the covariance past the samples (this one is cut there).
TEST_F(ComputeIntensityTest, AsksForTheGridDistancesThenTheSurfaceStep) {
    struct Case {
        double pT;
        bool divides_by_c0;
    };
    covariance_of_r = [](double r) { return 5.0 - r; };
    for (const Case& c : {Case{0.3, false}, Case{0.0, true}, Case{-0.0, true}, Case{kNaN, false}}) {
        model_ = RandomSetModel{};
        Fill(4, 1, 1.5, 2, 0.1, c.pT, 0.25);
        requested_distances.clear();
        ComputeIntensity(model_);

        std::vector<double> grid;
        for (int j = 0; j < 8; ++j) grid.push_back(j * 3.0);
        std::vector<double> surface = {0.0, 0.003};
        if (c.divides_by_c0) surface.push_back(0.0);
        ASSERT_GE(requested_distances.size(), grid.size() + surface.size()) << "pT " << c.pT;
        for (std::size_t i = 0; i < grid.size(); ++i)
            EXPECT_DOUBLE_EQ(requested_distances[i], grid[i]) << "call " << i;
        const std::size_t last = requested_distances.size() - surface.size();
        for (std::size_t i = 0; i < surface.size(); ++i)
            EXPECT_DOUBLE_EQ(requested_distances[last + i], surface[i]) << "call " << last + i;
        for (std::size_t i = grid.size(); i < last; ++i)
            EXPECT_GT(requested_distances[i], grid.back()) << "call " << i;
        // C falls by h over the step h: 4 (C(0) - C(h)) / h = 4, over C(0) = 5.
        EXPECT_NEAR(model_.Sv, c.divides_by_c0 ? 0.8 : 4.0, 1e-9) << "pT " << c.pT;
    }
}

// The spectrum against a second computation: the mirrored samples
// x_(N-1-j) = x_j transformed by the defining sum in long double, then
// I(q_k) = -lambda (Re X_(k+1) - Re X_(k-1)) / k with lambda = (2ML)^3 / (4 pi).
TEST_F(ComputeIntensityTest, SpectrumMatchesTheMirroredSamplesTransformedDirectly) {
    covariance_of_r = [](double r) { return std::exp(-r / 3.0) * (1.0 + 0.5 * std::cos(r)); };
    const double L = 0.8;
    const double variance = 2.5;
    Fill(4, 1, L, 2, 0.1, 0.3, variance);
    ComputeIntensity(model_);

    const int n = 16;
    const int e = 8;
    std::vector<long double> x(n);
    for (int j = 0; j < e; ++j) x[j] = x[n - 1 - j] = covariance_of_r(j * 2.0 * L);
    const long double pi = std::acos(-1.0L);
    std::vector<long double> re(e);
    for (int m = 0; m < e; ++m) {
        for (int j = 0; j < n; ++j) re[m] += x[j] * std::cos(2 * pi * j * m / n);
        re[m] /= n;
    }
    const long double lambda = std::pow(2.0L * 8 * L, 3) / (4 * pi);
    for (int k = 1; k <= e - 1; ++k)
        EXPECT_NEAR(model_.SpectrumBuffer(k), kPi * k / 8, 1e-15 * k) << "q slot " << k;
    for (int k = 1; k <= e - 2; ++k) {
        const long double intensity = -lambda * (re[k + 1] - re[k - 1]) / k;
        EXPECT_NEAR(model_.SpectrumBuffer(e + k), static_cast<double>(intensity / variance),
                    1e-12 * static_cast<double>(lambda))
            << "intensity slot " << k;
    }
}

// A constant covariance c has Re X_0 = c and every other transform value 0:
// slot 1 is lambda c and the others vanish up to rounding. The slot is divided
// by the variance unless the set operation is 1 and theta(1) equals 0.
TEST_F(ComputeIntensityTest, ConstantCovarianceAndTheIsolatedGrainLayoutRule) {
    struct Case {
        int set_operation;
        double theta1;
        bool divided;
    };
    covariance_of_r = [](double) { return 0.7; };
    const double L = 2.0;
    const double variance = 0.25;
    const int M = 16;
    const double lambda = std::pow(2.0 * M * L, 3) / (4 * kPi);
    for (const Case& c : {Case{1, 0.0, false}, Case{1, -0.0, false}, Case{1, kNaN, true},
                          Case{1, 0.5, true}, Case{2, 0.0, true}, Case{6, 0.0, true}}) {
        model_ = RandomSetModel{};
        Fill(10, 6, L, c.set_operation, c.theta1, 0.3, variance);
        ComputeIntensity(model_);
        const double divisor = c.divided ? variance : 1.0;
        const int e = 512;
        EXPECT_NEAR(model_.SpectrumBuffer(e + 1), lambda * 0.7 / divisor, 1e-12 * lambda)
            << "operation " << c.set_operation << " theta " << c.theta1;
        double largest_rest = 0.0;
        for (int k = 2; k <= e - 2; ++k)
            largest_rest = std::max(largest_rest, std::fabs(model_.SpectrumBuffer(e + k)));
        EXPECT_LT(largest_rest, 1e-12 * lambda);
        EXPECT_NEAR(model_.SpectrumBuffer(e - 1), kPi * (e - 1) / M, 1e-13);
    }
}

// A covariance that is 0 everywhere with a total volume fraction of 0 (theta 0
// under a law other than "Constant"): all intensities 0 and Sv = 0/0.
TEST_F(ComputeIntensityTest, ZeroCovarianceWithZeroVolumeFraction) {
    covariance_of_r = [](double) { return 0.0; };
    Fill(6, 2, 1.0, 1, 0.0, 0.0, 0.0);
    ComputeIntensity(model_);
    EXPECT_TRUE(std::isnan(model_.Sv));
    for (int k = 1; k <= 30; ++k) EXPECT_EQ(model_.SpectrumBuffer(32 + k), 0.0) << k;
}

// Isolated spheres of radius R = 1 (C the ball's covariogram, volume fraction
// 0, normalisation length R): Sv = 4 (K(0) - K(h)) / (h K(0)) = 3/R - h^2/(4R^3)
// exactly for the cubic covariogram, and I(q) = V^2 Phi(qR)^2 with
// Phi(x) = 3 (sin x - x cos x) / x^3, undivided by the variance.
TEST_F(ComputeIntensityTest, IsolatedSpheresGiveTheirSurfaceAndFormFactor) {
    covariance_of_r = &BallCovariogram;
    const int nFFT = 18;
    const int mFFT = 12;
    const double volume = 4.0 * kPi / 3.0;
    Fill(nFFT, mFFT, 1.0, 1, 0.0, 0.0, 123.0);
    ComputeIntensity(model_);

    const double P = (1 << mFFT) - 1;
    const double h = 0.002 / P;
    // K(0) - K(h) ~ 3h/4 K(0) loses about log2(1/h) bits to cancellation:
    // relative error near eps / h ~ 5e-10.
    EXPECT_NEAR(model_.Sv, 3.0 - h * h / 4.0, 1e-8);

    // Sources of error, each relative to V^2: the samples are 2R/(2^mFFT - 1)
    // apart while the q axis assumes 2R/2^mFFT (a stretch of q by 2^-mFFT =
    // 2.4e-4), the sampled sum stands in for the integral with a step of
    // Delta = 2R/P = 4.9e-4 R (the mirror about (N-1)/2 shifts it by half a
    // step), and the central difference over 2 pi/M = 0.098/R adds
    // (pi/M)^2/6 = 4e-4 of the curvature. Their sum stays below 2e-3; over the
    // first three lobes (qR <= 10) the absolute error must stay below that.
    const int M = 1 << (nFFT - mFFT);
    const int e = (1 << nFFT) / 2;
    int compared = 0;
    for (int k = 1; k <= e - 2; ++k) {
        const double qR = kPi * k / M;
        if (qR > 10.0) break;
        const double phi = 3.0 * (std::sin(qR) - qR * std::cos(qR)) / (qR * qR * qR);
        EXPECT_NEAR(model_.SpectrumBuffer(e + k), volume * volume * phi * phi,
                    2e-3 * volume * volume)
            << "qR " << qR;
        ++compared;
    }
    EXPECT_GT(compared, 150);
}

// Grids that cannot be formed end the run with a report instead of sampling
// C at undefined distances.
TEST_F(ComputeIntensityTest, DegenerateGridEndsTheRunWithAReport) {
    struct Case {
        int nFFT, mFFT;
        double L;
    };
    covariance_of_r = [](double) { return 1.0; };
    for (const Case& c : {Case{4, 0, 1.0}, Case{4, 1, 0.0}, Case{4, 1, -2.0}, Case{4, 1, kNaN}}) {
        model_ = RandomSetModel{};
        Fill(c.nFFT, c.mFFT, c.L, 2, 0.1, 0.3, 0.21);
        EXPECT_EXIT(ComputeIntensity(model_), ExitedWithFailure,
                    "cannot compute the intensity")
            << c.nFFT << " " << c.mFFT << " " << c.L;
    }
    model_ = RandomSetModel{};
    Fill(4, 1, 1.0, 2, 0.1, 0.3, 0.21);
    model_.M = 0;
    EXPECT_EXIT(ComputeIntensity(model_), ExitedWithFailure, "sampling grid");
}

}  // namespace
}  // namespace boolsaxs
