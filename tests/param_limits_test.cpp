/*
 * Tests CheckParamLimits, which ends the run at the first value outside fixed limits. It prints
 * one "SPECIAL MESSAGE Error" line naming the parameter and its value, pauses three seconds and
 * exits with status 0. The limits are checked in the order Ns, nFFT, mFFT, norm_x. After them
 * comes the first law parameter of each used scale, for three size laws given by their own
 * parameters. Each case changes a valid record and runs the check in a child.
 */
#include "run/param_limits.h"

#include "text/fixed_text.h"
#include "support/ended_run.h"
#include "support/valid_run_parameters.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <string>

namespace boolsaxs {
namespace {

using testing_support::EndedRun;
using testing_support::RunToEnd;
using testing_support::ValidRunParameters;

TEST(ParamLimits, ValuesOutsideTheLimitsEndTheRunNamingParameterAndValue) {
    using Change = std::function<void(RunParameters&)>;
    // norm_x must match one of three texts exactly, case and leading blanks included, and the
    // refused value is quoted in the message.
    const std::string normXChoices = ", must be \"rv(1)\", \"rg(1)\" or \"isolated\"";
    // Ns must be 1 to 3, nFFT at most 30 and mFFT at least 1, with both ends allowed. When two
    // values are out, the one checked first in that order is reported. mFFT is printed in full,
    // down to INT_MIN.
    const struct {
        const char* what;
        Change change;
        std::string line;  // empty: the check passes
    } cases[] = {
        {"within", [](RunParameters&) {}, ""},
        {"extremes within", [](RunParameters& p) { p.Ns = 3; p.nFFT = 30; p.mFFT = 1; }, ""},
        {"one scale, rg(1)", [](RunParameters& p) { p.Ns = 1; p.norm_x = FixedText("rg(1)", 30); }, ""},
        {"isolated", [](RunParameters& p) { p.norm_x = FixedText("isolated", 30); }, ""},
        {"Ns 0", [](RunParameters& p) { p.Ns = 0; }, "SPECIAL MESSAGE Error : Ns = 0, must be 1, 2 or 3"},
        {"Ns 4 before nFFT", [](RunParameters& p) { p.Ns = 4; p.nFFT = 31; },
         "SPECIAL MESSAGE Error : Ns = 4, must be 1, 2 or 3"},
        {"Ns -1", [](RunParameters& p) { p.Ns = -1; }, "SPECIAL MESSAGE Error : Ns = -1, must be 1, 2 or 3"},
        {"nFFT 31 before mFFT", [](RunParameters& p) { p.nFFT = 31; p.mFFT = 0; },
         "SPECIAL MESSAGE Error : nFFT = 31, must be 30 or less"},
        {"mFFT 0", [](RunParameters& p) { p.mFFT = 0; }, "SPECIAL MESSAGE Error : mFFT = 0, must be 1 or more"},
        {"mFFT lowest", [](RunParameters& p) { p.mFFT = INT_MIN; },
         "SPECIAL MESSAGE Error : mFFT = -2147483648, must be 1 or more"},
        {"norm_x in upper case", [](RunParameters& p) { p.norm_x = FixedText("RV(1)", 30); },
         "SPECIAL MESSAGE Error : norm_x = \"RV(1)\"" + normXChoices},
        {"norm_x with a leading blank", [](RunParameters& p) { p.norm_x = FixedText(" rv(1)", 30); },
         "SPECIAL MESSAGE Error : norm_x = \" rv(1)\"" + normXChoices},
        {"norm_x empty", [](RunParameters& p) { p.norm_x = FixedText("", 30); },
         "SPECIAL MESSAGE Error : norm_x = \"\"" + normXChoices},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const RunParameters p = ValidRunParameters();
        // The change is applied to a copy made inside the child, so the shared valid record stays
        // as it is.
        const EndedRun run = RunToEnd([&p, &c] {
            RunParameters changed = p;
            c.change(changed);
            CheckParamLimits(changed);
        });
        // A refusal prints its line with CR LF and pauses 3000 ms; a pass returns with nothing
        // printed.
        EXPECT_EQ(run.out, c.line.empty() ? "<returned>" : c.line + "\r\n<pause 3000>");
        EXPECT_EQ(run.exitStatus, 0);
        EXPECT_EQ(run.err, "");
    }
}

// The laws "Constant", "Exponential" and "Gamma" given by their own
// parameters: a first parameter of 0 or less (absent reads as 0) ends the run,
// after the other limits, naming the first such scale; the log-normal mu, and
// the first parameter given as a mean radius (checked before), are not checked.
TEST(ParamLimits, LawLengthOfZeroOrLessEndsTheRunNamingItsKey) {
    // NaN is not above 0, yet it passes, so only a value at or below 0 is refused.
    const double kNaN = std::nan("");
    // 1e-300 is above 0 and passes, while -0 is refused and printed as "-0". Only a choice of
    // exactly 1 skips the check; 2 is checked just as 0 is. Scales beyond Ns and "Log-Normal" are
    // not checked. The law text may have trailing blanks, but its case must match.
    const struct {
        const char* law;
        int byMeanAndDeviation;
        int ns;
        double prm1[3];
        std::string line;  // empty: the check passes
    } cases[] = {
        {"Constant", 0, 3, {10.0, 5.0, 1e-300}, ""},
        {"Constant", 0, 1, {0.0, 5.0, 5.0}, "SPECIAL MESSAGE Error : prm1_r_1 = 0, must be above 0"},
        {"Constant", 0, 3, {10.0, 5.0, -0.0}, "SPECIAL MESSAGE Error : prm1_r_3 = -0, must be above 0"},
        {"Exponential", 0, 2, {10.0, -2.5, -1.0}, "SPECIAL MESSAGE Error : prm1_r_2 = -2.5, must be above 0"},
        {"Gamma", 2, 2, {1e-3, -1e-3, 0.0}, "SPECIAL MESSAGE Error : prm1_r_2 = -0.001, must be above 0"},
        {"Gamma", 0, 2, {kNaN, 2.0, 0.0}, ""},
        {"Gamma", 0, 2, {3.0, 2.0, 0.0}, ""},  // scale 3 is not used
        {"Gamma", 1, 2, {-3.0, 2.0, 0.0}, ""},
        {"Log-Normal", 0, 3, {-1.0, 0.0, -2.0}, ""},
        {"Gamma   ", 0, 1, {0.0, 0.0, 0.0}, "SPECIAL MESSAGE Error : prm1_r_1 = 0, must be above 0"},
        {"gamma", 0, 1, {0.0, 0.0, 0.0}, ""},  // refused by the set-up instead
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.law) + ", prm1_r_1 = " + std::to_string(c.prm1[0]));
        RunParameters p = ValidRunParameters();
        p.Law = FixedText(c.law, 30);
        p.choix_r_s_moy_s_loi = c.byMeanAndDeviation;
        p.Ns = c.ns;
        for (int i = 0; i < 3; ++i) p.LawParam1[i] = c.prm1[i];
        const EndedRun run = RunToEnd([&p] { CheckParamLimits(p); });
        EXPECT_EQ(run.out, c.line.empty() ? "<returned>" : c.line + "\r\n<pause 3000>");
        EXPECT_EQ(run.exitStatus, 0);
        EXPECT_EQ(run.err, "");
    }
    // The other limits come first.
    RunParameters p = ValidRunParameters();
    // norm_x "rv" and a zero prm1_r_1 are both wrong here; the output must start with the norm_x
    // error.
    p.Law = FixedText("Constant", 30);
    p.choix_r_s_moy_s_loi = 0;
    p.LawParam1[0] = 0.0;
    p.norm_x = FixedText("rv", 30);
    const EndedRun run = RunToEnd([&p] { CheckParamLimits(p); });
    // rfind from position 0 tests that the output starts with this message.
    EXPECT_EQ(run.out.rfind("SPECIAL MESSAGE Error : norm_x = ", 0), 0u) << run.out;
}

}  // namespace
}  // namespace boolsaxs
