// Shared by the model tests: set up a model from a list of scales, and an independent
// description of the combined set by the membership states of its points.
#pragma once

#include "model/one_based_array.h"
#include "model/random_set_model.h"

#include <string>
#include <vector>

namespace boolsaxs::testing_support {

struct ScaleInput {
    double vv;   // volume fraction
    double p1;   // first law parameter (radius, mean, scale or mu)
    double p2;   // second law parameter
    double nu;   // aspect ratio
};

OneBasedArray<double> MakeArray(const std::vector<double>& values);

// SetupModel with N = 1024, M = 8 and the given scales.
void SetupFromScales(RandomSetModel& model, const std::string& law, int set_operation,
                     const std::vector<ScaleInput>& scales, int mean_and_deviation = 0,
                     const std::string& norm_x = "rv(1)");

// Covariogram of a ball of radius R at distance r.
double BallCovariogram(double R, double r);

// Centred covariance q^2 (exp(theta g_R(r)) - 1) of a Boolean model of balls
// of radius R with volume fraction p.
double BooleanBallCovariance(double p, double R, double r);

// Whether a point lies in the combined set of the operation, given its
// membership of each scale.
bool InCombinedSet(int set_operation, const std::vector<bool>& in_scale);

// Volume fraction of the combined set: the probabilities of the membership
// states of one point (scales independent), summed over the states in the set.
double EnumeratedFraction(int set_operation, const std::vector<double>& p);

// Centred covariance of the combined set from the joint membership states of
// two points. For each scale, with c its centred covariance:
// both in p^2 + c, both out q^2 + c, one in and one out p q - c.
double EnumeratedCovariance(int set_operation, const std::vector<double>& p,
                            const std::vector<double>& c);

}  // namespace boolsaxs::testing_support
