#include "model/grid_resolution.h"

#include "model/intensity.h"
#include "model/model_functions.h"
#include "model/random_set_model.h"
#include "support/hand_filled_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <regex>
#include <string>
#include <vector>

namespace boolsaxs {
namespace {

const double kPi = std::acos(-1.0);
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Covariogram of a ball of radius 1 and its volume.
const double kBallVolume = 4.0 * kPi / 3.0;
double BallCovariogram(double r) {
    if (r >= 2.0) return 0.0;
    return kBallVolume * (1.0 - 0.75 * r + r * r * r / 16.0);
}

double BallCovariance(KFunctionPtr, const RandomSetModel&, const double& r) { return BallCovariogram(r); }

// Samples of f at j step, j = 0 .. count-1.
std::vector<double> Sampled(const std::function<double(double)>& f, long long count, double step) {
    std::vector<double> values(static_cast<std::size_t>(count));
    for (long long j = 0; j < count; ++j)
        values[static_cast<std::size_t>(j)] = f(static_cast<double>(j) * step);
    return values;
}

GridResolution Assess(const std::vector<double>& values, double step, double supportEnd = 0.0) {
    CovarianceSamples samples;
    samples.values = values.data();
    samples.count = static_cast<long long>(values.size());
    samples.step = step;
    samples.supportEnd = supportEnd;
    return AssessGridResolution(samples);
}

// Isolated spheres of radius 1 (normalisation length 1): the program's first
// intensity point against the closed form V^2 Phi(q_1)^2,
// Phi(x) = 3 (sin x - x cos x) / x^3, q_1 = pi/M, and the predicted error of
// that point against the error the program makes.
//
// For the ball covariogram int r^4 K / int r^2 K = 0.4 / (1/3) = 1.2, so the
// leading term is -(pi/M)^2 1.2 / 6 = -0.2 (pi/M)^2. Besides the central
// difference the program errs by the stretch of q (3 eps, eps = 2^-mFFT) and
// the half-step shift of the samples (2.4 eps), both of the same sign: with
// mFFT = 13 the predicted error must match the actual one within 8 eps = 1e-3.
// The leading term alone holds while it is small: the next term of the
// series is below its square.
TEST(GridResolution, PredictedErrorOfTheFirstPointMatchesTheProgramOnIsolatedSpheres) {
    const CovFunctionPtr saved = CovFunction;
    CovFunction = &BallCovariance;
    const int mFFT = 13;
    const double eps = 1.0 / (1 << mFFT);
    for (int log2M : {2, 3, 4, 5}) {
        const int M = 1 << log2M;
        const int nFFT = mFFT + log2M;
        const long long count = (1LL << nFFT) / 2;
        const double step = 2.0 / ((1 << mFFT) - 1);
        const GridResolution predicted = Assess(Sampled(&BallCovariogram, count, step), step, 2.0);

        RandomSetModel model;
        AllocateHandFilledModel(model, 1, 1 << nFFT, M);
        model.NormLength = 1.0;
        model.SetOperation = 1;
        model.theta(1) = 0.0;  // isolated grains: I(q) itself
        model.Vv(1) = model.Vv(2) = 0.0;
        model.Variance = kBallVolume;
        ComputeIntensity(model);
        const double q1 = kPi / M;
        const double phi = 3.0 * (std::sin(q1) - q1 * std::cos(q1)) / (q1 * q1 * q1);
        const double actual = model.SpectrumBuffer(count + 1) / (kBallVolume * kBallVolume * phi * phi) - 1.0;

        SCOPED_TRACE("M = " + std::to_string(M));
        ASSERT_TRUE(predicted.judged);
        EXPECT_FALSE(predicted.cut);
        const double leading = -0.2 * (kPi / M) * (kPi / M);
        EXPECT_NEAR(predicted.leadingError, leading, 8.0 * eps * std::fabs(leading));
        EXPECT_NEAR(predicted.firstPointError, actual, 8.0 * eps);
        if (std::fabs(leading) < 0.02) {
            EXPECT_NEAR(predicted.leadingError, actual, 8.0 * eps + leading * leading);
        }
        // The raise that brings -0.2 (pi/M)^2 4^-raise below 1 %.
        int raise = 0;
        while (0.2 * std::pow(kPi / (M << raise), 2) > 0.01) ++raise;
        EXPECT_EQ(predicted.raise, raise);
        // M = 4 and 8 err by 12 % and 3 %; M = 16 and 32 by 0.8 % and 0.2 %.
        EXPECT_EQ(GridResolutionWarning(predicted).empty(), M >= 16) << GridResolutionWarning(predicted);
    }
    CovFunction = saved;
}

// What the warning says: the size and sense of the expected error and the
// raise of nFFT - mFFT; for a cut covariance where it is cut, and a raise
// that reaches the end of the covariance when that end is known.
TEST(GridResolution, WarningGivesTheErrorAndTheRaise) {
    const long long count = 1 << 12;
    // A ball sampled over twice its diameter, so that M L = 4 and the q step
    // is pi/4. From I = -(4 pi / q) F', the central difference
    // -(4 pi / q) (F(2q) - F(0)) / (2q) is (1 / (2 q^2)) int_0^2q s I(s) ds:
    // with I = V^2 Phi^2 that is the closed form of the first point's error.
    {
        const double step = 4.0 / count;
        const GridResolution r = Assess(Sampled(&BallCovariogram, count, step), step, 2.0);
        const double q = kPi / 4.0;
        auto phi2 = [](double x) {
            const double phi = 3.0 * (std::sin(x) - x * std::cos(x)) / (x * x * x);
            return phi * phi;
        };
        const int nodes = 10000;
        double integral = 0.0;
        for (int i = 0; i < nodes; ++i) {
            const double x = (i + 0.5) * 2.0 * q / nodes;
            integral += x * phi2(x) * 2.0 * q / nodes;
        }
        const double error = integral / (2.0 * q * q) / phi2(q) - 1.0;

        const std::string line = GridResolutionWarning(r);
        EXPECT_EQ(line.find('\n'), std::string::npos);
        std::smatch m;
        const std::regex layout("warning: .*; the first intensity point is expected to be about "
                                 "([0-9.]+) % low; raise nFFT - mFFT by ([0-9]+) .*");
        ASSERT_TRUE(std::regex_match(line, m, layout)) << line;
        // Whole per cents from 10 % on.
        EXPECT_NEAR(std::stod(m[1]), -100.0 * error, 0.5 + 1e-3 * 100.0) << line;
        // 0.2 (pi/4)^2 = 12 %: 4^2 brings it to 0.8 %.
        EXPECT_EQ(m[2], "2");
    }
    // The same ball sampled up to r = 0.1: cut at 0.1, where C is 0.93 C(0);
    // 0.1 2^5 = 3.2 is the first doubled range past the diameter 2. Without
    // the end known the raise is the error's alone, given as a lower bound.
    {
        const double step = 0.1 / static_cast<double>(count - 1);
        const std::vector<double> values = Sampled(&BallCovariogram, count, step);
        const GridResolution known = Assess(values, step, 2.0);
        EXPECT_TRUE(known.cut);
        EXPECT_NEAR(known.lastDistance, 0.1, 1e-12);
        EXPECT_NEAR(known.cutRatio, BallCovariogram(0.1) / kBallVolume, 1e-12);
        EXPECT_EQ(known.raise, 5);
        const std::string line = GridResolutionWarning(known);
        EXPECT_NE(line.find("r <= 0.1 cuts the covariance"), std::string::npos) << line;
        EXPECT_NE(line.find("raise nFFT - mFFT by at least 5"), std::string::npos) << line;

        const GridResolution unknown = Assess(values, step);
        EXPECT_TRUE(unknown.cut);
        EXPECT_GE(unknown.raise, 1);
        EXPECT_LT(unknown.raise, 5);
        EXPECT_NE(GridResolutionWarning(unknown).find("by at least"), std::string::npos);
    }
    // Cut or not by what is left at the end of the sampled range: an
    // exponential fallen to 0.9e-3 or 1.1e-3 of C(0).
    for (const double left : {0.9e-3, 1.1e-3}) {
        const double rate = -std::log(left) / static_cast<double>(count - 1);
        auto exponential = [rate](double x) { return std::exp(-rate * x); };
        const GridResolution r = Assess(Sampled(exponential, count, 1.0), 1.0);
        EXPECT_EQ(r.cut, left > 1e-3) << left;
    }
}

// Degenerate covariances give no warning rather than a false or garbled one:
// C(0) of 0 (a zero variance), samples that are not numbers or infinite, and
// moments <r^2> that are not positive (no error can be predicted, and the
// covariance has ended).
TEST(GridResolution, DegenerateCovariancesGiveNoWarning) {
    struct Case {
        const char* name;
        std::vector<double> values;
        bool judged;
    };
    std::vector<double> tail(64, 0.0);
    auto with = [&](std::vector<double> head) {
        std::vector<double> v = tail;
        for (std::size_t i = 0; i < head.size(); ++i) v[i] = head[i];
        return v;
    };
    const std::vector<Case> cases = {
        {"zero everywhere", with({}), false},
        {"zero at the origin", with({0.0, 1.0, 0.5}), false},
        {"not a number at the origin", with({kNaN, 1.0}), false},
        {"not a number inside", with({1.0, 0.5, kNaN}), false},
        {"infinite inside", with({1.0, kInf}), false},
        {"negative second moment", with({1.0, -0.5, -0.5}), true},
        {"negative variance", with({-1.0, -0.5}), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GridResolution r = Assess(c.values, 0.5);
        EXPECT_EQ(r.judged, c.judged);
        EXPECT_EQ(GridResolutionWarning(r), "");
    }
    // No samples to judge.
    EXPECT_FALSE(Assess({}, 1.0).judged);
    EXPECT_FALSE(Assess({1.0, 0.5}, 0.0).judged);
}

// The transform mirrors the samples about -1/2 (x_(N-1-j) = x_j), so sample j
// lies j + 1/2 from the centre: a covariance of one sample at j has the
// leading error -(2 pi/N)^2 (j + 1/2)^2 / 6. A range that doubled `raise`
// times reaches the end of the covariance exactly is long enough: there C is
// 0 (moments of no sign here, so that the range alone decides the raise).
TEST(GridResolution, SamplesSitHalfAStepFromTheMirrorAndARangeThatReachesTheEndSuffices) {
    for (const int j : {0, 1, 3}) {
        std::vector<double> values(8, 0.0);
        values[static_cast<std::size_t>(j)] = 1.0;
        if (j > 0) values[0] = 1e-300;  // C(0) must not be 0
        const double theta = 2.0 * kPi / 16.0;
        const double u = j + 0.5;
        const GridResolution r = Assess(values, 1.0);
        EXPECT_NEAR(r.leadingError, -theta * theta * u * u / 6.0, 1e-14) << j;
    }
    std::vector<double> values(4097, 0.0);
    values[0] = 1.0;
    values.back() = -0.002;  // cut, and <r^2> not positive
    for (const double end : {32768.0, 32769.0, 32767.0}) {
        const GridResolution r = Assess(values, 1.0, end);
        EXPECT_TRUE(r.cut);
        EXPECT_EQ(r.lastDistance, 4096.0);
        EXPECT_EQ(r.raise, end > 32768.0 ? 4 : 3) << end;
    }
}

// The step check sums over the samples; those past the end of a covariance
// with a bounded support are 0 and may be left out, the others may not: the
// same samples with the zeros replaced by values too small to count give the
// same judgement.
TEST(GridResolution, SamplingStepJudgementReadsEverySampleThatIsNotZero) {
    const long long N = 1 << 14;
    const long long M = 1 << 6;  // 2^mFFT = 256 samples per span of 2L
    const double normLength = 1.0;
    const double step = 2.0 * normLength / static_cast<double>(N / M - 1);
    std::vector<double> values = Sampled(BallCovariogram, N / 2, step);
    CovarianceSamples samples;
    samples.values = values.data();
    samples.count = N / 2;
    samples.step = step;
    const StepResolution withZeros = AssessSamplingStep(samples, N, M, normLength, 0.15);
    for (double& v : values) {
        if (v == 0.0) v = 1e-300;
    }
    const StepResolution withoutZeros = AssessSamplingStep(samples, N, M, normLength, 0.15);
    ASSERT_TRUE(withZeros.judged);
    ASSERT_TRUE(withoutZeros.judged);
    EXPECT_GT(std::fabs(withZeros.error), 1e-4);
    EXPECT_NEAR(withZeros.error, withoutZeros.error, 1e-12 * std::fabs(withoutZeros.error));
    EXPECT_EQ(withZeros.raise, withoutZeros.raise);
}

}  // namespace
}  // namespace boolsaxs
