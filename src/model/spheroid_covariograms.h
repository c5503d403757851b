// Covariograms of spheroidal grains averaged over directions, by quadrature
// over the polar angle t between the translation and the grain's polar axis.
//
// Dividing the polar coordinate by the aspect ratio nu maps a spheroid of
// equatorial radius R onto the ball of radius R and a translation of length r
// at polar angle t onto one of length d(t) r, d(t) = sqrt((1/nu^2 - 1) cos^2 t
// + 1). So the covariogram of the spheroid is nu g_R(d(t) r), g_R being the
// ball covariogram, and its mean over directions is nu times the integral over
// [0, pi/2] of sin t g_R(d(t) r).
//
// Not reentrant within a thread: the integrands read the module-level
// PolarIntegrandParams and PolarQuadratureConstants, and each routine has one
// work space; each thread has its own of all three.
#pragma once

#include "model/law_record.h"

#include <string_view>

namespace boolsaxs {

// Length of the law key held for the integrand.
constexpr int kLawKeyLength = 100;

// What the integrands read besides the polar angle; filled just before each
// quadrature, valid while it runs; one per thread.
struct PolarIntegrandRecord {
    double r = 0.0;
    double nu = 0.0;
    LawRecord law;
    char key[kLawKeyLength] = {};  // blank-padded
};
extern thread_local PolarIntegrandRecord PolarIntegrandParams;

// The branch of the size-averaged integrand, chosen by the law key.
enum class PolarLawBranch { kNone, kExponential, kGamma, kLogNormal };

// Values that stay fixed during one Kdistrib_e quadrature, derived from
// PolarIntegrandParams before it starts so that the integrand does not
// recompute them at every evaluation; each is the very double that the
// integrand would otherwise compute.
struct PolarQuadratureConstantsRecord {
    PolarLawBranch branch = PolarLawBranch::kNone;
    double stretch = 0.0;  // 1/nu^2 - 1, the factor of cos^2 t in d(t)^2
    // Gamma law. The moments are a^n Gamma(k+n, x) w with w = 1/Gamma(k);
    // where Gamma(k+3) is beyond the double range they are formed from
    // Q(k, x) and the recurrence with the terms divided by Gamma(k) instead.
    bool gamma_scaled = false;
    double gamma_weight = 0.0;     // 1/Gamma(k), or 1 in the scaled form
    double gamma_log_shape = 0.0;  // ln Gamma(k), in the scaled form only
    // Whether Gamma(k, x) may be formed as gamma_upper_factor Q(k, x), the
    // very value of DGAMIC(k, x) for x > 0 (see UpperGammaGivenGamma).
    bool gamma_upper_split = false;
    double gamma_upper_factor = 0.0;
    // Log-Normal law, per moment order n = 3, 2, 0: n sigma^2 and half the
    // full moment e^(n mu + n^2 sigma^2/2)/2; and (1/sigma)/sqrt(2).
    double lognormal_shift[3] = {};
    double lognormal_half_moment[3] = {};
    double lognormal_z_factor = 0.0;
};
extern thread_local PolarQuadratureConstantsRecord PolarQuadratureConstants;

// Derives PolarQuadratureConstants from PolarIntegrandParams; Kdistrib_e does
// so before each quadrature. The gamma moments take the scaled form where
// Gamma(k + 3) is beyond the double range, or at every shape with
// scaled_gamma.
void SetPolarQuadratureConstants(bool scaled_gamma = false);

// Covariogram averaged over directions and over the radius law named by the
// key: "exp" (mean b in slot 1), "gamma" (scale a in slot 1, shape k in slot
// 2) or "lognormale" (mu in slot 3, sigma in slot 4). Another key gives 0.
// So does a distance at which PolarTailBound is below kNegligibleTail: there
// no quadrature runs (the error handler is still made quiet).
double Kdistrib_e(const double& r, const LawRecord& law, const double& nu, std::string_view key);

// Kdistrib_e with the integrand formed from the law's tail moments at every
// angle, where Kdistrib_e reads the Gamma and Log-Normal kernels from a table
// built once per law (see radial_kernel_table.h); the measure of that table.
double Kdistrib_e_FromMoments(const double& r, const LawRecord& law, const double& nu,
                              std::string_view key);

// Relative size below which the size-averaged covariogram is taken as 0.
constexpr double kNegligibleTail = 1e-30;

// While one of these lives in a thread, Kdistrib_e in that thread judges the
// skip on r^3 K(r) beside the integral of r^2 K(r) instead of on K(r) beside
// K(0) (a covariogram negligible by itself far out can still count once
// weighted by r^3), and an abnormal return of the polar quadrature of
// Kdistrib_e or KConst_e writes no line: for a second, checking integral of
// the covariance whose evaluations are not the run's own.
class CheckingIntegralScope {
public:
    CheckingIntegralScope();
    ~CheckingIntegralScope();
    CheckingIntegralScope(const CheckingIntegralScope&) = delete;
    CheckingIntegralScope& operator=(const CheckingIntegralScope&) = delete;

private:
    bool previous_;
};

// An upper bound of K(r)/K(0) for the size-averaged covariogram of the law
// that the key names (see Kdistrib_e); +infinity where the law values, the
// aspect ratio or the distance are outside their ranges or the key is none of
// the three.
double PolarTailBound(double r, const LawRecord& law, double nu, std::string_view key);

// Covariogram of a spheroid of fixed equatorial radius R (slot 3) averaged
// over directions; 0 without a quadrature where the grain no longer meets its
// translate.
double KConst_e(const double& r, const LawRecord& law, const double& nu);

// The integrands, sin t times the size-averaged or the scaled ball
// covariogram at d(t) r.
double Kdistrib_e_Integrand(const double& t);
double KConst_e_Integrand(const double& t);

// E[R^n; R >= x] for ln R normal with mean mu and standard deviation sigma.
double LogNormalTailMoment(double x, double mu, double sigma, int n);

// Silences the quadrature error messages (warnings and recoverable errors)
// for the rest of the run; fatal errors still print their line and end it.
void QuietSlatec();

}  // namespace boolsaxs
