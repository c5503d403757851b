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
// PolarIntegrandParams, and each routine has one work space; each thread has
// its own of both.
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

// Covariogram averaged over directions and over the radius law named by the
// key: "exp" (mean b in slot 1), "gamma" (scale a in slot 1, shape k in slot
// 2) or "lognormale" (mu in slot 3, sigma in slot 4). Another key gives 0.
double Kdistrib_e(const double& r, const LawRecord& law, const double& nu, std::string_view key);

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
