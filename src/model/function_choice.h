// The run's choice of covariance of the combined set (by set operation and
// number of scales), stored once in the module-level CovFunction.
#pragma once

#include "model/random_set_model.h"

#include <string_view>

namespace boolsaxs {

// Sets CovFunction from the model's SetOperation and Ns and returns whether
// the run has isolated grains (operation 1, a law of one radius and a volume
// fraction of scale 1 equal to 0). An operation 2, 3 or 6 with a scale count
// other than 2 and 3 writes "Number of scales not implemented" and ends the
// run. Reads LawKind, SetOperation, Ns and Vv(1) of the model.
bool ChooseCovFunction(const RandomSetModel& model);

// Writes "Number of scales not implemented" and ends the run.
[[noreturn]] void EndRunScalesNotImplemented();

}  // namespace boolsaxs
