#include "model/spheroid_covariograms.h"

#include "model/incomplete_gamma.h"
#include "model/radial_kernel_table.h"
#include "model/size_law.h"
#include "slatec/slatec.h"
#include "text/console.h"
#include "text/fixed_text.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace boolsaxs {

thread_local PolarIntegrandRecord PolarIntegrandParams;
thread_local PolarQuadratureConstantsRecord PolarQuadratureConstants;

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

// The branch that a blank-padded law key names, by its first characters.
PolarLawBranch BranchOfKey(const char* key) {
    if (std::memcmp(key, "lognormale", 10) == 0) return PolarLawBranch::kLogNormal;
    if (std::memcmp(key, "gamma", 5) == 0) return PolarLawBranch::kGamma;
    if (std::memcmp(key, "exp", 3) == 0) return PolarLawBranch::kExponential;
    return PolarLawBranch::kNone;
}

// Copies a key into a blank-padded field of kLawKeyLength characters.
void PadKey(std::string_view key, char* field) {
    const std::size_t n = std::min(key.size(), static_cast<std::size_t>(kLawKeyLength));
    std::memset(field, ' ', kLawKeyLength);
    std::memcpy(field, key.data(), n);
}

// d(t) = sqrt((1/nu^2 - 1) cos^2 t + 1), from the stretch 1/nu^2 - 1 and cos t.
double DistanceFactor(double cos_t, double stretch) {
    return std::sqrt(stretch * (cos_t * cos_t) + 1.0);
}

// The tail bound of the law that a branch serves (size_law.h); no bound
// without a law.
double TailBound(PolarLawBranch branch, double r, const LawRecord& law, double nu) {
    switch (branch) {
        case PolarLawBranch::kExponential: return SizeLawTailBound(SizeLaw::kExponential, r, law, nu);
        case PolarLawBranch::kGamma: return SizeLawTailBound(SizeLaw::kGamma, r, law, nu);
        case PolarLawBranch::kLogNormal: return SizeLawTailBound(SizeLaw::kLogNormal, r, law, nu);
        case PolarLawBranch::kNone: break;
    }
    return std::numeric_limits<double>::infinity();
}

thread_local bool checking_integral = false;

// E[R^3] of the law, for the weighted skip; 0 outside the values' ranges.
double ThirdMoment(PolarLawBranch branch, const LawRecord& law) {
    switch (branch) {
        case PolarLawBranch::kExponential: return 6.0 * law(1) * law(1) * law(1);
        case PolarLawBranch::kGamma: {
            const double a = law(1);
            const double k = law(2);
            return (a * a * a) * k * (k + 1.0) * (k + 2.0);
        }
        case PolarLawBranch::kLogNormal: return std::exp(3.0 * law(3) + 4.5 * law(4) * law(4));
        case PolarLawBranch::kNone: break;
    }
    return 0.0;
}

// The factor by which the weighted skip loosens the bound of K(r)/K(0):
// the integral of r^2 K(r) is E[V^2]/(4 pi) >= E[V]^2/(4 pi) = K(0)^2/(4 pi),
// so r^3 K(r) over that integral is at most 3 r^3/(nu E[R^3]) times the
// bound; never below 1, so that near the origin the skip is the plain one.
double TailWeight(PolarLawBranch branch, double r, const LawRecord& law, double nu) {
    const double scale = nu * ThirdMoment(branch, law) / 3.0;
    if (!(scale > 0.0 && std::isfinite(scale))) return 1.0;
    const double x = r / std::cbrt(scale);
    return std::max(1.0, x * x * x);
}

