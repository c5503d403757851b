#include "run/param_limits.h"

#include "model/size_law.h"
#include "text/fixed_text.h"
#include "run/accepted_words.h"
#include "run/param_checks.h"

#include <fmt/format.h>

#include <optional>

namespace boolsaxs {

void CheckParamLimits(const RunParameters& params) {
    const int ns = params.Ns.value();
    if (ns < 1 || ns > 3) {
        StopOnParameterError(fmt::format("SPECIAL MESSAGE Error : Ns = {}, must be 1, 2 or 3", ns));
    }
    const int nFFT = params.nFFT.value();
    if (nFFT > 30) {
        StopOnParameterError(fmt::format("SPECIAL MESSAGE Error : nFFT = {}, must be 30 or less", nFFT));
    }
    const int mFFT = params.mFFT.value();
    if (mFFT < 1) {
        StopOnParameterError(fmt::format("SPECIAL MESSAGE Error : mFFT = {}, must be 1 or more", mFFT));
    }
    const auto& normX = params.norm_x;
    if (!IsAccepted(normX, kNormalisations)) {
        StopOnParameterError(fmt::format(
            "SPECIAL MESSAGE Error : norm_x = \"{}\", must be \"rv(1)\", \"rg(1)\" or \"isolated\"",
            TrimRight(normX)));
    }
    // A radius, an exponential mean or a gamma scale given as the law's own
    // first parameter is a length and must be above 0; the log-normal mean of
    // ln R may be any real.
    const std::optional<SizeLaw> law = SizeLawNamed(params.Law);
    const bool firstIsLength = law && FirstOwnParameterIsLength(*law);
    if (firstIsLength && params.choix_r_s_moy_s_loi.value() != 1) {
        for (int scale = 1; scale <= ns; ++scale) {
            const double length = params.LawParam1[scale - 1];
            if (length <= 0.0) {
                StopOnParameterError(fmt::format(
                    "SPECIAL MESSAGE Error : prm1_r_{} = {}, must be above 0", scale, length));
            }
        }
    }
}

}  // namespace boolsaxs
