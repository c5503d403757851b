#include "run/param_checks.h"

#include "model/size_law.h"
#include "system/process.h"
#include "text/console.h"
#include "text/fixed_text.h"
#include "text/number_layouts.h"

#include <algorithm>
#include <climits>
#include <optional>
#include <string>

namespace boolsaxs {
namespace {

constexpr int kPerScaleSlots = 3;

// The mFFT that the run may use: at most nFFT-3, else lowered to nFFT-4.
// Worked in 64 bits so that no exponent near the 32-bit limits wraps; a
// lowered value below the 32-bit range is held at its lowest value, which
// the range checks then reject.
void LowerSamplingExponent(RunParameters& params) {
    const long long nFFT = params.nFFT.value();
    const long long mFFT = params.mFFT.value();
    if (mFFT <= nFFT - 3) return;
    WriteConsoleLine("SPECIAL MESSAGE Warning : mFFT>nFFT-3, forced to nFFT-4");
    Pause(1000);
    const long long lowered = std::max<long long>(nFFT - 4, INT_MIN);
    params.mFFT = static_cast<int>(lowered);
    WriteConsoleLine("SPECIAL PARAM mFFT " + Integer(lowered, 2));
}

[[noreturn]] void StopForScale(std::string_view text, int scale) {
    StopOnParameterError(std::string(text) + Integer(scale, 2));
}

}  // namespace

void StopOnParameterError(std::string_view line) {
    WriteConsoleLine(line);
    Pause(3000);
    EndRun();
}

void CheckParams(RunParameters& params) {
    LowerSamplingExponent(params);

    const int ns = params.Ns.value();
    if (ns == 2 && (params.SetOperation.value() == 4 || params.SetOperation.value() == 5)) {
        StopOnParameterError("SPECIAL MESSAGE Please use Union-Intersection with nscale=3");
    }

    const int scales = std::min(ns, kPerScaleSlots);
    const bool byMeanAndDeviation = params.choix_r_s_moy_s_loi.value() == 1;
    const std::optional<SizeLaw> law = SizeLawNamed(params.Law);
    const bool lawHasSigma = law && SecondParameterMustBePositive(*law);
    for (int scale = 1; scale <= scales; ++scale) {
        if (byMeanAndDeviation && params.LawParam1[scale - 1] <= 0.0) {
            StopForScale("SPECIAL MESSAGE Error : negative radius for scale ", scale);
        }
        if (lawHasSigma && params.LawParam2[scale - 1] <= 0.0) {
            StopForScale("SPECIAL MESSAGE Error : negative sigma for scale ", scale);
        }
    }
    for (int scale = 1; scale <= scales; ++scale) {
        if (params.XForm[scale - 1] <= 0.0) {
            StopForScale("SPECIAL MESSAGE Error : negative ellipsoid form factor for scale ", scale);
        }
    }
}

}  // namespace boolsaxs
