// The built program run in a fresh folder on a written parameter file: the
// ends of the run that the parameter file decides, byte for byte.
#include "support/ended_run.h"
#include "support/param_file_text.h"
#include "support/scratch_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace boolsaxs {
namespace {

using testing_support::EndedRun;
using testing_support::ParamFileText;
using testing_support::ParamList;
using testing_support::RunProgramIn;
using testing_support::ScratchDir;
using testing_support::With;

// Two scales of Gamma laws by mean and deviation; the test changes one value.
ParamList TwoScales() {
    return {
        {"nFFT", "12"},   {"mFFT", "8"},       {"Ns", "2"},       {"Vv1", "0.1"},   {"Vv2", "0.2"},
        {"Rm1", "10"},    {"Rm2", "20"},       {"Sig1", "2"},     {"Sig2", "4"},    {"XForm1", "1"},
        {"XForm2", "1"},  {"Law", "Gamma"},    {"ModOp2", "Union"}, {"OUT", "res.dat"},
        {"LogScale", "false"}, {"AbsScale", "true"}, {"choix_r_s_moy_s_loi", "true"},
        {"norm_x", "rv(1)"},   {"LogShrink", "0"},
    };
}

const std::vector<std::string> kOnlyTheParameterFile = {"VELDRIMPAR.xml"};

// Runs the program on a parameter file that ends the run by a parameter
// error: exactly `expected` on standard output, `expectedErr` (by default
// nothing) on standard error, exit status 0 and no file written.
void ExpectParameterEnd(const std::string& paramFile, const std::string& expected,
                        const std::string& expectedErr = "") {
    ScratchDir dir;
    dir.Write("VELDRIMPAR.xml", paramFile);
    const EndedRun run = RunProgramIn(dir.Path());
    EXPECT_EQ(run.out, expected);
    EXPECT_EQ(run.err, expectedErr);
    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(dir.Names(), kOnlyTheParameterFile);
}

TEST(ProgramParameterErrors, ParameterErrorWritesItsLineOnlyAndEndsWithStatus0) {
    ExpectParameterEnd(ParamFileText(With(TwoScales(), {{"Rm2", "0"}})),
                       "SPECIAL MESSAGE Error : negative radius for scale  2\r\n");
}

TEST(ProgramParameterErrors, LoweredExponentIsReportedBeforeTheError) {
    const ParamList params = With(TwoScales(), {{"nFFT", "10"}, {"mFFT", "9"}, {"Ns", "3"},
                                                {"ModOp3", "(S1 n S2) u S3"}, {"XForm3", "0"}, {"Rm3", "5"},
                                                {"Sig3", "1"}, {"Vv3", "0.1"}});
    ExpectParameterEnd(ParamFileText(params, "\n"),
                       "SPECIAL MESSAGE Warning : mFFT>nFFT-3, forced to nFFT-4\r\n"
                       "SPECIAL PARAM mFFT  6\r\n"
                       "SPECIAL MESSAGE Error : negative ellipsoid form factor for scale  3\r\n");
}

TEST(ProgramParameterErrors, MissingFileIsCreatedEmptyAndReportedAsMissingNfft) {
    ScratchDir dir;
    const EndedRun run = RunProgramIn(dir.Path());
    EXPECT_EQ(run.out, "SPECIAL MESSAGE Error : missing parameter nFFT\r\n");
    EXPECT_EQ(run.err,
              "boolsaxs: note: the parameter file VELDRIMPAR.xml did not exist; it was created empty, so no "
              "parameter is read\n");
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(dir.Names(), kOnlyTheParameterFile);
    EXPECT_EQ(dir.Read("VELDRIMPAR.xml"), "");
}

TEST(ProgramParameterErrors, LimitsAreCheckedAfterTheSpecifiedChecks) {
    // Four scales pass the checks (which look at three slots only) and are
    // then refused; the lowering comes first.
    const ParamList params =
        With(TwoScales(), {{"Ns", "4"}, {"mFFT", "10"}, {"Rm3", "5"}, {"Sig3", "1"}, {"XForm3", "1"}});
    ExpectParameterEnd(ParamFileText(params),
                       "SPECIAL MESSAGE Warning : mFFT>nFFT-3, forced to nFFT-4\r\n"
                       "SPECIAL PARAM mFFT  8\r\n"
                       "SPECIAL MESSAGE Error : Ns = 4, must be 1, 2 or 3\r\n");
}

TEST(ProgramParameterErrors, LawLengthOfZeroOrLessEndsTheRunBeforeTheSetUp) {
    // By the law's own parameters the first parameter of a Gamma law is its
    // scale; absent, it reads as 0. The checks of the deviations come first.
    const ParamList params = With(TwoScales(), {{"choix_r_s_moy_s_loi", "false"}, {"prm1_r_1", "2.5"},
                                                {"prm2_r_1", "4"}, {"prm2_r_2", "4"}});
    const std::string absent =
        "boolsaxs: note: prm1_r_2 (the first law parameter of scale 2, which is in use) is absent and reads as 0\n";
    ExpectParameterEnd(ParamFileText(params), "SPECIAL MESSAGE Error : prm1_r_2 = 0, must be above 0\r\n",
                       absent);
    ExpectParameterEnd(ParamFileText(With(params, {{"prm2_r_2", "-1"}})),
                       "SPECIAL MESSAGE Error : negative sigma for scale  2\r\n", absent);
}

TEST(ProgramParameterErrors, UnreadableValueIsReportedOnStandardErrorWithAFailureStatus) {
    const struct {
        const char* key;
        const char* value;
    } cases[] = {{"nFFT", "1.5"}, {"Vv2", "0.2x"}, {"OUT", "'res.dat"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        ScratchDir dir;
        dir.Write("VELDRIMPAR.xml", ParamFileText(With(TwoScales(), {{c.key, c.value}})));
        const EndedRun run = RunProgramIn(dir.Path());
        EXPECT_EQ(run.out, "");
        EXPECT_TRUE(run.exited);
        EXPECT_NE(run.exitStatus, 0);
        EXPECT_NE(run.err.find(c.key), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("VELDRIMPAR.xml"), std::string::npos) << run.err;
        EXPECT_EQ(dir.Names(), kOnlyTheParameterFile);
    }
}

}  // namespace
}  // namespace boolsaxs
