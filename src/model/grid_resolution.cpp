#include "model/grid_resolution.h"

#include "model/model_functions.h"
#include "model/random_set_model.h"
#include "model/set_operation.h"
#include "model/size_law.h"
#include "system/process.h"
#include "text/console.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace boolsaxs {
namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Each step of nFFT - mFFT doubles M: the q step halves, so the leading
// error term falls by 4, and the sampled range doubles. The count of steps is
// bounded for errors and ranges that no grid can mend.
constexpr int kLargestRaise = 64;

int RaiseForError(double error) {
    if (!std::isfinite(error)) return 0;
    int raise = 0;
    for (double e = std::fabs(error); e > kTolerableFirstPointError && raise < kLargestRaise; e /= 4.0)
        ++raise;
    return raise;
}

int RaiseForRange(double lastDistance, double supportEnd) {
    int raise = 1;
    if (!(supportEnd > 0.0) || !std::isfinite(supportEnd)) return raise;
    while (std::ldexp(lastDistance, raise) < supportEnd && raise < kLargestRaise) ++raise;
    return raise;
}

// The number of scales that enter the combined set, when the model knows
// their law and holds a law record and an aspect ratio for each; 0 otherwise.
int ScalesWithLawRecords(const RandomSetModel& model) {
    if (!model.LawKind) return 0;
    const int scales = ScalesThatEnter(model);
    if (scales < 1 || model.LawRec.size() < static_cast<std::size_t>(scales) ||
        model.nu.size() < static_cast<std::size_t>(scales))
        return 0;
    return scales;
}

// Where a covariance ends when every scale that enters the combined set has a
// largest grain diameter (size_law.h), beyond which its covariogram, and with
// it every centred covariance built on it, is 0. Other laws have no end; 0
// then.
double CovarianceSupportEnd(const RandomSetModel& model) {
    const int scales = ScalesWithLawRecords(model);
    if (scales == 0) return 0.0;
    double end = 0.0;
    for (int i = 1; i <= scales; ++i) {
        const std::optional<double> diameter =
            LargestGrainDiameter(*model.LawKind, model.LawRec(i), model.nu(i));
        if (!diameter || !std::isfinite(*diameter)) return 0.0;
        end = std::max(end, *diameter);
    }
    return end;
}

// The first-point test on a grid raised by `raise` steps: the same samples
// with the phase step divided by 2^raise, and past them the covariance
// evaluated at `extension` (distance, value, weight in samples).
struct ExtensionPoint {
    double distance;
    double value;
    double weight;
};

bool FirstPointPasses(const CovarianceSamples& samples, const std::vector<ExtensionPoint>& extension,
                      double theta) {
    double m2 = 0.0;
    double m4 = 0.0;
    double difference = 0.0;
    double derivative = 0.0;
    auto add = [&](double index, double c, double weight) {
        const double u = (index + 0.5) * theta;
        const double u2 = index + 0.5;
        m2 += weight * c * u2 * u2;
        m4 += weight * c * (u2 * u2) * (u2 * u2);
        const double sine = std::sin(u);
        difference += weight * c * (sine * sine);
        derivative += weight * c * (u * sine);
    };
    for (long long j = 0; j < samples.count; ++j) add(static_cast<double>(j), samples.values[j], 1.0);
    for (const ExtensionPoint& point : extension) add(point.distance / samples.step, point.value, point.weight);
    const double leading = m2 > 0.0 ? (theta * theta) * (m4 / m2) / 6.0 : kNaN;
    if (std::isfinite(leading) && leading <= kTolerableFirstPointError) return true;
    const double error = difference / derivative - 1.0;
    return derivative > 0.0 && std::isfinite(error) && std::fabs(error) <= kTolerableFirstPointError;
}

// Midpoints per doubling of the range at which the covariance is evaluated
// past the samples.
constexpr int kPointsPerDoubling = 256;

// The smallest raise after which both tests pass, judged on the covariance
// past the sampled range; 0 when none up to kLargestPredictedRaise does.

