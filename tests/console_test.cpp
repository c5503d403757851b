/*
 * Checks that an explicit-layout line gets CR LF appended. It also checks that a free-form line
 * starts with one blank and puts an integer in 12 columns.
 */
#include "text/console.h"

#include <gtest/gtest.h>

namespace boolsaxs {
namespace {

TEST(Console, ExplicitLayoutLineEndsWithCrLf) {
    testing::internal::CaptureStdout();
    WriteConsoleLine("SPECIAL MESSAGE Initialisation");
    WriteConsoleLine("SPECIAL PARAM mFFT  6");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "SPECIAL MESSAGE Initialisation\r\nSPECIAL PARAM mFFT  6\r\n");
}

TEST(Console, FreeFormLineStartsWithOneBlankAndRightJustifiesIntegers) {
    FreeFormLine line;
    line.Text("Kdistrib_e : ier DQAG = ").Int(1);
    EXPECT_EQ(line.Str(), " Kdistrib_e : ier DQAG =            1");
    // One blank, the 24-character text and the 12-column integer make 37 characters.
    EXPECT_EQ(line.Str().size(), 1u + 24u + 12u);
    testing::internal::CaptureStdout();
    FreeFormLine().Text("Number of scales not implemented").Write();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), " Number of scales not implemented\r\n");
}

}  // namespace
}  // namespace boolsaxs
