// Grain covariograms by size law: closed forms for spheres, polar-angle
// quadratures (spheroid_covariograms.h) for every other aspect ratio.
#pragma once

#include "model/law_record.h"

namespace boolsaxs {

double KConst(const double& r, const LawRecord& law, const double& nu);
double KExp(const double& r, const LawRecord& law, const double& nu);
double KGamma(const double& r, const LawRecord& law, const double& nu);
double KLogNormal(const double& r, const LawRecord& law, const double& nu);

}  // namespace boolsaxs
