/*
 * Checks CheckParams by running it to its end in a child process and comparing the transcript: its
 * printed lines, its pauses and whether it returned. One group of cases feeds exponent pairs and
 * expects mFFT above nFFT-3 to be lowered to nFFT-4, with a warning and a one-second pause. A
 * second group runs in this process with a recording pause handler, so the lowered value can be
 * read back from the record. A table of single changes to a valid record then fixes which error
 * ends the run first: first the pairing of scale count and operation, then radius, sigma and form
 * factor, scale by scale.
 */
#include "run/param_checks.h"

#include "system/process.h"
#include "text/fixed_text.h"
#include "support/ended_run.h"
#include "support/valid_run_parameters.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace boolsaxs {
namespace {

using testing_support::EndedRun;
using testing_support::RunToEnd;
using testing_support::ValidRunParameters;

// Used to show that NaN radii, sigmas and form factors are not refused.
const double nan = std::numeric_limits<double>::quiet_NaN();

// Marker that ends the transcript when CheckParams returns instead of ending the run.
const std::string kReturned = "<returned>";
const std::string kEnd = "<pause 3000>";  // the pause before a parameter error ends the run

// Printed lines end in CR LF, so each expected line is built with this.
std::string Line(const std::string& text) { return text + "\r\n"; }

// The transcript of CheckParams in a child: its lines, its pauses and whether
// it returned.
EndedRun Check(const RunParameters& params) {
    // The lambda works on a copy because CheckParams takes the record by non-const reference and
    // may lower mFFT in it.
    return RunToEnd([&params] {
        RunParameters checked = params;
        CheckParams(checked);
    });
}

TEST(ParamChecks, LowersASamplingExponentAboveNfftMinus3) {
    // The warning is followed by a one-second pause before the new value is printed.
    const std::string warning = Line("SPECIAL MESSAGE Warning : mFFT>nFFT-3, forced to nFFT-4") + "<pause 1000>";
    // The new value is printed in two columns: 10 fills them, 6 gets a leading blank and -1 fits,
    // while 100 (104-4), or any value too wide, prints as two asterisks. For 14 and 11, 11 is not
    // above 14-3 = 11, so nothing is printed.
    const struct {
        int nFFT;
        int mFFT;
        std::string out;
    } cases[] = {
        {14, 11, kReturned},
        {14, 12, warning + Line("SPECIAL PARAM mFFT 10") + kReturned},
        {10, 9, warning + Line("SPECIAL PARAM mFFT  6") + kReturned},
        {3, 1, warning + Line("SPECIAL PARAM mFFT -1") + kReturned},
        {104, 102, warning + Line("SPECIAL PARAM mFFT **") + kReturned},
        {INT_MIN, 0, warning + Line("SPECIAL PARAM mFFT **") + kReturned},
        {INT_MAX, INT_MAX, warning + Line("SPECIAL PARAM mFFT **") + kReturned},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.nFFT) + " " + std::to_string(c.mFFT));
        RunParameters p = ValidRunParameters();
        p.nFFT = c.nFFT;
        p.mFFT = c.mFFT;
        // Every case here returns, so the run must show status 0 and nothing on standard error.
        const EndedRun run = Check(p);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.exitStatus, 0);
        EXPECT_EQ(run.err, "");
    }
}

// The handler is a plain function, so the pauses are gathered in this global. It is cleared first
// so that nothing from an earlier run is left in it.
std::vector<int> recordedPauses;
void RecordPause(int milliseconds) { recordedPauses.push_back(milliseconds); }

TEST(ParamChecks, LoweredExponentIsKeptInTheParameters) {
    recordedPauses.clear();
    // With this handler set, each pause is recorded, and running in this process lets the test
    // read the changed record afterwards.
    SetPauseHandler(&RecordPause);
    const struct {
        int nFFT;
        int mFFT;
        int kept;
    } cases[] = {{12, 10, 8}, {12, 9, 9}, {INT_MIN + 2, 0, INT_MIN}};
    for (const auto& c : cases) {
        RunParameters p = ValidRunParameters();
        p.nFFT = c.nFFT;
        p.mFFT = c.mFFT;
        // Captures the warning text so it stays out of the test output; only the record is
        // checked.
        testing::internal::CaptureStdout();
        CheckParams(p);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(p.mFFT, c.kept);
    }
    // Restores the normal pause for the tests that follow.
    SetPauseHandler(nullptr);
    // One 1000 ms pause for each of the two lowered cases; the kept case adds none.
    EXPECT_EQ(recordedPauses, (std::vector<int>{1000, 1000}));
}