// Gamma law: M3, M2 and M0 from one incomplete gamma value and the upward
// recurrence Gamma(s+1, x) = s Gamma(s, x) + x^s e^-x. In the scaled form
// every Gamma(s, x) is divided by Gamma(k): the start is Q(k, x) and the
// terms are x^s e^-x / Gamma(k).
void GammaTailMoments(double h, double a, double k, double& m0, double& m2, double& m3) {
    const PolarQuadratureConstantsRecord& c = PolarQuadratureConstants;
    const double x = h / a;
    double upper;
    if (c.gamma_scaled) {
        if (x < 0.0) DGAMIC(k, x);  // a negative scale: the same fatal error as below
        upper = RegularisedUpperGamma(k, x);
    } else if (c.gamma_upper_split && x > 0.0) {
        upper = UpperGammaGivenGamma(k, x, c.gamma_upper_factor);
    } else {
        upper = DGAMIC(k, x);
    }
    const double w = c.gamma_weight;
    m0 = upper * w;
    const double log_x = x > 0.0 ? std::log(x) : kLogOfZero;
    double exponent = k * log_x - x;
    if (c.gamma_scaled) exponent = exponent - c.gamma_log_shape;
    double s = k;
    double g = upper;   // Gamma(s, x), or Gamma(s, x)/Gamma(k)
    double aw = w;      // a^n / Gamma(k), or a^n
    for (int n = 1; n <= 3; ++n) {
        g = s * g + std::exp(exponent);
        aw = aw * a;
        exponent = exponent + log_x;
        s = s + 1.0;
        if (n == 2) m2 = aw * g;
    }
    m3 = aw * g;
}

