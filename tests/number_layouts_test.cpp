#include "text/number_layouts.h"

#include "platform/process.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace boolsaxs {
namespace {

struct RealCase {
    double value;
    const char* expected;
};

const double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();

TEST(ScientificLayout, Width13With6Decimals) {
    const RealCase cases[] = {
        {1.0, " 1.000000E+00"},
        {-1.0, "-1.000000E+00"},
        {0.0, " 0.000000E+00"},
        {-0.0, " 0.000000E+00"},
        {123456.789, " 1.234568E+05"},
        {9.9999995, " 9.999999E+00"},    // stored below the tie: no carry
        {9.99999951, " 1.000000E+01"},   // above it: carries into the exponent
        {1.0000005, " 1.000001E+00"},    // stored just above the decimal tie
        {0.1250000625, " 1.250001E-01"},
        {1e-99, " 1.000000E-99"},
        {1e-100, " 1.000000-100"},
        {-1e100, "-1.000000+100"},
        {1e99, " 1.000000E+99"},
        {9.9999999e99, " 1.000000+100"},
        {4.9406564584124654e-324, " 4.940656-324"},
        {std::numeric_limits<double>::max(), " 1.797693+308"},
        {nan, "          NaN"},
        {inf, "     Infinity"},
        {-inf, "    -Infinity"},
    };
    for (const auto& c : cases) EXPECT_EQ(Scientific(c.value, 13, 6), c.expected) << c.value;
}

TEST(ScientificLayout, Width11With4Decimals) {
    const RealCase cases[] = {
        {-40.0, "-4.0000E+01"},
        {2.5, " 2.5000E+00"},
        {1.00005, " 1.0001E+00"},   // the double lies just above 1.00005
        {1.0000499999999999, " 1.0000E+00"},  // just below the tie
        {0.0, " 0.0000E+00"},
        {-3.14159e-150, "-3.1416-150"},
        {nan, "        NaN"},
        {-inf, "  -Infinity"},
    };
    for (const auto& c : cases) EXPECT_EQ(Scientific(c.value, 11, 4), c.expected) << c.value;
}

// The run flushes denormals to zero, yet a denormal that is stored (read
// from the parameter file, say) is written with its own digits: 2^-1074 is
// 4.9406564584...e-324.
TEST(ScientificLayout, DenormalsKeepTheirDigitsWhileTheRunFlushesThemToZero) {
    const volatile double smallest = 4.9406564584124654e-324;
    const volatile double negative = -2.5e-310;
    std::string written[3];
    {
        const KeepDenormals restore_afterwards;
        EnableFlushToZero();
        written[0] = Scientific(smallest, 13, 6);
        written[1] = Scientific(negative, 13, 6);
        written[2] = Scientific(negative, 11, 4);
    }
    EXPECT_EQ(written[0], " 4.940656-324");
    EXPECT_EQ(written[1], "-2.500000-310");
    EXPECT_EQ(written[2], "-2.5000-310");
}

TEST(ScientificLayout, ExactTiesGoToEven) {
    // 0.125 and 0.375 are exact binary values: true ties at 2 significant digits.
    EXPECT_EQ(Scientific(0.125, 10, 1), "   1.2E-01");
    EXPECT_EQ(Scientific(0.375, 10, 1), "   3.8E-01");
}

TEST(FixedLayout, Width8With4Decimals) {
    const RealCase cases[] = {
        {0.0, "  0.0000"},
        {0.12345, "  0.1235"},   // the double lies above the tie
        {0.03125, "  0.0312"},   // exact tie, to even
        {0.09375, "  0.0938"},   // exact tie, to even
        {-0.00001, "  0.0000"},  // rounds to zero: no sign
        {-0.5, " -0.5000"},
        {999.99994, "999.9999"},
        {999.99996, "********"},  // rounds to 1000.0000
        {1000.0, "********"},
        {-99.9999, "-99.9999"},
        {-100.0, "********"},
        {nan, "     NaN"},
        {inf, "Infinity"},
        {-inf, "    -Inf"},
    };
    for (const auto& c : cases) EXPECT_EQ(Fixed(c.value, 8, 4), c.expected) << c.value;
}

TEST(FixedLayout, DropsTheLeadingZeroOnlyWhenShort) {
    EXPECT_EQ(Fixed(0.5, 6, 4), "0.5000");
    EXPECT_EQ(Fixed(-0.5, 6, 4), "-.5000");
    EXPECT_EQ(Fixed(0.5, 5, 4), ".5000");
}

TEST(IntegerLayout, WidthsTwoAndTwelve) {
    struct IntCase {
        long long value;
        int width;
        const char* expected;
    };
    const IntCase cases[] = {
        {0, 2, " 0"},     {6, 2, " 6"},     {10, 2, "10"}, {99, 2, "99"},
        {100, 2, "**"},   {-1, 2, "-1"},    {-9, 2, "-9"}, {-10, 2, "**"},
        {1, 12, "           1"},
        {-2147483648LL, 12, " -2147483648"},
        {123456789012LL, 12, "123456789012"},
        {1234567890123LL, 12, "************"},
    };
    for (const auto& c : cases) EXPECT_EQ(Integer(c.value, c.width), c.expected) << c.value;
}

}  // namespace
}  // namespace boolsaxs
