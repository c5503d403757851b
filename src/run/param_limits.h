// The limits of the run that the parameter checks leave open. The transform
// length 2^nFFT and the factor 2^(nFFT-mFFT) are 32-bit powers of two, the
// intensity step needs mFFT of at least 1, the per-scale fields have three
// slots, and the normalisation must be one the model knows. Called after the
// parameter checks, so that a lowered mFFT is the one tested; a value out of
// its limits ends the run like a parameter error, with a "SPECIAL MESSAGE
// Error : " line that names the parameter and its value.
#pragma once

#include "run/run_parameters.h"

namespace boolsaxs {

// Ends the run at the first of: Ns outside 1..3, nFFT above 30, mFFT below 1,
// norm_x other than "rv(1)", "rg(1)" and "isolated", and, scale by scale, a
// first law parameter prm1_r_i of 0 or less (absent reads as 0) for the laws
// whose first own parameter is a length (size_law.h), given by their own
// parameters (choix_r_s_moy_s_loi other than 1).
void CheckParamLimits(const RunParameters& params);

}  // namespace boolsaxs