// Log-Normal law: M3, M2 and M0 as LogNormalTailMoment gives them, with one
// logarithm for the three and the factors of the quadrature's constants.
void LogNormalTailMoments(double h, double mu, double& m0, double& m2, double& m3) {
    const PolarQuadratureConstantsRecord& c = PolarQuadratureConstants;
    const double l = std::log(std::max(h, kSmallestLogArgument)) - mu;
    const double f = c.lognormal_z_factor;
    m3 = c.lognormal_half_moment[0] * std::erfc((l - c.lognormal_shift[0]) * f);
    m2 = c.lognormal_half_moment[1] * std::erfc((l - c.lognormal_shift[1]) * f);
    m0 = c.lognormal_half_moment[2] * std::erfc((l - c.lognormal_shift[2]) * f);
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

// What the tabulated integrand reads; one per thread, filled before each
// quadrature.
struct TabulatedIntegrandRecord {
    const RadialKernelTable* table = nullptr;
    double stretch = 0.0;
    double half_r = 0.0;
};
thread_local TabulatedIntegrandRecord TabulatedIntegrandParams;

// sin t G(d(t) r/2), G from the law's table: the integrand of Kdistrib_e_Integrand
// to the table's accuracy.
// sin t and cos t of the angles met lately in this thread. The adaptive rule
// bisects [0, pi/2] the same way at every distance, so the quadratures of a
// run meet the same few hundred angles over and over.
struct SinCos {
    double t = -1.0;
    double sin_t = 0.0;
    double cos_t = 0.0;
};
constexpr int kSinCosBits = 10;
thread_local SinCos KnownAngles[1 << kSinCosBits];

const SinCos& SinCosOf(double t) {
    std::uint64_t bits;
    std::memcpy(&bits, &t, sizeof t);
    SinCos& known = KnownAngles[(bits * 0x9E3779B97F4A7C15ULL) >> (64 - kSinCosBits)];
    if (known.t != t) {
        known.t = t;
        known.sin_t = std::sin(t);
        known.cos_t = std::cos(t);
    }
    return known;
}

double TabulatedIntegrand(const double& t) {
    const TabulatedIntegrandRecord& p = TabulatedIntegrandParams;
    const SinCos& angle = SinCosOf(t);
    const double sin_t = angle.sin_t;
    const double d = DistanceFactor(angle.cos_t, p.stretch);
    return sin_t * (*p.table)(p.half_r * d);
}

// The size-averaged ball kernel of the law in PolarIntegrandParams, as the
// integrand forms it from the tail moments, with the sum of its terms' sizes.
// PolarQuadratureConstants must be set for that law.
RadialKernelTable::Sample KernelFromMoments(double h) {
    const PolarIntegrandRecord& p = PolarIntegrandParams;
    double m0 = 0.0;
    double m2 = 0.0;
    double m3 = 0.0;
    if (PolarQuadratureConstants.branch == PolarLawBranch::kGamma) {
        GammaTailMoments(h, p.law(1), p.law(2), m0, m2, m3);
    } else {
        LogNormalTailMoments(h, p.law(3), m0, m2, m3);
    }
    const double cubic = 0.5 * h * h * h * m0;
    const double square = 1.5 * h * m2;
    return {(cubic - square) + m3, (cubic + square) + m3};
}

// The kernel table of the law in PolarIntegrandParams, built at its first use;
// null for the exponential law (whose kernel is one exponential), for law
// values outside their ranges and where no table can be built.
const RadialKernelTable* KernelTable(PolarLawBranch branch) {
    const LawRecord& law = PolarIntegrandParams.law;
    if (branch == PolarLawBranch::kGamma) {
        const double a = law(1);
        const double k = law(2);
        if (!(a > 0.0 && std::isfinite(a) && k > 0.0 && std::isfinite(k))) return nullptr;
    } else if (branch == PolarLawBranch::kLogNormal) {
        const double mu = law(3);
        const double sigma = law(4);
        if (!(sigma > 0.0 && std::isfinite(sigma) && std::isfinite(mu))) return nullptr;
    } else {
        return nullptr;
    }
    return SharedRadialKernelTable(static_cast<int>(branch), law.slot, [&] {
        // The full second and third moments.
        double second = 0.0;
        double third = 0.0;
        if (branch == PolarLawBranch::kGamma) {
            const double a = law(1);
            const double k = law(2);
            second = a * a * k * (k + 1.0);
            third = second * a * (k + 2.0);
        } else {
            const double mu = law(3);
            const double s2 = law(4) * law(4);
            second = std::exp(2.0 * mu + 2.0 * s2);
            third = std::exp(3.0 * mu + 4.5 * s2);
        }
        SetPolarQuadratureConstants();
        return RadialKernelTable::Build(&KernelFromMoments, second, third);
    });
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

void SetPolarQuadratureConstants(bool scaled_gamma) {
    const PolarIntegrandRecord& p = PolarIntegrandParams;
    PolarQuadratureConstantsRecord& c = PolarQuadratureConstants;
    const PolarLawBranch branch = BranchOfKey(p.key);
    c.branch = branch;
    c.stretch = (1.0 / (p.nu * p.nu)) - 1.0;
    if (branch == PolarLawBranch::kGamma) {
        const double k = p.law(2);
        // From k + 3 beyond the bound Gamma(k + 3, x) of the recurrence
        // overflows, and towards the bound 1/Gamma(k) is flushed to zero.
        c.gamma_scaled = scaled_gamma || NarrowGammaLaw(k);
        c.gamma_weight = c.gamma_scaled ? 1.0 : 1.0 / DGAMMA(k);
        c.gamma_log_shape = c.gamma_scaled ? AccurateLogGamma(k) : 0.0;
        c.gamma_upper_split = !c.gamma_scaled && k > 0.0 && GslGamma(k, c.gamma_upper_factor);
    } else if (branch == PolarLawBranch::kLogNormal) {
        const double mu = p.law(3);
        const double sigma = p.law(4);
        const int orders[3] = {3, 2, 0};
        for (int i = 0; i < 3; ++i) {
            const double dn = static_cast<double>(orders[i]);
            const double v = sigma * sigma * dn;
            c.lognormal_shift[i] = v;
            c.lognormal_half_moment[i] = std::exp(dn * (0.5 * v + mu)) * 0.5;
        }
        c.lognormal_z_factor = (1.0 / sigma) / kSqrt2;
    }
}

CheckingIntegralScope::CheckingIntegralScope() : previous_(checking_integral) {
    checking_integral = true;
}

CheckingIntegralScope::~CheckingIntegralScope() { checking_integral = previous_; }

double PolarTailBound(double r, const LawRecord& law, double nu, std::string_view key) {
    char padded[kLawKeyLength];
    PadKey(key, padded);
    return TailBound(BranchOfKey(padded), r, law, nu);
}

double Kdistrib_e_Integrand(const double& t) {
    const PolarIntegrandRecord& p = PolarIntegrandParams;
    const PolarQuadratureConstantsRecord& c = PolarQuadratureConstants;
    const double r = p.r;
    // sin t and cos t of one argument, which the compiler takes together.
    const double sin_t = std::sin(t);
    const double d = DistanceFactor(std::cos(t), c.stretch);
    const double h = 0.5 * d * r;
    double m0 = 0.0;
    double m2 = 0.0;
    double m3 = 0.0;
    switch (c.branch) {
        case PolarLawBranch::kLogNormal:
            LogNormalTailMoments(h, p.law(3), m0, m2, m3);
            break;
        case PolarLawBranch::kGamma:
            GammaTailMoments(h, p.law(1), p.law(2), m0, m2, m3);
            break;
        case PolarLawBranch::kExponential: {
            // The sum reduced in closed form, with d r = 2h.
            const double b = p.law(1);
            return sin_t * (std::exp(-h / b) * (3.0 * h + 6.0 * b) * b * b);
        }
        case PolarLawBranch::kNone: return 0.0;
    }
    return sin_t * ((0.0625 * (d * d * d) * (r * r * r) * m0 - 0.75 * d * r * m2) + m3);
}

double KConst_e_Integrand(const double& t) {
    const PolarIntegrandRecord& p = PolarIntegrandParams;
    const double q = p.r / p.law(3);
    const double d = DistanceFactor(std::cos(t), (1.0 / (p.nu * p.nu)) - 1.0);
    return std::sin(t) * ((((q * q * 0.0625 * d * d) - 0.75) * d * q) + 1.0);
}

namespace {

// Kdistrib_e, with the integrand from the law's kernel table where it has one,
// or else from the tail moments at every angle.
double KdistribQuadrature(const double& r, const LawRecord& law, const double& nu, std::string_view key,
                          bool tabulated) {
    PolarIntegrandRecord& p = PolarIntegrandParams;
    PadKey(key, p.key);
    p.law = law;
    p.r = r;
    p.nu = nu;
    const PolarLawBranch branch = BranchOfKey(p.key);
    double bound = TailBound(branch, r, law, nu);
    if (checking_integral) bound = bound * TailWeight(branch, r, law, nu);
    if (bound < kNegligibleTail) {
        // Negligible beside K(0) by far: no quadrature, and 0, the value that
        // the covariogram tends to.
        QuietSlatec();
        return 0.0;
    }
    const RadialKernelTable* table = tabulated ? KernelTable(branch) : nullptr;
    // The checking integral weighs the far tail by r^3, down to where G lies
    // below the table's floor (a few 1e-32 G(0)): there, where the table no
    // longer holds G to its relative bound at the largest h = d(t) r/2 of the
    // quadrature, the integrand comes from the moments.
    if (table != nullptr && checking_integral && !table->Relative(0.5 * r * std::max(1.0, 1.0 / nu))) {
        table = nullptr;
    }
    SlatecIntegrand integrand = &Kdistrib_e_Integrand;
    if (table != nullptr) {
        TabulatedIntegrandParams = {table, (1.0 / (nu * nu)) - 1.0, 0.5 * r};
        integrand = &TabulatedIntegrand;
    } else {
        SetPolarQuadratureConstants();
    }
    int ier = 0;
    const double result = PolarQuadrature(integrand, 0.0, kHalfPi, KdistribWorkspace, ier);
    if (ier != 0 && !checking_integral) {
        FreeFormLine().Text("Kdistrib_e : ier DQAG = ").Int(ier).Write();
        FreeFormLine()
            .Text("Kdistrib_e : loi      = ")
            .Text(TrimRight(std::string_view(p.key, sizeof p.key)))
            .Write();
    }
    return result * kFourPiOverThree * nu;
}

}  // namespace

double Kdistrib_e(const double& r, const LawRecord& law, const double& nu, std::string_view key) {
    return KdistribQuadrature(r, law, nu, key, true);
}

double Kdistrib_e_FromMoments(const double& r, const LawRecord& law, const double& nu,
                              std::string_view key) {
    return KdistribQuadrature(r, law, nu, key, false);
}

double KConst_e(const double& r, const LawRecord& law, const double& nu) {
    const double radius = law(3);
    // The smallest distance in units of the radius, so that radii in another
    // unit of length give the same polar range.
    const double smallest = kSmallestDistance * radius;
    const double rp = r > smallest ? r : smallest;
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
    if (ier != 0 && !checking_integral) FreeFormLine().Text("KConst_e : ier DQAG = ").Int(ier).Write();
    return result * kFourPiOverThree * (radius * radius * radius) * nu;
}

}  // namespace boolsaxs
