// Integral range of the combined set: 4 pi times the integral of r^2 C(r) over
// r from 0 to infinity, divided by the variance. The integrand's argument is
// scaled by a length s found by doubling r76 of scale 1 until r^2 C(r) first
// decreases; one semi-infinite quadrature then integrates it. A second,
// checking integral over the lengths of every scale replaces that result
// where the two differ by more than 1e-8 (see ComputeIntegralRange).
#pragma once

#include "model/random_set_model.h"

namespace boolsaxs {

// F(t) = (s t)^2 C(s t) with s = IRangeScale, C the module-level CovFunction
// evaluated with KFunction on *IRangeModel.
double IRange2_Integrand(const double& t);

// The scale search on x_k = 2^k x_0, k = 0..10, with F evaluated by
// IRange2_Integrand (IRangeScale is expected to be 1): the first x_k, k >= 1,
// with F(x_(k-1)) > F(x_k); x_10 when F never strictly decreases (equal values
// and not-a-number continue the doubling).
double SearchIntegralRangeScale(double x0);

// Sets model.IRange. For isolated grains it is the squared grain volume of
// scale 1, with no quadrature. Otherwise the scale search from r76(1) and one
// DQAGI quadrature of IRange2_Integrand over [0, +inf); an abnormal return
// writes "IRange2 : ier DQAGI = " and its code, and the estimate is used as
// returned. Its result is kept where it agrees to 1e-8 with the checking
// integral, which otherwise takes its place; IRangeScale is left at s. A
// zero variance leaves the integral range 0/0.
void ComputeIntegralRange(RandomSetModel& model, bool isolated_grains);

}  // namespace boolsaxs
