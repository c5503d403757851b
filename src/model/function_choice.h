// The run's choice of grain covariogram (by size law) and of covariance of the
// combined set (by set operation and number of scales), stored once in the
// module-level KFunction and CovFunction.
#pragma once

#include "model/random_set_model.h"

#include <string_view>

namespace boolsaxs {

// Sets KFunction from the law name (exact, case-sensitive, trailing blanks
// ignored). An unknown name writes "Unknown distribution law : " and the name
// without its trailing blanks, and ends the run.
void ChooseKFunction(std::string_view law);

// Sets CovFunction from the model's SetOperation and Ns and returns whether
// the run has isolated grains (operation 1, law "Constant" and a volume
// fraction of scale 1 equal to 0). An operation 2, 3 or 6 with a scale count
// other than 2 and 3 writes "Number of scales not implemented" and ends the
// run. Reads Law, SetOperation, Ns and Vv(1) of the model.
bool ChooseCovFunction(const RandomSetModel& model);

// Writes "Number of scales not implemented" and ends the run.
[[noreturn]] void EndRunScalesNotImplemented();

}  // namespace boolsaxs
