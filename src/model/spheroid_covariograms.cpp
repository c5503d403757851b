#include "model/spheroid_covariograms.h"

#include "platform/slatec.h"
#include "text/console.h"
#include "text/fixed_text.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace boolsaxs {

thread_local PolarIntegrandRecord PolarIntegrandParams;

namespace {

constexpr double kHalfPi = 1.5707963267948966;
constexpr double kFourPiOverThree = 4.1887902047863905;
constexpr double kSqrt2 = 1.4142135623730951;
constexpr double kSmallestLogArgument = 1e-30;
constexpr double kLogOfZero = -10000.0;    // stands for ln x at x <= 0 in the gamma branch
constexpr double kSmallestDistance = 1e-10;

// Quadrature settings of both routines: 21-point Gauss-Kronrod rule, at most
// 100 subintervals.
constexpr double kEpsAbs = 1e-12;
constexpr double kEpsRel = 1e-10;
constexpr int kKey = 2;
constexpr int kLimit = 100;
constexpr int kLenw = 4 * kLimit;

thread_local QuadratureWorkspace KdistribWorkspace(kLimit);
thread_local QuadratureWorkspace KConstWorkspace(kLimit);

bool KeyStartsWith(const char* prefix) {
    return std::memcmp(PolarIntegrandParams.key, prefix, std::strlen(prefix)) == 0;
}

// d(t) = sqrt((1/nu^2 - 1) cos^2 t + 1).
double DistanceFactor(double t, double nu) {
    const double c = std::cos(t);
    return std::sqrt(((1.0 / (nu * nu)) - 1.0) * (c * c) + 1.0);
}

// Gamma law: M3, M2 and M0 from one incomplete gamma value and the upward
// recurrence Gamma(s+1, x) = s Gamma(s, x) + x^s e^-x.
void GammaTailMoments(double h, double a, double k, double& m0, double& m2, double& m3) {
    const double x = h / a;
    const double upper = DGAMIC(k, x);
    const double gamma_k = DGAMMA(k);
    const double w = 1.0 / gamma_k;
    m0 = upper * w;
    const double log_x = x > 0.0 ? std::log(x) : kLogOfZero;
    double exponent = k * log_x - x;
    double s = k;
    double g = upper;   // Gamma(s, x)
    double aw = w;      // a^n / Gamma(k)
    for (int n = 1; n <= 3; ++n) {
        g = s * g + std::exp(exponent);
        aw = aw * a;
        exponent = exponent + log_x;
        s = s + 1.0;
        if (n == 2) m2 = aw * g;
    }
    m3 = aw * g;
}

// One polar-angle quadrature over [lower, upper] with the settings of both
// routines, SLATEC's messages silenced first: the estimate, and the error
// code in ier.
double PolarQuadrature(SlatecIntegrand integrand, double lower, double upper,
                       QuadratureWorkspace& work, int& ier) {
    QuietSlatec();
    double result = 0.0;
    double abserr = 0.0;
    int neval = 0;
    int last = 0;
    ier = 0;
    DQAG(integrand, lower, upper, kEpsAbs, kEpsRel, kKey, result, abserr, neval, ier, kLimit, kLenw,
         last, work);
    return result;
}

}  // namespace

double LogNormalTailMoment(double x, double mu, double sigma, int n) {
    const double dn = static_cast<double>(n);
    const double v = sigma * sigma * dn;
    const double e = std::exp(dn * (0.5 * v + mu));
    const double z = ((std::log(std::max(x, kSmallestLogArgument)) - mu) - v) * ((1.0 / sigma) / kSqrt2);
    return e * 0.5 * std::erfc(z);
}

void QuietSlatec() { XSETF(0); }

double Kdistrib_e_Integrand(const double& t) {
    const PolarIntegrandRecord& p = PolarIntegrandParams;
    const double r = p.r;
    const double d = DistanceFactor(t, p.nu);
    const double h = 0.5 * d * r;
    double m0 = 0.0;
    double m2 = 0.0;
    double m3 = 0.0;
    if (KeyStartsWith("lognormale")) {
        const double mu = p.law(3);
        const double sigma = p.law(4);
        m3 = LogNormalTailMoment(h, mu, sigma, 3);
        m2 = LogNormalTailMoment(h, mu, sigma, 2);
        m0 = LogNormalTailMoment(h, mu, sigma, 0);
    } else if (KeyStartsWith("gamma")) {
        GammaTailMoments(h, p.law(1), p.law(2), m0, m2, m3);
    } else if (KeyStartsWith("exp")) {
        // The sum reduced in closed form, with d r = 2h.
        const double b = p.law(1);
        return std::sin(t) * (std::exp(-h / b) * (3.0 * h + 6.0 * b) * b * b);
    } else {
        return 0.0;
    }
    return std::sin(t) * ((0.0625 * (d * d * d) * (r * r * r) * m0 - 0.75 * d * r * m2) + m3);
}

double KConst_e_Integrand(const double& t) {
    const PolarIntegrandRecord& p = PolarIntegrandParams;
    const double q = p.r / p.law(3);
    const double d = DistanceFactor(t, p.nu);
    return std::sin(t) * ((((q * q * 0.0625 * d * d) - 0.75) * d * q) + 1.0);
}

double Kdistrib_e(const double& r, const LawRecord& law, const double& nu, std::string_view key) {
    PolarIntegrandRecord& p = PolarIntegrandParams;
    const std::size_t n = std::min(key.size(), static_cast<std::size_t>(kLawKeyLength));
    std::memset(p.key, ' ', sizeof p.key);
    std::memcpy(p.key, key.data(), n);
    p.law = law;
    p.r = r;
    p.nu = nu;
    int ier = 0;
    const double result = PolarQuadrature(&Kdistrib_e_Integrand, 0.0, kHalfPi, KdistribWorkspace, ier);
    if (ier != 0) {
        FreeFormLine().Text("Kdistrib_e : ier DQAG = ").Int(ier).Write();
        FreeFormLine()
            .Text("Kdistrib_e : loi      = ")
            .Text(TrimRight(std::string_view(p.key, sizeof p.key)))
            .Write();
    }
    return result * kFourPiOverThree * nu;
}

double KConst_e(const double& r, const LawRecord& law, const double& nu) {
    const double radius = law(3);
    const double rp = r > kSmallestDistance ? r : kSmallestDistance;
    // D = cos^2 of the polar angle at which d(t) r' = 2R.
    const double dd = (4.0 * radius * radius / (rp * rp) - 1.0) * (nu * nu / (1.0 - nu * nu));
    double lower = 0.0;
    double upper = kHalfPi;
    if (nu < 1.0) {
        if (dd >= 1.0) {
            // every direction
        } else if (dd <= 0.0) {
            return 0.0;
        } else {
            lower = std::acos(std::sqrt(dd));
        }
    } else {
        if (dd <= 0.0) {
            // every direction
        } else if (dd >= 1.0) {
            return 0.0;
        } else {
            upper = std::acos(std::sqrt(dd));
        }
    }
    PolarIntegrandParams.r = r;
    PolarIntegrandParams.law = law;
    PolarIntegrandParams.nu = nu;
    int ier = 0;
    const double result = PolarQuadrature(&KConst_e_Integrand, lower, upper, KConstWorkspace, ier);
    if (ier != 0) FreeFormLine().Text("KConst_e : ier DQAG = ").Int(ier).Write();
    return result * kFourPiOverThree * (radius * radius * radius) * nu;
}

}  // namespace boolsaxs
