// The function contracts of the model and the module-level references that
// the set-up chooses once per run.
#pragma once

#include "model/law_record.h"

namespace boolsaxs {

struct RandomSetModel;

// Mean covariogram of one grain, averaged over the size law and directions:
// K(r, law record, aspect ratio).
using KFunctionPtr = double (*)(const double& r, const LawRecord& law, const double& nu);

// Centred covariance of the combined set: C(K, model, r).
using CovFunctionPtr = double (*)(KFunctionPtr K, const RandomSetModel& model, const double& r);

// Module-level references, set by SetupModel (not reentrant).
extern KFunctionPtr KFunction;
extern CovFunctionPtr CovFunction;
extern const RandomSetModel* IRangeModel;
extern double IRangeScale;

}  // namespace boolsaxs
