#include "model/integral_range.h"

#include "model/model_functions.h"
#include "slatec/slatec.h"
#include "text/console.h"

namespace boolsaxs {
namespace {

constexpr int kQuadratureLimit = 10000;

// Halvings of the scale tried below r76(1): down to 2^-200 r76(1), far below
// any distance at which a covariance of positive variance is still 0.
constexpr int kMaxHalvings = 200;

// The quadrature's work space, allocated once for the process on first use.
QuadratureWorkspace& IRangeWorkspace() {
    static QuadratureWorkspace workspace(kQuadratureLimit);
    return workspace;
}

// DQAGI of IRange2_Integrand over [0, +inf) with IRangeScale = s; an abnormal
// return writes its line. The estimate, as returned.
double IntegrateAtScale(double s) {
    IRangeScale = s;
    double result = 0.0;
    double abserr = 0.0;
    int neval = 0;
    int ier = 0;
    int last = 0;
    DQAGI(&IRange2_Integrand, 0.0, 1, 1e-6, 1e-8, result, abserr, neval, ier, kQuadratureLimit,
          4 * kQuadratureLimit, last, IRangeWorkspace());
    if (ier != 0) FreeFormLine().Text("IRange2 : ier DQAGI = ").Int(ier).Write();
    return result;
}

// The first of x, x/2, x/4, ... at which F = r^2 C(r) is not 0, or 0 when
// there is none. A covariance of positive variance is not 0 near the origin
// (C(0) is the variance); when it is 0 from some distance on, the quadrature
// sees it at this scale, where it does not at a larger one.
double ScaleWhereCovarianceIsNotZero(double x) {
    IRangeScale = 1.0;
    for (int k = 0; k <= kMaxHalvings && x > 0.0; ++k, x *= 0.5) {
        if (IRange2_Integrand(x) != 0.0) return x;
    }
    return 0.0;
}

}  // namespace

double IRange2_Integrand(const double& t) {
    const double x = t * IRangeScale;
    return (x * x) * CovFunction(KFunction, *IRangeModel, x);
}

double SearchIntegralRangeScale(double x0, bool* ended_on_zero) {
    // x_k = 2^k x0 for k = 1 .. 10; the first with F(x_(k-1)) > F(x_k), else x_10.
    double x = x0;
    double previous = IRange2_Integrand(x);
    bool decreased = false;
    for (int k = 1; k <= 10; ++k) {
        x = 2.0 * x;
        const double current = IRange2_Integrand(x);
        if (previous > current) {
            decreased = true;
            break;
        }
        previous = current;
    }
    if (ended_on_zero != nullptr) *ended_on_zero = !decreased && previous == 0.0;
    return x;
}

void ComputeIntegralRange(RandomSetModel& model, bool isolated_grains) {
    if (isolated_grains) {
        model.IRange = model.Vgrain(1) * model.Vgrain(1);
        return;
    }
    IRangeModel = &model;
    IRangeScale = 1.0;
    bool ended_on_zero = false;
    double s = SearchIntegralRangeScale(model.r76(1), &ended_on_zero);

    // The search and one quadrature serve every covariance that is not 0 at
    // r76(1). One that is 0 there and beyond, with a positive variance, is
    // integrated at the scale below r76(1) from where it is not 0; so is one
    // whose integral comes out 0 or negative at a scale where it is 0.
    const bool positive_variance = model.Variance > 0.0;
    if (positive_variance && ended_on_zero) {
        const double below = ScaleWhereCovarianceIsNotZero(model.r76(1));
        if (below > 0.0) s = below;
    }
    double result = IntegrateAtScale(s);
    if (positive_variance && !ended_on_zero && result <= 0.0) {
        const double again = ScaleWhereCovarianceIsNotZero(s);
        if (again > 0.0 && again != s) {
            s = again;
            result = IntegrateAtScale(s);
        }
    }

    model.IRange = ((12.566370614359172 * result) * s) / model.Variance;
}

}  // namespace boolsaxs
