#include "model/function_choice.h"

#include "model/model_functions.h"
#include "model/set_covariances.h"
#include "model/size_law.h"
#include "system/process.h"
#include "text/console.h"
#include "text/fixed_text.h"

namespace boolsaxs {
namespace {

// The routine of an operation that combines all its scales, by their count.
CovFunctionPtr ForTwoOrThreeScales(int ns, CovFunctionPtr twoScales, CovFunctionPtr threeScales) {
    if (ns == 2) return twoScales;
    if (ns == 3) return threeScales;
    EndRunScalesNotImplemented();
}

}  // namespace

void EndRunScalesNotImplemented() {
    FreeFormLine().Text("Number of scales not implemented").Write();
    EndRun();
}

bool ChooseCovFunction(const RandomSetModel& model) {
    bool isolated_grains = false;
    const int ns = model.Ns;
    switch (model.SetOperation) {
        case 1:
            // A zero fraction of constant-radius grains: the model holds
            // isolated grains, described by the covariogram of one grain.
            // -0 counts as 0, not-a-number does not.
            if (model.LawKind && HasFixedRadius(*model.LawKind) && model.Vv(1) == 0.0) {
                isolated_grains = true;
                CovFunction = &CovGrain1;
            } else {
                CovFunction = &CovBoolean1;
            }
            break;
        case 2:
            CovFunction = ForTwoOrThreeScales(ns, &CovUnion2, &CovUnion3);
            break;
        case 3:
            CovFunction = ForTwoOrThreeScales(ns, &CovInter2, &CovInter3);
            break;
        case 4:
            CovFunction = &CovInter12UnionCompl1Inter3;
            break;
        case 5:
            CovFunction = &CovInter12Union3;
            break;
        case 6:
            CovFunction = ForTwoOrThreeScales(ns, &CovCompl1Inter2, &CovCompl1Inter3);
            break;
        default:
            // No covariance serves another code; the set-up refuses such a
            // code before it gets here.
            EndRunScalesNotImplemented();
    }
    return isolated_grains;
}

}  // namespace boolsaxs
