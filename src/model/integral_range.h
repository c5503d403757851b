// Integral range of the combined set: 4 pi times the integral of r^2 C(r) over
// r from 0 to infinity, divided by the variance. The integrand's argument is
// scaled by a length s found by doubling r76 of scale 1 until r^2 C(r) first
// decreases (or, for a covariance already 0 at r76 of scale 1, by halving it
// until r^2 C(r) is not 0); one semi-infinite quadrature then integrates it.
#pragma once

#include "model/random_set_model.h"

namespace boolsaxs {

// F(t) = (s t)^2 C(s t) with s = IRangeScale, C the module-level CovFunction
// evaluated with KFunction on *IRangeModel.
double IRange2_Integrand(const double& t);

// The scale search on x_k = 2^k x_0, k = 0..10, with F evaluated by
// IRange2_Integrand (IRangeScale is expected to be 1): the first x_k, k >= 1,
// with F(x_(k-1)) > F(x_k); x_10 when F never strictly decreases (equal values
// and not-a-number continue the doubling). When asked, tells whether the
// search ended so with F(x_10) = 0.
double SearchIntegralRangeScale(double x0, bool* ended_on_zero = nullptr);

// Sets model.IRange. For isolated grains it is the squared grain volume of
// scale 1, with no quadrature; otherwise the scale search from r76(1) and one
// DQAGI quadrature of IRange2_Integrand over [0, +inf). An abnormal return of
// the quadrature writes "IRange2 : ier DQAGI = " and its code, and the
// estimate is used as returned.
//
// With a positive variance, a covariance that is 0 from r76(1) on (the search
// ends on F = 0 without a decrease) is integrated instead at the first of
// r76(1)/2, r76(1)/4, ... at which F is not 0; and when the quadrature gives
// 0 or less at a scale s where F is 0, it is integrated once more at the
// first of s/2, s/4, ... at which F is not 0. A zero variance leaves the
// integral range 0/0.
void ComputeIntegralRange(RandomSetModel& model, bool isolated_grains);

}  // namespace boolsaxs
