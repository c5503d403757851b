// FFTW's planning data (wisdom) for the in-place real transforms of the
// power-of-two lengths, made when the program is built by asking FFTW for
// the very plans that FFTW_ESTIMATE chooses, on buffers of each alignment
// that the program's arrays may have. With it a plan is found without the
// planner's search; a length or an alignment without data, or data that this
// FFTW or this processor cannot use, is planned as before.
#pragma once

namespace boolsaxs {

// The planning data of the length 2^exponent as FFTW's wisdom text, or null.
const char* ShippedPlanningData(int exponent);

}  // namespace boolsaxs
