#include "model/set_operation.h"

#include "model/model_functions.h"
#include "model/set_covariances.h"
#include "model/size_law.h"
#include "system/process.h"
#include "text/console.h"

namespace boolsaxs {
namespace {

// The scales an operation reads: scale 1 alone; all of the model's scales,
// two or three; or scales 1 to 3.
enum class Members { kScale1, kTwoOrThree, kScales1To3 };

// One operation: the scales it reads and its covariance routine with two and
// with three scales (set_covariances.h); an operation of fixed members has
// one routine for every count.
struct OperationRow {
    Members members;
    CovFunctionPtr two_scales;
    CovFunctionPtr three_scales;
};

// The operations by code, 1 to 6.
constexpr OperationRow kOperations[] = {
    {Members::kScale1, &CovBoolean1, &CovBoolean1},
    {Members::kTwoOrThree, &CovUnion2, &CovUnion3},
    {Members::kTwoOrThree, &CovInter2, &CovInter3},
    {Members::kScales1To3, &CovInter12UnionCompl1Inter3, &CovInter12UnionCompl1Inter3},
    {Members::kScales1To3, &CovInter12Union3, &CovInter12Union3},
    {Members::kTwoOrThree, &CovCompl1Inter2, &CovCompl1Inter3},
};
constexpr int kOperationCount = static_cast<int>(sizeof kOperations / sizeof kOperations[0]);

// The row of a code; none for a code that names no operation.
const OperationRow* RowOf(int code) {
    return code >= 1 && code <= kOperationCount ? &kOperations[code - 1] : nullptr;
}

// Whether the combined set's totals can be formed from the scales the model
// has: operation 1 reads scale 1, operations 4 and 5 read scales 1 to 3, and
// a code outside 1..6 names no combination. Operations 2, 3 and 6 are
// settled by their own scale-count rules.
bool TotalsServed(const OperationRow* row, int ns) {
    if (row == nullptr) return false;
    switch (row->members) {
        case Members::kScale1: return ns >= 1;
        case Members::kTwoOrThree: return true;
        case Members::kScales1To3: return ns >= 3;
    }
    return false;
}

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

int ScalesThatEnter(const RandomSetModel& model) {
    const OperationRow* row = RowOf(model.SetOperation);
    return row != nullptr && row->members == Members::kScale1 ? 1 : model.Ns;
}

CombinedFraction CombinedSetFraction(const RandomSetModel& model) {
    if (!TotalsServed(RowOf(model.SetOperation), model.Ns)) EndRunScalesNotImplemented();
    // u and w: the products of the fractions and of their complements.
    double u = 1.0;
    double w = 1.0;
    for (int i = 1; i <= model.Ns; ++i) {
        u = u * model.Vv(i);
        w = w * model.Qv(i);
    }
    CombinedFraction f;
    switch (model.SetOperation) {
        case 1:
            f.pT = model.Vv(1);
            f.qT = model.Qv(1);
            break;
        case 2:
            f.qT = w;
            f.pT = 1.0 - w;
            break;
        case 3:
            f.pT = u;
            f.qT = 1.0 - u;
            break;
        case 4:
            // S1 n S2 and Compl(S1) n S3 are disjoint: their fractions add.
            f.pT = model.Vv(1) * model.Vv(2) + model.Qv(1) * model.Vv(3);
            f.qT = 1.0 - f.pT;
            break;
        case 5:
            // S3 is independent of S1 n S2.
            f.qT = (1.0 - model.Vv(1) * model.Vv(2)) * (1.0 - model.Vv(3));
            f.pT = 1.0 - f.qT;
            break;
        default:  // 6
            if (model.Ns == 2) {
                f.pT = model.Vv(2) * model.Qv(1);
            } else if (model.Ns == 3) {
                f.pT = (model.Vv(2) * model.Vv(3)) * model.Qv(1);
            } else {
                EndRunScalesNotImplemented();
            }
            f.qT = 1.0 - f.pT;
            break;
    }
    return f;
}

bool HasIsolatedGrains(const RandomSetModel& model) {
    // A zero fraction of grains of one radius: the model holds isolated
    // grains, described by the covariogram of one grain. -0 counts as 0,
    // not-a-number does not.
    const OperationRow* row = RowOf(model.SetOperation);
    return row != nullptr && row->members == Members::kScale1 && model.LawKind &&
           HasFixedRadius(*model.LawKind) && model.Vv(1) == 0.0;
}

bool ChooseCovFunction(const RandomSetModel& model) {
    const OperationRow* row = RowOf(model.SetOperation);
    // No covariance serves another code; the set-up refuses such a code
    // before it gets here.
    if (row == nullptr) EndRunScalesNotImplemented();
    const bool isolated_grains = HasIsolatedGrains(model);
    if (isolated_grains) {
        CovFunction = &CovGrain1;
    } else if (row->members == Members::kTwoOrThree) {
        CovFunction = ForTwoOrThreeScales(model.Ns, row->two_scales, row->three_scales);
    } else {
        CovFunction = row->two_scales;
    }
    return isolated_grains;
}

bool IsolatedGrainLayout(const RandomSetModel& model) {
    const OperationRow* row = RowOf(model.SetOperation);
    return row != nullptr && row->members == Members::kScale1 && model.theta(1) == 0.0;
}

}  // namespace boolsaxs
