// A model record filled by hand, for tests of the steps that read a set-up
// model: the arrays that the intensity computation and the results writer
// read, allocated (not initialised) for Ns scales and a transform of length N.
#pragma once

#include "model/random_set_model.h"

namespace boolsaxs {

void AllocateHandFilledModel(RandomSetModel& model, int Ns, int N, int M);

}  // namespace boolsaxs
