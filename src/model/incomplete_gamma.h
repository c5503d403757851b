// The upper incomplete gamma function and the logarithm of the gamma function
// for the gamma size law: the closed form for spheres, and the regularised
// forms that stay in the double range for every shape.
#pragma once

namespace boolsaxs {

// ln Gamma(z) for z > 0, by Lanczos' approximation.
double LogGamma(double z);

// Upper incomplete gamma function Gamma(a, x), not normalised, for a > 0 and
// x >= 0: the power series of the lower function below x = a + 1, the
// continued fraction of the upper function from there on. Bad arguments and an
// exhausted iteration limit write a diagnostic line and the computation goes
// on; for a <= 0 the result is not a number.
double GammaInc(const double& a, const double& x);

// Regularised upper incomplete gamma function Q(s, x) = Gamma(s, x)/Gamma(s)
// for s > 0 and x >= 0, in range for every shape; 0 where it underflows.
double RegularisedUpperGamma(double s, double x);

// ln Gamma(z) to full double precision, for z > 0.
double AccurateLogGamma(double z);

// GSL forms its upper incomplete gamma function, and so DGAMIC, for s > 0 and
// x > 0 as the product Gamma(s) Q(s, x). Split so, a caller with many x for
// one s computes Gamma(s) once and gets the very doubles of DGAMIC(s, x):
// GslGamma gives Gamma(s) (false where GSL cannot), UpperGammaGivenGamma the
// product, +infinity on overflow and 0 on underflow as DGAMIC.
bool GslGamma(double s, double& gamma_s);
double UpperGammaGivenGamma(double s, double x, double gamma_s);

}  // namespace boolsaxs
