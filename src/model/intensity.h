// The scattering intensity I(q) and the specific surface Sv of the combined
// set, from its centred covariance C(r) sampled on a regular grid and one
// forward real discrete Fourier transform.
#pragma once

namespace boolsaxs {

struct RandomSetModel;

// Writes Sv and the whole spectrum buffer of a model that SetupModel has
// filled. Afterwards element k (k = 1 .. N/2-1) of the buffer holds q_k times
// the normalisation length, q_k = pi k / (M L), and element N/2+k
// (k = 1 .. N/2-2) holds I(q_k) divided by the variance, or I(q_k) itself for
// isolated grains (set operation 1 with a Boolean intensity of 0 at scale 1).
// Ends the run (FailRun) when the grid cannot be formed, when the transform
// fails or when memory runs out.
void ComputeIntensity(RandomSetModel& model);

}  // namespace boolsaxs