// Each case changes a valid record, and the expected transcript shows which message comes first.
// An error prints one line and pauses three seconds, and the run ends with status 0.
TEST(ParamChecks, EndsAtTheFirstInvalidValueInTheSpecifiedOrder) {
    const std::string radius = "SPECIAL MESSAGE Error : negative radius for scale ";
    const std::string sigma = "SPECIAL MESSAGE Error : negative sigma for scale ";
    const std::string form = "SPECIAL MESSAGE Error : negative ellipsoid form factor for scale ";
    // With two scales, SetOperation 4 or 5 is refused with this message before any scale is
    // checked. Operation 4 with three scales, or 6 with two, passes.
    const std::string operation = "SPECIAL MESSAGE Please use Union-Intersection with nscale=3";
    using Change = std::function<void(RunParameters&)>;
    // The scale number is printed in two columns, so scale 1 reads " 1" after the text's own
    // trailing blank. A radius of exactly 0 is refused, and radii are not checked when
    // choix_r_s_moy_s_loi is 0. Sigma is checked for "Gamma" and "Log-Normal", with trailing
    // blanks allowed and case kept, and is still checked with the laws' own parameters.
    const struct {
        const char* what;
        Change change;
        std::string out;
    } cases[] = {
        {"valid", [](RunParameters&) {}, kReturned},
        {"two scales, operation 4", [](RunParameters& p) { p.Ns = 2; p.SetOperation = 4; },
         Line(operation) + kEnd},
        {"two scales, operation 5, before a bad radius",
         [](RunParameters& p) { p.Ns = 2; p.SetOperation = 5; p.LawParam1[0] = -1.0; }, Line(operation) + kEnd},
        {"three scales, operation 4", [](RunParameters& p) { p.SetOperation = 4; }, kReturned},
        {"two scales, operation 6", [](RunParameters& p) { p.Ns = 2; p.SetOperation = 6; }, kReturned},
        {"radius exactly 0", [](RunParameters& p) { p.LawParam1[0] = 0.0; }, Line(radius + " 1") + kEnd},
        {"negative law parameter by the laws' own parameters",
         [](RunParameters& p) { p.choix_r_s_moy_s_loi = 0; p.LawParam1[0] = -1.0; }, kReturned},
        {"sigma 0, Gamma", [](RunParameters& p) { p.LawParam2[1] = 0.0; }, Line(sigma + " 2") + kEnd},
        {"sigma 0, Log-Normal with trailing blanks",
         [](RunParameters& p) { p.Law = FixedText("Log-Normal", 30); p.LawParam2[2] = -3.0; },
         Line(sigma + " 3") + kEnd},
        {"sigma 0, laws' own parameters",
         [](RunParameters& p) { p.choix_r_s_moy_s_loi = 0; p.LawParam2[0] = 0.0; }, Line(sigma + " 1") + kEnd},
        {"sigma 0, Exponential", [](RunParameters& p) { p.Law = FixedText("Exponential", 30); p.LawParam2[0] = 0.0; },
         kReturned},
        {"sigma 0, gamma in lower case", [](RunParameters& p) { p.Law = FixedText("gamma", 30); p.LawParam2[0] = 0.0; },
         kReturned},
        {"radius before sigma of one scale",
         [](RunParameters& p) { p.LawParam1[1] = 0.0; p.LawParam2[1] = 0.0; }, Line(radius + " 2") + kEnd},
        {"sigma of scale 1 before radius of scale 2",
         [](RunParameters& p) { p.LawParam2[0] = 0.0; p.LawParam1[1] = 0.0; }, Line(sigma + " 1") + kEnd},
        {"radius of scale 2 before form factor of scale 1",
         [](RunParameters& p) { p.LawParam1[1] = -5.0; p.XForm[0] = -1.0; }, Line(radius + " 2") + kEnd},
        {"form factor 0 of scale 3", [](RunParameters& p) { p.XForm[2] = 0.0; }, Line(form + " 3") + kEnd},
        {"scale 3 not checked with two scales",
         [](RunParameters& p) { p.Ns = 2; p.LawParam1[2] = 0.0; p.XForm[2] = 0.0; }, kReturned},
        {"NaN passes",
         [](RunParameters& p) { p.LawParam1[0] = nan; p.LawParam2[1] = nan; p.XForm[2] = nan; }, kReturned},
        {"no scale", [](RunParameters& p) { p.Ns = 0; p.LawParam1[0] = 0.0; p.XForm[0] = 0.0; }, kReturned},
        {"negative scale count", [](RunParameters& p) { p.Ns = -1; p.XForm[0] = 0.0; }, kReturned},
        {"seven scales, valid slots", [](RunParameters& p) { p.Ns = 7; }, kReturned},
        {"seven scales, bad third slot", [](RunParameters& p) { p.Ns = 7; p.XForm[2] = 0.0; },
         Line(form + " 3") + kEnd},
        {"lowering before an error",
         [](RunParameters& p) { p.mFFT = 14; p.XForm[0] = -1.0; },
         Line("SPECIAL MESSAGE Warning : mFFT>nFFT-3, forced to nFFT-4") + "<pause 1000>" +
             Line("SPECIAL PARAM mFFT 10") + Line(form + " 1") + kEnd},
    };
    // Scales are checked in turn, each by radius, sigma, then form factor. Only the first Ns slots
    // are checked, none when Ns is 0 or negative, while a count above three still checks the three
    // slots. A lowered mFFT is reported before any error.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RunParameters p = ValidRunParameters();
        c.change(p);
        const EndedRun run = Check(p);
        EXPECT_EQ(run.out, c.out);
        // Even a refused value ends the run by a normal exit with status 0.
        EXPECT_TRUE(run.exited);
        EXPECT_EQ(run.exitStatus, 0);
        EXPECT_EQ(run.err, "");
    }
}

}  // namespace
}  // namespace boolsaxs
