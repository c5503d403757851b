/*
 * Checks how SettleMissingParams treats a RunParameters with unset fields. A missing required
 * parameter ends the run with a console report naming its key. Unset flags and thinning instead
 * fall back to 0, with no output.
 */
#include "run/missing_params.h"

#include "support/ended_run.h"
#include "support/valid_run_parameters.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace boolsaxs {
namespace {

using testing_support::EndedRun;
using testing_support::RunToEnd;
using testing_support::ValidRunParameters;

// Each case unsets fields of a valid set. When several are unset, the key in the report shows
// which one is checked first, and with two or three scales an unset set operation is reported
// under that count's key.
TEST(MissingParams, RunEndsAtTheFirstMissingOneOfTheRequiredParameters) {
    using Change = std::function<void(RunParameters&)>;
    const struct {
        const char* what;
        Change change;
        const char* key;
    } cases[] = {
        {"nFFT", [](RunParameters& p) { p.nFFT.reset(); }, "nFFT"},
        {"nFFT before mFFT", [](RunParameters& p) { p.mFFT.reset(); p.nFFT.reset(); }, "nFFT"},
        {"mFFT", [](RunParameters& p) { p.mFFT.reset(); }, "mFFT"},
        {"Ns", [](RunParameters& p) { p.Ns.reset(); p.SetOperation.reset(); }, "Ns"},
        {"two scales", [](RunParameters& p) { p.Ns = 2; p.SetOperation.reset(); }, "ModOp2"},
        {"three scales", [](RunParameters& p) { p.Ns = 3; p.SetOperation.reset(); }, "ModOp3"},
        {"nothing at all", [](RunParameters& p) { p = RunParameters{}; }, "nFFT"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RunParameters p = ValidRunParameters();
        c.change(p);
        // The run is expected to end inside the call, so settling happens on a copy inside
        // RunToEnd, which captures the output and exit status.
        const EndedRun run = RunToEnd([&p] {
            RunParameters settled = p;
            SettleMissingParams(settled);
        });
        // The report ends with a pause marker. The end counts as a normal exit, with nothing on
        // standard error.
        EXPECT_EQ(run.out, std::string("SPECIAL MESSAGE Error : missing parameter ") + c.key + "\r\n<pause 3000>");
        EXPECT_EQ(run.exitStatus, 0);
        EXPECT_EQ(run.err, "");
    }
}

TEST(MissingParams, FlagsAndThinningDefaultToZeroAndGivenValuesStay) {
    RunParameters p = ValidRunParameters();
    p.choix_r_s_moy_s_loi.reset();
    p.SetOperation = 3;
    testing::internal::CaptureStdout();
    SettleMissingParams(p);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(p.LogScale, 0);
    EXPECT_EQ(p.AbsScale, 0);
    EXPECT_EQ(p.choix_r_s_moy_s_loi, 0);
    EXPECT_EQ(p.LogShrink, 0);

    // A second call with nonzero values checks that settling leaves values that are already set as
    // they are.
    p.LogScale = 1;
    p.AbsScale = 1;
    p.choix_r_s_moy_s_loi = 1;
    p.LogShrink = 2000;
    SettleMissingParams(p);
    EXPECT_EQ(p.LogScale, 1);
    EXPECT_EQ(p.AbsScale, 1);
    EXPECT_EQ(p.choix_r_s_moy_s_loi, 1);
    EXPECT_EQ(p.LogShrink, 2000);
    EXPECT_EQ(p.SetOperation, 3);
}

}  // namespace
}  // namespace boolsaxs
