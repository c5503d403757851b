// Whether the sampling grid of the intensity resolves the covariance: the
// first intensity point is a central difference over two q steps of
// pi/(M L), the samples reach only about M L, and their step 2L/(2^mFFT - 1)
// must be fine beside the smallest grains. The limits are judged from the
// covariance samples themselves (and, past the sampled range, from the
// covariance where it can be evaluated), and a grid that falls short is
// reported on standard error; standard output and the results do not change.
#pragma once

#include <functional>
#include <string>

namespace boolsaxs {

struct RandomSetModel;

// Largest predicted error of the first intensity point that passes silently,
// and the share of |C(0)| that the covariance may keep at the end of the
// sampled range.
constexpr double kTolerableFirstPointError = 0.01;
constexpr double kTolerableCutCovariance = 1e-3;

// The covariance samples as ComputeIntensity lays them out before the
// transform: C(j step) for j = 0 .. count-1, in a transform of length
// 2 count that takes sample j to stand at (j + 1/2) times 2ML/N.
struct CovarianceSamples {
    const double* values = nullptr;  // count samples, C(0) first
    long long count = 0;
    double step = 0.0;               // distance between samples, 2L/(2^mFFT - 1)
    double supportEnd = 0.0;         // distance beyond which C is 0, when known; else 0
    // C at any distance, when it can be evaluated: the assessment then
    // looks past the sampled range for the raise after which the grid passes.
    std::function<double(double)> covariance;
};

struct GridResolution {
    // False when the samples say nothing (C(0) zero or not finite, or a
    // sample not finite): nothing else is then set.
    bool judged = false;
    // Relative error of the first intensity point that the central
    // difference in q causes: its leading term
    // -(pi/(M L))^2 <r^4> / (6 <r^2>), <r^n> the moments of C over the
    // sampled range, and the error summed over all orders (computed only when
    // the leading term exceeds the tolerance, else equal to it). Not a number
    // when <r^2> is not positive.
    double leadingError = 0.0;
    double firstPointError = 0.0;
    // The last sampled distance and |C| there over |C(0)|.
    double lastDistance = 0.0;
    double cutRatio = 0.0;
    bool cut = false;
    // Smallest increase of nFFT - mFFT (each step doubles M) after which the
    // grid passes both tests. With the covariance known past the sampled
    // range, the raise is found by judging each larger grid (`raiseExact`);
    // otherwise it is a lower bound: the leading error term divided by 4 per
    // step and, when the covariance is cut and its end is known, the sampled
    // range taken past that end; at least 1 when cut.
    int raise = 0;
    bool raiseExact = false;
    // The covariance was known past the sampled range, yet no raise up to
    // kLargestPredictedRaise passes (a covariance that decays too slowly).
    bool beyondReach = false;
};

constexpr int kLargestPredictedRaise = 16;

// The sampling step beside the smallest grains: the relative error of I(q)
// at q = 1/R, R the smallest mean semi-axis of the grains in use, estimated
// by comparing the intensity there with the one the same covariance gives at
// twice the step (the error is of first order in the step), and the raise of
// mFFT (with nFFT, so that M stays) that brings it within tolerance.
constexpr double kTolerableStepError = 0.01;

struct StepResolution {
    bool judged = false;
    double radius = 0.0;  // the smallest mean semi-axis in use
    double q = 0.0;       // the grid point nearest 1/radius
    double step = 0.0;
    double error = 0.0;
    bool converged = true;  // false when the error is not yet of first order in the step
    int raise = 0;
};

// Judges the samples C(j step), j = 0 .. count-1, of a run with the given N
// and M, at the intensity point nearest q = 1/radius.
StepResolution AssessSamplingStep(const CovarianceSamples& samples, long long N, long long M,
                                  double normLength, double radius);

std::string SamplingStepWarning(const StepResolution& resolution);

GridResolution AssessGridResolution(const CovarianceSamples& samples);

// The warning line for an assessment, empty when the grid is fine.
std::string GridResolutionWarning(const GridResolution& resolution);

// Judges the samples in the spectrum buffer of a model (after sampling,
// before the transform) and writes the warning on standard error when the
// grid is too short. Never ends the run.
void WarnWhenGridTooShort(const RandomSetModel& model);

}  // namespace boolsaxs
