// Run parameters as the parameter file reader leaves them, valid for every
// check: each test changes the values it is about.
#pragma once

#include "run/run_parameters.h"

namespace boolsaxs::testing_support {

// Three scales of Gamma laws by mean and deviation (mean radius 10, deviation
// 2, form factor 1), set operation 2, nFFT 14 with the highest mFFT that is
// not lowered (11), norm_x "rv(1)"; the flags and LogShrink stay unset.
RunParameters ValidRunParameters();

}  // namespace boolsaxs::testing_support
