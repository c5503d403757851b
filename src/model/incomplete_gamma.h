// The upper incomplete gamma function and the logarithm of the gamma function
// of the closed form of the gamma size law for spheres. The GSL-backed forms
// that must match DGAMIC are in slatec/slatec.h.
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

}  // namespace boolsaxs