int PredictedRaise(const CovarianceSamples& samples, double theta, double c0) {
    std::vector<ExtensionPoint> extension;
    const double firstEnd = static_cast<double>(samples.count) * samples.step;
    for (int raise = 1; raise <= kLargestPredictedRaise; ++raise) {
        const double from = std::ldexp(firstEnd, raise - 1);
        const double to = std::ldexp(firstEnd, raise);
        const double width = (to - from) / kPointsPerDoubling;
        for (int i = 0; i < kPointsPerDoubling; ++i) {
            const double r = from + (i + 0.5) * width;
            const double c = samples.covariance(r);
            if (!std::isfinite(c)) return 0;
            extension.push_back({r, c, width / samples.step});
        }
        const double last = samples.covariance(to - samples.step);
        if (!std::isfinite(last)) return 0;
        if (std::fabs(last) / std::fabs(c0) > kTolerableCutCovariance) continue;
        if (FirstPointPasses(samples, extension, std::ldexp(theta, -raise))) return raise;
    }
    return 0;
}

std::string Percent(double fraction) {
    const double percent = 100.0 * std::fabs(fraction);
    return percent < 10.0 ? fmt::format("{:.1f} %", percent) : fmt::format("{:.0f} %", percent);
}

// The smallest mean semi-axis of the grains of the scales in use: the mean
// radius of the law times the aspect ratio when below 1; 0 when unknown.
double SmallestMeanSemiAxis(const RandomSetModel& model) {
    const int scales = ScalesWithLawRecords(model);
    if (scales == 0) return 0.0;
    double smallest = 0.0;
    for (int i = 1; i <= scales; ++i) {
        const double mean = MeanRadius(*model.LawKind, model.LawRec(i));
        const double semiAxis = std::fabs(mean) * std::min(1.0, model.nu(i));
        if (!(semiAxis > 0.0) || !std::isfinite(semiAxis)) return 0.0;
        smallest = smallest == 0.0 ? semiAxis : std::min(smallest, semiAxis);
    }
    return smallest;
}

// The intensity at grid point k that the run computes from `count` samples
// values(j) placed at (j + 1/2) of a transform of length 2 count, up to a
// factor common to every transform length: -(Re X_(k+1) - Re X_(k-1)) / k
// with Re X_m = (1/n) cos(pi m / n) 2 sum_j C_j cos(2 pi m (j + 1/2) / n).
// Only the first `nonZero` values can differ from 0: the sums stop there.
template <typename Values>
double GridIntensity(const Values& values, long long count, long long nonZero, long long k) {
    const double n = 2.0 * static_cast<double>(count);
    auto realPart = [&](long long m) {
        const double a = 2.0 * kPi * static_cast<double>(m) / n;
        // cos((j + 1/2) a) by rotation, started afresh every 1024 samples.
        double sum = 0.0;
        const double ca = std::cos(a);
        const double sa = std::sin(a);
        double c = 0.0;
        double s = 0.0;
        const long long end = std::min(count, nonZero);
        for (long long j = 0; j < end; ++j) {
            if ((j & 1023) == 0) {
                c = std::cos((static_cast<double>(j) + 0.5) * a);
                s = std::sin((static_cast<double>(j) + 0.5) * a);
            }
            sum += values(j) * c;
            const double next = c * ca - s * sa;
            s = s * ca + c * sa;
            c = next;
        }
        return std::cos(kPi * static_cast<double>(m) / n) * 2.0 * sum / n;
    };
    return -(realPart(k + 1) - realPart(k - 1)) / static_cast<double>(k);
}

}  // namespace

