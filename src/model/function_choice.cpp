#include "model/function_choice.h"

#include "model/grain_covariograms.h"
#include "model/model_functions.h"
#include "model/set_covariances.h"
#include "platform/process.h"
#include "run/console.h"
#include "run/fixed_text.h"

namespace boolsaxs {

void EndRunScalesNotImplemented() {
    FreeFormLine().Text("Number of scales not implemented").Write();
    EndRun();
}

void ChooseKFunction(std::string_view law) {
    if (SameText(law, "Constant")) {
        KFunction = &KConst;
    } else if (SameText(law, "Exponential")) {
        KFunction = &KExp;
    } else if (SameText(law, "Gamma")) {
        KFunction = &KGamma;
    } else if (SameText(law, "Log-Normal")) {
        KFunction = &KLogNormal;
    } else {
        FreeFormLine().Text("Unknown distribution law : ").Text(TrimRight(law)).Write();
        EndRun();
    }
}

bool ChooseCovFunction(const RandomSetModel& model) {
    bool isolated_grains = false;
    const int ns = model.Ns;
    switch (model.SetOperation) {
        case 1:
            // A zero fraction of constant-radius grains: the model holds
            // isolated grains, described by the covariogram of one grain.
            // -0 counts as 0, not-a-number does not.
            if (SameText(model.Law, "Constant") && model.Vv(1) == 0.0) {
                isolated_grains = true;
                CovFunction = &CovGrain1;
            } else {
                CovFunction = &CovBoolean1;
            }
            break;
        case 2:
            if (ns == 2) {
                CovFunction = &CovUnion2;
            } else if (ns == 3) {
                CovFunction = &CovUnion3;
            } else {
                EndRunScalesNotImplemented();
            }
            break;
        case 3:
            if (ns == 2) {
                CovFunction = &CovInter2;
            } else if (ns == 3) {
                CovFunction = &CovInter3;
            } else {
                EndRunScalesNotImplemented();
            }
            break;
        case 4:
            CovFunction = &CovInter12UnionCompl1Inter3;
            break;
        case 5:
            CovFunction = &CovInter12Union3;
            break;
        case 6:
            if (ns == 2) {
                CovFunction = &CovCompl1Inter2;
            } else if (ns == 3) {
                CovFunction = &CovCompl1Inter3;
            } else {
                EndRunScalesNotImplemented();
            }
            break;
        default:
            // No covariance serves another code; the set-up refuses such a
            // code before it gets here.
            EndRunScalesNotImplemented();
    }
    return isolated_grains;
}

}  // namespace boolsaxs
