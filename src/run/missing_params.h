// The parameters that the file may leave without a value. The flags LogScale,
// AbsScale and choix_r_s_moy_s_loi then take 0, as for any text other than
// "true", and LogShrink takes 0 (no thinning). nFFT, mFFT, Ns and the set
// operation have no sensible default: without them the run ends like a
// parameter error, with "SPECIAL MESSAGE Error : missing parameter " and the
// key, a pause of 3000 ms and exit status 0. This covers a missing, empty or
// header-only parameter file, which gives no value at all.
#pragma once

#include "run/run_parameters.h"

namespace boolsaxs {

// Gives the flags and LogShrink their defaults, or ends the run at the first
// of nFFT, mFFT, Ns and the operation key of two or three scales (ModOp2,
// ModOp3) that has no value.
void SettleMissingParams(RunParameters& params);

}  // namespace boolsaxs
