#include "model/integral_range.h"

#include "model/model_functions.h"
#include "platform/slatec.h"
#include "text/console.h"

namespace boolsaxs {
namespace {

constexpr int kQuadratureLimit = 10000;

// The quadrature's work space, allocated once for the process on first use.
QuadratureWorkspace& IRangeWorkspace() {
    static QuadratureWorkspace workspace(kQuadratureLimit);
    return workspace;
}

}  // namespace

double IRange2_Integrand(const double& t) {
    const double x = t * IRangeScale;
    return (x * x) * CovFunction(KFunction, *IRangeModel, x);
}

double SearchIntegralRangeScale(double x0) {
    // x_k = 2^k x0 for k = 1 .. 10; the first with F(x_(k-1)) > F(x_k), else x_10.
    double x = x0;
    double previous = IRange2_Integrand(x);
    for (int k = 1; k <= 10; ++k) {
        x = 2.0 * x;
        const double current = IRange2_Integrand(x);
        if (previous > current) break;
        previous = current;
    }
    return x;
}

void ComputeIntegralRange(RandomSetModel& model, bool isolated_grains) {
    if (isolated_grains) {
        model.IRange = model.Vgrain(1) * model.Vgrain(1);
        return;
    }
    IRangeModel = &model;
    IRangeScale = 1.0;
    const double s = SearchIntegralRangeScale(model.r76(1));
    IRangeScale = s;

    double result = 0.0;
    double abserr = 0.0;
    int neval = 0;
    int ier = 0;
    int last = 0;
    DQAGI(&IRange2_Integrand, 0.0, 1, 1e-6, 1e-8, result, abserr, neval, ier, kQuadratureLimit,
          4 * kQuadratureLimit, last, IRangeWorkspace());
    if (ier != 0) FreeFormLine().Text("IRange2 : ier DQAGI = ").Int(ier).Write();

    model.IRange = ((12.566370614359172 * result) * s) / model.Variance;
}

}  // namespace boolsaxs
