// The set operations that combine the scales into one random set, one unit
// for everything that depends on the operation code (SetOperation):
//   1  scale 1 alone              4  (S1 n S2) u (Compl(S1) n S3)
//   2  union of the scales        5  (S1 n S2) u S3
//   3  intersection of the scales 6  Compl(S1) n S2, Compl(S1) n S2 n S3
// which scales enter, the volume fraction of the combined set, the
// covariance function, and the isolated-grain case.
#pragma once

#include "model/random_set_model.h"

namespace boolsaxs {

// The number of scales that enter the combined set: scale 1 alone under
// operation 1, every scale of the model otherwise.
int ScalesThatEnter(const RandomSetModel& model);

// Volume fraction pT of the combined set and its complement qT, from the
// fractions Vv and complements Qv of the model's scales. Ends the run with
// "Number of scales not implemented" when the model lacks a scale that the
// operation reads (operation 1 without a scale, 4 and 5 with fewer than
// three), for a code outside 1..6, and for operation 6 with a scale count
// other than 2 and 3; operations 2 and 3 are settled by ChooseCovFunction.
struct CombinedFraction {
    double pT = 0.0;
    double qT = 0.0;
};
CombinedFraction CombinedSetFraction(const RandomSetModel& model);

// Whether the run has isolated grains: operation 1, a law of one radius
// (size_law.h) and a volume fraction of scale 1 equal to 0 (-0 counts as 0,
// not-a-number does not). The covariance is then the covariogram of one
// grain of scale 1 itself. Reads SetOperation, LawKind and Vv(1).
bool HasIsolatedGrains(const RandomSetModel& model);

// Sets CovFunction from the model's SetOperation and Ns and returns whether
// the run has isolated grains (HasIsolatedGrains). An operation 2, 3 or 6 with a
// scale count other than 2 and 3 writes "Number of scales not implemented"
// and ends the run.
bool ChooseCovFunction(const RandomSetModel& model);

// Whether the intensities are kept undivided by the variance: operation 1
// with a Boolean intensity of scale 1 equal to 0 (-0 counts, not-a-number
// does not). That holds for isolated grains, and also for a volume fraction
// of 0 under a law of many radii, where the covariance and the intensities
// are 0 at every distance.
bool IsolatedGrainLayout(const RandomSetModel& model);

// Writes "Number of scales not implemented" and ends the run.
[[noreturn]] void EndRunScalesNotImplemented();

}  // namespace boolsaxs
