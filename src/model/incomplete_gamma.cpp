#include "model/incomplete_gamma.h"

#include "text/console.h"

#include <cmath>
#include <limits>

namespace boolsaxs {
namespace {

constexpr double kTolerance = 1e-12;  // relative convergence of series and fraction
constexpr int kMaxIterations = 200;
constexpr double kLentzFloor = 1e-30;
constexpr double kLentzStart = 1.0 / kLentzFloor;

void WriteLine(const char* text) { FreeFormLine().Text(text).Write(); }

// Regularised lower function P(a, x) by its power series; g = ln Gamma(a).
double SeriesLower(double a, double x, double g) {
    if (x <= 0.0) {
        if (x < 0.0) WriteLine("x<0 in gser");
        return 0.0;
    }
    double term = 1.0 / a;
    double sum = term;
    double ap = a;
    bool converged = false;
    for (int n = 1; n <= kMaxIterations; ++n) {
        ap = ap + 1.0;
        term = (term * x) / ap;
        sum = sum + term;
        if (std::fabs(sum) * kTolerance > std::fabs(term)) {
            converged = true;
            break;
        }
    }
    if (!converged) WriteLine("a too large, ITMAX too small in gser");
    return sum * std::exp(a * std::log(x) - (x + g));
}

// Regularised upper function Q(a, x) by its continued fraction, evaluated by
// the modified Lentz method; g = ln Gamma(a).
double FractionUpper(double a, double x, double g) {
    double b = (x + 1.0) - a;
    double c = kLentzStart;
    double d = 1.0 / b;
    double h = d;
    bool converged = false;
    for (int i = 1; i <= kMaxIterations; ++i) {
        const double di = static_cast<double>(i);
        const double an = -(di * (di - a));
        b = b + 2.0;
        d = an * d + b;
        c = b + an / c;
        if (std::fabs(d) < kLentzFloor) d = kLentzFloor;
        if (std::fabs(c) < kLentzFloor) c = kLentzFloor;
        d = 1.0 / d;
        const double delta = c * d;
        h = h * delta;
        if (std::fabs(delta - 1.0) < kTolerance) {
            converged = true;
            break;
        }
    }
    if (!converged) WriteLine("a too large, ITMAX too small in gcf");
    return h * std::exp(a * std::log(x) - (x + g));
}

}  // namespace

double LogGamma(double z) {
    const double s = 1.000000000190015 + 76.18009172947146 / (z + 1.0) +
                     -86.50532032941678 / (z + 2.0) + 24.01409824083091 / (z + 3.0) +
                     -1.231739572450155 / (z + 4.0) + 0.001208650973866179 / (z + 5.0) +
                     -5.395239384953e-06 / (z + 6.0);
    return (z + 0.5) * std::log(z + 5.5) - (z + 5.5) + std::log(2.5066282746310007 * s / z);
}

double GammaInc(const double& a, const double& x) {
    if (x < 0.0 || a <= 0.0) {
        WriteLine("bad argument in GammaInc");
        // Neither expansion holds for a shape of 0 or less.
        if (a <= 0.0) return std::numeric_limits<double>::quiet_NaN();
    }
    const double g = LogGamma(a);
    // A value that is not a number fails the test and takes the fraction.
    if (x < a + 1.0) return (1.0 - SeriesLower(a, x, g)) * std::exp(g);
    return FractionUpper(a, x, g) * std::exp(g);
}

}  // namespace boolsaxs
