#include "run/missing_params.h"

#include "run/param_checks.h"

#include <optional>
#include <string>
#include <string_view>

namespace boolsaxs {
namespace {

void RequireValue(const std::optional<int>& field, std::string_view key) {
    if (!field) StopOnParameterError("SPECIAL MESSAGE Error : missing parameter " + std::string(key));
}

}  // namespace

void SettleMissingParams(RunParameters& params) {
    RequireValue(params.nFFT, "nFFT");
    RequireValue(params.mFFT, "mFFT");
    RequireValue(params.Ns, "Ns");
    // The operation is unset only for two scales without ModOp2 or three
    // scales without ModOp3.
    RequireValue(params.SetOperation, *params.Ns == 3 ? "ModOp3" : "ModOp2");

    if (!params.LogScale) params.LogScale = 0;
    if (!params.AbsScale) params.AbsScale = 0;
    if (!params.choix_r_s_moy_s_loi) params.choix_r_s_moy_s_loi = 0;
    if (!params.LogShrink) params.LogShrink = 0;
}

}  // namespace boolsaxs
