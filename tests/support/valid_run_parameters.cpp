/*
 * Fills a RunParameters with one set of values that pass the checks, for tests to copy and change
 * field by field.
 */
#include "support/valid_run_parameters.h"

#include "text/fixed_text.h"

namespace boolsaxs::testing_support {

RunParameters ValidRunParameters() {
    RunParameters p;
    p.nFFT = 14;
    p.mFFT = 11;
    p.Ns = 3;
    p.Law = FixedText("Gamma", 30);
    p.SetOperation = 2;
    p.choix_r_s_moy_s_loi = 1;
    // Only the first three entries of each scale array are set, matching Ns = 3.
    for (int i = 0; i < 3; ++i) {
        p.LawParam1[i] = 10.0;
        p.LawParam2[i] = 2.0;
        p.XForm[i] = 1.0;
    }
    p.norm_x = FixedText("rv(1)", 30);
    return p;
}

}  // namespace boolsaxs::testing_support
