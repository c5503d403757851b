/*
 * Computes reference covariograms by nested numerical integration. Integrate wraps GSL's CQUAD
 * rule for any std::function, and BallOverlap gives the lens volume. The radius laws supply a
 * density and a cut-off. The remaining functions integrate the lens over radius, over polar angle,
 * or both, so MeanSpheroidOverlap calls Integrate inside Integrate, each level with its own
 * workspace.
 */
#include "support/reference_covariograms.h"

#include "slatec/slatec.h"

#include <gsl/gsl_integration.h>

#include <cmath>
#include <stdexcept>

namespace boolsaxs::testing_support {
namespace {

constexpr double kPi = 3.14159265358979323846;

// GSL hands params back unchanged, so the RealFunction address given in Integrate is cast back and
// called.
double CallFunction(double x, void* params) { return (*static_cast<const RealFunction*>(params))(x); }

double DirectionFactor(double nu, double t) {
    const double c = std::cos(t);
    // At t = pi/2 this is 1; at t = 0 it is 1/nu, so nu = 0.5 gives 2.
    return std::sqrt((1.0 / (nu * nu) - 1.0) * c * c + 1.0);
}

}  // namespace

double Integrate(const RealFunction& f, double a, double b, double relative) {
    InstallGslErrorHandler();
    // An empty or reversed interval, or a NaN bound, yields 0 without calling GSL; MeanBallOverlap
    // reaches this when s/2 is at or beyond the law's upper cut-off.
    if (!(b > a)) return 0.0;
    gsl_integration_cquad_workspace* w = gsl_integration_cquad_workspace_alloc(200);
    gsl_function g{&CallFunction, const_cast<RealFunction*>(&f)};
    double result = 0.0;
    double error = 0.0;
    // An absolute tolerance of 0 leaves only the relative one; the workspace is freed before a
    // failing status throws.
    const int status = gsl_integration_cquad(&g, a, b, 0.0, relative, w, &result, &error, nullptr);
    gsl_integration_cquad_workspace_free(w);
    if (status != 0) throw std::runtime_error("reference quadrature failed");
    return result;
}

double BallOverlap(double radius, double s) {
    if (s >= 2.0 * radius) return 0.0;
    const double gap = 2.0 * radius - s;
    // With R = 1 and s = 0 this gives pi * 4 * 4 / 12 = 4 pi / 3, the ball volume.
    return kPi * (4.0 * radius + s) * gap * gap / 12.0;
}

RadiusLaw ExponentialLaw(double b) {
    return {[b](double r) { return std::exp(-r / b) / b; }, 80.0 * b};
}

RadiusLaw GammaLaw(double a, double k) {
    // log of Gamma(k) a^k, so the density is evaluated in logarithms and never forms a^k or
    // Gamma(k) themselves, which overflow for large k.
    const double log_norm = std::lgamma(k) + k * std::log(a);
    return {[a, k, log_norm](double r) {
                return r > 0.0 ? std::exp((k - 1.0) * std::log(r) - r / a - log_norm) : 0.0;
            },
            a * (k + 6.0 + 40.0 * std::sqrt(k + 6.0))};
}

RadiusLaw LogNormalLaw(double mu, double sigma) {
    return {[mu, sigma](double r) {
                if (!(r > 0.0)) return 0.0;
                const double z = (std::log(r) - mu) / sigma;
                return std::exp(-0.5 * z * z) / (r * sigma * std::sqrt(2.0 * kPi));
            },
            std::exp(mu + 6.0 * sigma * sigma + 12.0 * sigma)};
}

double MeanBallOverlap(const RadiusLaw& law, double s) {
    // The lower limit is s/2 because BallOverlap is zero for any radius below s/2.
    return Integrate([&](double radius) { return BallOverlap(radius, s) * law.density(radius); },
                     0.5 * s, law.upper);
}

double SpheroidOverlap(double radius, double nu, double r) {
    // sin t integrates to 1 over [0, pi/2], so this averages over directions; at r = 0 the result
    // is nu * 4 pi R^3 / 3, the spheroid volume.
    return nu * Integrate(
                    [&](double t) {
                        return std::sin(t) * BallOverlap(radius, DirectionFactor(nu, t) * r);
                    },
                    0.0, kPi / 2.0);
}

double MeanSpheroidOverlap(const RadiusLaw& law, double nu, double r) {
    return nu * Integrate(
                    [&](double t) {
                        return std::sin(t) * MeanBallOverlap(law, DirectionFactor(nu, t) * r);
                    },
                    0.0, kPi / 2.0, 1e-11);
}

}  // namespace boolsaxs::testing_support
