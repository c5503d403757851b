/*
 * Holds the run's chosen covariance functions and integral-range quadrature state, null or zero
 * until assigned.
 */
#include "model/model_functions.h"

namespace boolsaxs {

KFunctionPtr KFunction = nullptr;
CovFunctionPtr CovFunction = nullptr;
const RandomSetModel* IRangeModel = nullptr;
double IRangeScale = 0.0;

}  // namespace boolsaxs
