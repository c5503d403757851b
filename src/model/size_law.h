// The size laws of the grain radius, one unit for everything that depends on
// the law: the law a parameter text names (the only place that reads the
// texts), the law record of a scale, the moments and characteristic lengths,
// the grain covariogram, what the parameter checks require of the law's
// inputs, the bound of the covariogram's tail and the handling of narrow laws.
// The law is turned from its text into a SizeLaw once; everything else is
// found from that value.
#pragma once

#include "model/law_record.h"
#include "model/model_functions.h"

#include <optional>
#include <string_view>

namespace boolsaxs {

enum class SizeLaw { kConstant, kExponential, kGamma, kLogNormal };

// The text of each law in the parameter file.
struct SizeLawName {
    const char* text;
    SizeLaw law;
};
inline constexpr SizeLawName kSizeLawNames[] = {
    {"Constant", SizeLaw::kConstant},
    {"Exponential", SizeLaw::kExponential},
    {"Gamma", SizeLaw::kGamma},
    {"Log-Normal", SizeLaw::kLogNormal},
};

// The law a text names (kSizeLawNames), exact and case-sensitive, trailing
// blanks ignored; empty for another text.
std::optional<SizeLaw> SizeLawNamed(std::string_view text);

// The size-law record of one scale from its two law inputs: the mean radius
// and its standard deviation when by_mean_and_deviation, else the law's own
// parameters (see law_record.h for the slots). An unknown law (empty) leaves
// the record at 0.
LawRecord MakeLawRecord(std::optional<SizeLaw> law, bool by_mean_and_deviation, double p1,
                        double p2);

// The characteristic lengths and the mean volume of the grains of one scale
// with aspect ratio nu.
struct GrainMoments {
    double rv = 0.0;      // E[R^4]/E[R^3]
    double rg = 0.0;      // radius of gyration, sqrt((nu^2 + 2)/5) E[R]
    double r76 = 0.0;     // E[R^7]/E[R^6]
    double Vgrain = 0.0;  // (4 pi/3) nu E[R^3]
};
GrainMoments GrainMomentsOf(SizeLaw law, const LawRecord& rec, double nu);

// The constant law has one radius: only there does a volume fraction of 0
// make the Boolean intensity 0 by itself and leave isolated grains.
bool HasFixedRadius(SizeLaw law);

// The largest diameter 2 R max(1, nu) of the grains of one scale, beyond
// which their covariogram is 0: known for the constant law only.
std::optional<double> LargestGrainDiameter(SizeLaw law, const LawRecord& rec, double nu);

// The mean radius E[R] of the grains of one scale.
double MeanRadius(SizeLaw law, const LawRecord& rec);

// The mean covariogram of one grain under the law (grain_covariograms.h).
KFunctionPtr GrainCovariogramOf(SizeLaw law);

// Sets KFunction for the law. An unknown law (empty) writes "Unknown
// distribution law : " and the text without its trailing blanks, and ends the
// run.
void ChooseKFunction(std::optional<SizeLaw> law, std::string_view text);

// What the parameter checks require of the law's inputs: the gamma and
// log-normal laws have a second parameter (shape or sigma, or the deviation)
// that must be above 0; the constant, exponential and gamma laws given by
// their own parameters have a length as their first.
bool SecondParameterMustBePositive(SizeLaw law);
bool FirstOwnParameterIsLength(SizeLaw law);

// An upper bound of K(r)/K(0) for the size-averaged covariogram of spheroids
// of aspect ratio nu under the law (exponential, gamma, log-normal);
// +infinity where the law values, the aspect ratio or the distance are
// outside their ranges, and for the constant law.
double SizeLawTailBound(SizeLaw law, double r, const LawRecord& rec, double nu);

// A gamma law so narrow (shape k so large) that Gamma(k + 3) is beyond the
// double range: its moments are formed divided by Gamma(k) instead.
bool NarrowGammaLaw(double k);

}  // namespace boolsaxs
