#include "model/grid_resolution.h"

#include "model/random_set_model.h"
#include "model/set_operation.h"
#include "model/size_law.h"
#include "system/process.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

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

// Where a covariance ends when every scale that enters the combined set has a
// largest grain diameter (size_law.h), beyond which its covariogram, and with
// it every centred covariance built on it, is 0. Other laws have no end; 0
// then.
double CovarianceSupportEnd(const RandomSetModel& model) {
    if (!model.LawKind) return 0.0;
    const int scales = ScalesThatEnter(model);
    if (scales < 1 || model.LawRec.size() < static_cast<std::size_t>(scales) ||
        model.nu.size() < static_cast<std::size_t>(scales))
        return 0.0;
    double end = 0.0;
    for (int i = 1; i <= scales; ++i) {
        const std::optional<double> diameter =
            LargestGrainDiameter(*model.LawKind, model.LawRec(i), model.nu(i));
        if (!diameter || !std::isfinite(*diameter)) return 0.0;
        end = std::max(end, *diameter);
    }
    return end;
}

std::string Percent(double fraction) {
    const double percent = 100.0 * std::fabs(fraction);
    return percent < 10.0 ? fmt::format("{:.1f} %", percent) : fmt::format("{:.0f} %", percent);
}

}  // namespace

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
    return result;
}

std::string GridResolutionWarning(const GridResolution& r) {
    if (!r.judged) return {};
    const bool errorKnown = std::isfinite(r.firstPointError);
    const bool errorLarge = errorKnown && std::fabs(r.firstPointError) > kTolerableFirstPointError;
    if (!errorLarge && !r.cut) return {};
    const char* direction = r.firstPointError < 0.0 ? "low" : "high";
    std::string line = "warning: ";
    if (r.cut) {
        // The moments miss the cut tail, whose share of the first point can
        // have either sign: the estimate covers the sampled part alone.
        line += fmt::format("the sampled range r <= {:.4g} cuts the covariance "
                            "(|C| there is {:.2g} of |C(0)|)",
                            r.lastDistance, r.cutRatio);
        if (errorLarge) {
            line += fmt::format("; from the sampled part alone, the first intensity point is expected to be "
                                "about {} {}",
                                Percent(r.firstPointError), direction);
        }
        line += fmt::format("; raise nFFT - mFFT by at least {}", r.raise);
    } else {
        line += fmt::format("the q step pi/(M L) is too coarse for the covariance; the first intensity point "
                            "is expected to be about {} {}; raise nFFT - mFFT by {}",
                            Percent(r.firstPointError), direction, r.raise);
    }
    line += " (each step doubles M)";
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
    const std::string line = GridResolutionWarning(AssessGridResolution(samples));
    if (!line.empty()) WriteWarningLine(line);
}

}  // namespace boolsaxs
