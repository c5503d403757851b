// Independent reference values for grain covariograms: direct numerical
// integration of the ball covariogram over a radius density and over the
// polar angle, with GSL's doubly adaptive Clenshaw-Curtis rule (a method
// other than the Gauss-Kronrod quadrature of the code under test).
#pragma once

#include <functional>

namespace boolsaxs::testing_support {

using RealFunction = std::function<double(double)>;

// Integral of f over [a, b] to the given relative tolerance.
double Integrate(const RealFunction& f, double a, double b, double relative = 1e-12);

// Volume of the intersection of two balls of radius R whose centres are s
// apart (the lens formula pi (4R + s)(2R - s)^2 / 12), 0 for s >= 2R.
double BallOverlap(double radius, double s);

// A radius law: its density and a radius beyond which the density, weighted
// by R^6, is negligible.
struct RadiusLaw {
    RealFunction density;
    double upper;
};
RadiusLaw ExponentialLaw(double b);
RadiusLaw GammaLaw(double a, double k);       // density formed in logarithms
RadiusLaw LogNormalLaw(double mu, double sigma);

// E[BallOverlap(R, s)] over the law.
double MeanBallOverlap(const RadiusLaw& law, double s);

// Mean over directions of the covariogram of a spheroid (equatorial radius R,
// polar semi-axis nu R) at distance r: stretching the polar axis by 1/nu maps
// the spheroid onto the ball of radius R and a translation at polar angle t
// onto one of length d(t) r, d(t)^2 = (1/nu^2 - 1) cos^2 t + 1.
double SpheroidOverlap(double radius, double nu, double r);

// The same, averaged over the radius law.
double MeanSpheroidOverlap(const RadiusLaw& law, double nu, double r);

}  // namespace boolsaxs::testing_support