StepResolution AssessSamplingStep(const CovarianceSamples& samples, long long N, long long M, double normLength,
                                  double radius) {
    StepResolution result;
    const long long count = samples.count;
    const long long perSpan = M > 0 ? N / M : 0;  // 2^mFFT
    if (samples.values == nullptr || count < 8 || perSpan < 4 || !(radius > 0.0) || !(normLength > 0.0))
        return result;
    // q_k = pi k / (M L): the point nearest 1/radius, with both neighbours at
    // the halved length too.
    const double kNearest = std::round(static_cast<double>(M) * normLength / (kPi * radius));
    if (!(kNearest >= 1.0) || kNearest > static_cast<double>(count / 2 - 2)) return result;
    const auto k = static_cast<long long>(kNearest);
    // Past the covariance's end the samples are exactly 0 (a sphere's
    // covariogram, a size law's negligible tail) and add nothing to the sums.
    long long nonZero = count;
    while (nonZero > 0 && samples.values[nonZero - 1] == 0.0) --nonZero;
    const double fine = GridIntensity([&](long long j) { return samples.values[j]; }, count, nonZero, k);
    // The intensity from every `stride`-th sample count: 2^mFFT / stride
    // samples per span of 2L, at j 2L/(2^mFFT / stride - 1), read from the
    // samples by linear interpolation.
    auto coarsened = [&](long long stride) {
        const double ratio = static_cast<double>(perSpan - 1) / static_cast<double>(perSpan / stride - 1);
        return GridIntensity(
            [&](long long j) {
                const double at = static_cast<double>(j) * ratio;
                const auto below = static_cast<long long>(at);
                if (below >= count - 1) return samples.values[count - 1];
                const double w = at - static_cast<double>(below);
                return (1.0 - w) * samples.values[below] + w * samples.values[below + 1];
            },
            // Sample j reads the samples below and above j ratio.
            count / stride, static_cast<long long>(static_cast<double>(nonZero) / ratio) + 1, k);
    };
    // The error is of first order in the step once the step is fine: the
    // change from this step to twice it is then the error itself, and the
    // change from twice to four times is twice that. Where the two changes
    // do not stand in that ratio the step is too coarse for that order, and
    // the larger of the change and half the next one bounds the error.
    const double twice = coarsened(2) / fine - 1.0;
    double error = twice;
    bool converged = true;
    if (perSpan >= 16) {
        const double next = coarsened(4) / fine - 1.0 - twice;
        const double ratio = next / twice;
        converged = ratio >= 1.4 && ratio <= 2.8;
        if (!converged && std::fabs(next) / 2.0 > std::fabs(twice)) error = next / 2.0;
    }
    if (!std::isfinite(error) || fine == 0.0) return result;
    result.judged = true;
    result.radius = radius;
    result.q = kPi * kNearest / (static_cast<double>(M) * normLength);
    result.step = samples.step;
    result.error = error;
    result.converged = converged;
    for (double e = std::fabs(error); e > kTolerableStepError && result.raise < kLargestRaise; e /= 2.0)
        ++result.raise;
    return result;
}

std::string SamplingStepWarning(const StepResolution& r) {
    if (!r.judged || r.raise == 0) return {};
    return fmt::format("warning: the sampling step {:.4g} is coarse for the smallest grains (mean semi-axis "
                       "{:.4g}): I(q) at q = {:.4g} is expected to be off by {}about {}; raise mFFT by {}, and nFFT "
                       "with it (each step halves the sampling step)",
                       r.step, r.radius, r.q, r.converged ? "" : "up to ", Percent(r.error), r.raise);
}

