// Whether the sampling grid of the intensity resolves the covariance: the
// first intensity point is a central difference over two q steps of
// pi/(M L), and the samples reach only about M L. Both limits are judged from
// the covariance samples themselves, and a grid that is too short is reported
// on standard error; standard output and the results do not change.
#pragma once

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
    // Smallest increase of nFFT - mFFT (each step doubles M and divides the
    // leading error term by 4) that brings that term within tolerance and,
    // when the covariance is cut and its end is known, takes the sampled range
    // past that end; at least 1 when cut.
    int raise = 0;
};

GridResolution AssessGridResolution(const CovarianceSamples& samples);

// The warning line for an assessment, empty when the grid is fine.
std::string GridResolutionWarning(const GridResolution& resolution);

// Judges the samples in the spectrum buffer of a model (after sampling,
// before the transform) and writes the warning on standard error when the
// grid is too short. Never ends the run.
void WarnWhenGridTooShort(const RandomSetModel& model);

}  // namespace boolsaxs
