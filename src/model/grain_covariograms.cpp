#include "model/grain_covariograms.h"

#include "model/incomplete_gamma.h"
#include "model/size_law.h"
#include "model/spheroid_covariograms.h"
#include "slatec/slatec.h"

#include <cmath>

// Each law averages the ball covariogram
//   g_R(r) = (4 pi/3) (R^3 - (3/4) r R^2 + r^3/16) for r <= 2R, 0 beyond,
// over the radius: K(r) = (4 pi/3) (M3 - 0.75 r M2 + (r^3/16) M0), where
// Mn = E[R^n; R >= r/2] is the partial moment over the radii that still let a
// ball meet its translate.

namespace boolsaxs {
namespace {

constexpr double kSphereTolerance = 1e-10;
constexpr double kFourPiOverThree = 4.1887902047863905;
constexpr double kTwoPiOverThree = 2.0943951023931953;
constexpr double kPi = 3.141592653589793;
constexpr double kSqrt2 = 1.4142135623730951;
constexpr double kSmallestDistance = 1e-10;

bool IsSphere(double nu) { return std::fabs(nu - 1.0) < kSphereTolerance; }

// The gamma-law sum with Mn = a^n Gamma(k+n, x)/Gamma(k) written as
// a^n k(k+1)..(k+n-1) Q(k+n, x), for shapes whose Gamma(k+3) (or the product
// a^3 Gamma(k+3)) is beyond the double range.
double KGammaScaled(double r, double a, double k, double x) {
    const double rising2 = k * (k + 1.0);
    const double rising3 = rising2 * (k + 2.0);
    const double q3 = RegularisedUpperGamma(k + 3.0, x);
    const double q2 = RegularisedUpperGamma(k + 2.0, x);
    const double q0 = RegularisedUpperGamma(k, x);
    return kFourPiOverThree *
           (((a * rising3 * q3 - 0.75 * r * rising2 * q2) * a) * a + 0.0625 * r * r * r * q0);
}

}  // namespace

double KConst(const double& r, const LawRecord& law, const double& nu) {
    if (!IsSphere(nu)) return KConst_e(r, law, nu);
    const double radius = law(3);
    if (r > 2.0 * radius) return 0.0;
    return ((0.0625 * r * r - 0.75 * radius * radius) * r + radius * radius * radius) *
           kFourPiOverThree;
}

double KExp(const double& r, const LawRecord& law, const double& nu) {
    if (!IsSphere(nu)) return Kdistrib_e(r, law, nu, "exp");
    const double b = law(1);
    return ((2.0 * r + 8.0 * b) * b * b * kPi) * std::exp(-(0.5 * r) / b);
}

double KGamma(const double& r, const LawRecord& law, const double& nu) {
    if (!IsSphere(nu)) return Kdistrib_e(r, law, nu, "gamma");
    const double a = law(1);
    const double k = law(2);
    const double x = (0.5 * r) / a;
    if (NarrowGammaLaw(k)) return KGammaScaled(r, a, k, x);
    const double g = LogGamma(k);
    const double kp3 = k + 3.0;
    const double kp2 = k + 2.0;
    const double g3 = GammaInc(kp3, x);
    const double g2 = GammaInc(kp2, x);
    const double g0 = GammaInc(k, x);
    const double value = (std::exp(-g) * kFourPiOverThree) *
                         (((a * g3 - 0.75 * r * g2) * a) * a + 0.0625 * r * r * r * g0);
    // Near the bound a^3 Gamma(k+3) alone may leave the double range although
    // K itself does not.
    if (!std::isfinite(value) && std::isfinite(r) && a > 0.0 && std::isfinite(a) && k > 0.0)
        return KGammaScaled(r, a, k, x);
    return value;
}

double KLogNormal(const double& r, const LawRecord& law, const double& nu) {
    if (!IsSphere(nu)) return Kdistrib_e(r, law, nu, "lognormale");
    const double mu = law(3);
    const double sigma = law(4);
    const double f = (1.0 / sigma) / kSqrt2;
    const double s2 = sigma * sigma;
    // The smallest distance in units of the median radius, so that radii in
    // another unit of length give the same values.
    const double smallest = kSmallestDistance * std::exp(mu);
    const double rho = r > smallest ? r : smallest;
    const double l = std::log(0.5 * rho) - mu;
    const double e2 = std::exp(((mu + mu) + s2) + s2);
    const double e3 = std::exp(3.0 * mu + 4.5 * s2);
    const double erfc2 = std::erfc(((l - s2) - s2) * f);
    const double erfc0 = std::erfc(l * f);
    const double erfc3 = std::erfc((l - 3.0 * s2) * f);
    return (r * (0.0625 * r * r * erfc0 - 0.75 * e2 * erfc2) + e3 * erfc3) * kTwoPiOverThree;
}

}  // namespace boolsaxs