GridResolution AssessGridResolution(const CovarianceSamples& samples) {
    GridResolution result;
    const long long count = samples.count;
    if (samples.values == nullptr || count < 2 || !(samples.step > 0.0) || !std::isfinite(samples.step))
        return result;
    const double c0 = samples.values[0];
    if (!std::isfinite(c0) || c0 == 0.0) return result;

    // Moments of C in units of the transform's sample spacing, at the
    // positions j + 1/2 where the mirrored transform places the samples.
    double m2 = 0.0;
    double m4 = 0.0;
    for (long long j = 0; j < count; ++j) {
        const double c = samples.values[j];
        if (!std::isfinite(c)) return result;
        const double u = static_cast<double>(j) + 0.5;
        const double u2 = u * u;
        m2 += c * u2;
        m4 += c * (u2 * u2);
    }
    result.judged = true;

    // The first point takes F'(q_1) as (F(2 q_1) - F(0)) / (2 q_1), F the
    // cosine transform of C, and q_1 times the spacing is 2 pi / N. For one
    // sample at phase u the difference gives sin^2 u where the derivative
    // gives u sin u, so the point is too low by
    //   1 - sum C sin^2 u / sum C u sin u = u^2/6 + ...,
    // whose leading term is (2 pi / N)^2 <u^4> / (6 <u^2>).
    const double theta = 2.0 * kPi / (2.0 * static_cast<double>(count));
    const double leading = m2 > 0.0 ? -(theta * theta) * (m4 / m2) / 6.0 : kNaN;
    result.leadingError = std::isfinite(leading) ? leading : kNaN;
    result.firstPointError = result.leadingError;
    result.raise = RaiseForError(result.leadingError);
    if (result.raise > 0) {
        // A large error, where the series converges slowly: the error summed
        // whole, in one more pass that only grids in need of a raise take.
        double difference = 0.0;
        double derivative = 0.0;
        for (long long j = 0; j < count; ++j) {
            const double u = (static_cast<double>(j) + 0.5) * theta;
            const double s = std::sin(u);
            difference += samples.values[j] * (s * s);
            derivative += samples.values[j] * (u * s);
        }
        const double error = difference / derivative - 1.0;
        if (derivative > 0.0 && std::isfinite(error)) result.firstPointError = error;
    }

    result.lastDistance = static_cast<double>(count - 1) * samples.step;
    result.cutRatio = std::fabs(samples.values[count - 1]) / std::fabs(c0);
    result.cut = result.cutRatio > kTolerableCutCovariance;

    if (result.cut)
        result.raise = std::max(result.raise, RaiseForRange(result.lastDistance, samples.supportEnd));
    const bool errorLarge =
        std::isfinite(result.firstPointError) && std::fabs(result.firstPointError) > kTolerableFirstPointError;
    if ((result.cut || errorLarge) && samples.covariance) {
        const int predicted = PredictedRaise(samples, theta, c0);
        if (predicted > 0) {
            result.raise = predicted;
            result.raiseExact = true;
        } else {
            result.beyondReach = true;
        }
    }
    return result;
}

std::string GridResolutionWarning(const GridResolution& r) {
    if (!r.judged) return {};
    const bool errorKnown = std::isfinite(r.firstPointError);
    const bool errorLarge = errorKnown && std::fabs(r.firstPointError) > kTolerableFirstPointError;
    if (!errorLarge && !r.cut) return {};
    const char* direction = r.firstPointError < 0.0 ? "low" : "high";
    std::string line = "warning: ";
    const std::string raise =
        r.beyondReach ? fmt::format("no raise of nFFT - mFFT up to {} resolves it (the covariance decays too slowly)",
                                    kLargestPredictedRaise)
                      : fmt::format("raise nFFT - mFFT by {}{}", r.raiseExact || !r.cut ? "" : "at least ", r.raise);
    if (r.cut) {
        // The cut tail's share of the low-q points can have either sign and
        // any size: no estimate of their error holds.
        line += fmt::format("the sampled range r <= {:.4g} cuts the covariance "
                            "(|C| there is {:.2g} of |C(0)|), so the low-q points are unreliable; {}",
                            r.lastDistance, r.cutRatio, raise);
    } else {
        line += fmt::format("the q step pi/(M L) is too coarse for the covariance; the first intensity point "
                            "is expected to be about {} {}; {}",
                            Percent(r.firstPointError), direction, raise);
    }
    if (!r.beyondReach) line += " (each step doubles M)";
    return line;
}

void WarnWhenGridTooShort(const RandomSetModel& model) {
    const long long count = static_cast<long long>(model.N) / 2;
    if (count < 2 || model.SpectrumBuffer.size() < static_cast<std::size_t>(count)) return;
    CovarianceSamples samples;
    samples.values = model.SpectrumBuffer.data();
    samples.count = count;
    samples.step = (2.0 / static_cast<double>(model.N / model.M - 1)) * model.NormLength;
    samples.supportEnd = CovarianceSupportEnd(model);
    // Past the sampled range the covariance serves the judgement alone: the
    // diagnostic lines of its quadratures are not part of the run's output.
    samples.covariance = [&model](double r) {
        HeldConsoleOutput quiet;
        const double c = CovFunction(KFunction, model, r);
        quiet.Take();
        return c;
    };
    const std::string line = GridResolutionWarning(AssessGridResolution(samples));
    if (!line.empty()) WriteWarningLine(line);
    const double radius = SmallestMeanSemiAxis(model);
    if (radius > 0.0) {
        const std::string stepLine =
            SamplingStepWarning(AssessSamplingStep(samples, model.N, model.M, model.NormLength, radius));
        if (!stepLine.empty()) WriteWarningLine(stepLine);
    }
}

}  // namespace boolsaxs
