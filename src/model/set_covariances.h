// Centred covariance C(r) of the combined random set, one routine per set
// operation and number of scales. Every routine but CovGrain1 builds on the
// Boolean term of each scale it uses, evaluating the scales in the order 1, 2,
// 3 with exactly one call of K per scale, and combines the terms last.
#pragma once

#include "model/model_functions.h"
#include "model/random_set_model.h"

namespace boolsaxs {

// Centred covariance c_i = q_i^2 (exp(theta_i K_i(r)) - 1) of the Boolean
// model of scale i; K is called once.
double BooleanTerm(KFunctionPtr K, const RandomSetModel& model, int scale, const double& r);

// Scale 1 alone.
double CovBoolean1(KFunctionPtr K, const RandomSetModel& model, const double& r);
// Isolated grains: the mean covariogram of one grain of scale 1 itself.
double CovGrain1(KFunctionPtr K, const RandomSetModel& model, const double& r);
// S1 u S2 and S1 u S2 u S3.
double CovUnion2(KFunctionPtr K, const RandomSetModel& model, const double& r);
double CovUnion3(KFunctionPtr K, const RandomSetModel& model, const double& r);
// S1 n S2 and S1 n S2 n S3.
double CovInter2(KFunctionPtr K, const RandomSetModel& model, const double& r);
double CovInter3(KFunctionPtr K, const RandomSetModel& model, const double& r);
// Compl(S1) n S2 and Compl(S1) n S2 n S3.
double CovCompl1Inter2(KFunctionPtr K, const RandomSetModel& model, const double& r);
double CovCompl1Inter3(KFunctionPtr K, const RandomSetModel& model, const double& r);
// (S1 n S2) u S3.
double CovInter12Union3(KFunctionPtr K, const RandomSetModel& model, const double& r);
// (S1 n S2) u (Compl(S1) n S3).
double CovInter12UnionCompl1Inter3(KFunctionPtr K, const RandomSetModel& model, const double& r);

}  // namespace boolsaxs
