// The checks of the run parameters once they are read, before the transform
// length is formed and the model is set up. A parameter error writes its one
// "SPECIAL MESSAGE" line, pauses 3 seconds so that the line can be seen, and
// ends the run with exit status 0; no results file is written.
#pragma once

#include "run/run_parameters.h"

#include <string_view>

namespace boolsaxs {

// Writes the error line, pauses 3000 ms and ends the run.
[[noreturn]] void StopOnParameterError(std::string_view line);

// Lowers an mFFT above nFFT-3 to nFFT-4 (a warning line, a pause of 1000 ms,
// then "SPECIAL PARAM mFFT " and the new value in two columns). Then ends the
// run at the first invalid value: two scales combined by an operation that
// needs three; scale by scale, a mean radius of 0 or less (laws given by mean
// and deviation) and a second law parameter of 0 or less (the gamma and
// log-normal laws, see size_law.h); then, in a second pass, a form factor of 0 or less. Zero
// fails although the lines say negative; NaN passes. The scale loops never
// look past the third slot, whatever Ns says.
//
// nFFT, mFFT, Ns, SetOperation and choix_r_s_moy_s_loi must hold values.
void CheckParams(RunParameters& params);

}  // namespace boolsaxs
