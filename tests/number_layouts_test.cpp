#include "text/number_layouts.h"

#include "system/process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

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

// The exact decimal value of a finite double: its significant digits
// (without leading zeros) and the power of ten of the first one. Computed in
// base-10^9 integers, independently of any formatting library.
struct ExactDecimal {
    std::string digits;  // empty for zero
    int exponent = 0;
};

using Limbs = std::vector<std::uint64_t>;  // base 10^9, least significant first

void MultiplyLimbs(Limbs& limbs, std::uint64_t factor) {  // factor < 2^33
    std::uint64_t carry = 0;
    for (std::uint64_t& limb : limbs) {
        const std::uint64_t product = limb * factor + carry;
        limb = product % 1000000000u;
        carry = product / 1000000000u;
    }
    for (; carry != 0; carry /= 1000000000u) limbs.push_back(carry % 1000000000u);
}

std::string LimbsText(const Limbs& limbs) {
    std::string text = std::to_string(limbs.back());
    for (auto limb = limbs.rbegin() + 1; limb != limbs.rend(); ++limb) {
        const std::string part = std::to_string(*limb);
        text += std::string(9 - part.size(), '0') + part;
    }
    return text;
}

ExactDecimal ExactValue(double value) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    const int biased = static_cast<int>((bits >> 52) & 0x7ff);
    std::uint64_t mantissa = bits & ((std::uint64_t{1} << 52) - 1);
    if (biased != 0) mantissa |= std::uint64_t{1} << 52;
    if (mantissa == 0) return {};
    int power_of_two = (biased == 0 ? 1 : biased) - 1075;  // value = mantissa * 2^power_of_two
    Limbs limbs{mantissa % 1000000000u, mantissa / 1000000000u};
    int shift = 0;  // value = limbs / 10^shift
    if (power_of_two >= 0) {
        for (; power_of_two > 0; power_of_two -= std::min(power_of_two, 29))
            MultiplyLimbs(limbs, std::uint64_t{1} << std::min(power_of_two, 29));
    } else {
        // m / 2^k = m 5^k / 10^k
        for (int k = -power_of_two; k > 0; k -= std::min(k, 13)) {
            std::uint64_t five_power = 1;
            for (int i = 0; i < std::min(k, 13); ++i) five_power *= 5;
            MultiplyLimbs(limbs, five_power);
        }
        shift = -power_of_two;
    }
    while (limbs.size() > 1 && limbs.back() == 0) limbs.pop_back();
    ExactDecimal exact;
    exact.digits = LimbsText(limbs);
    exact.exponent = static_cast<int>(exact.digits.size()) - 1 - shift;
    exact.digits.erase(exact.digits.find_last_not_of('0') + 1);
    return exact;
}

// The scientific layout built from the exact value: round to decimals + 1
// significant digits, an exact tie to the even neighbour.
std::string ReferenceScientific(double value, const ExactDecimal& exact, int width, int decimals) {
    const auto kept = static_cast<std::size_t>(decimals) + 1;
    std::string digits = exact.digits.substr(0, kept);
    int exponent = exact.exponent;
    if (exact.digits.empty()) exponent = 0;
    if (exact.digits.size() > kept) {
        const std::string rest = exact.digits.substr(kept);
        const bool above_half = rest[0] > '5' || (rest[0] == '5' && rest.size() > 1);
        const bool tie = rest == "5";
        if (above_half || (tie && (digits.back() - '0') % 2 == 1)) {
            std::size_t i = digits.size();
            while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
            if (i == 0) {
                digits.insert(0, "1");
                digits.pop_back();
                ++exponent;
            } else {
                ++digits[i - 1];
            }
        }
    }
    digits.resize(kept, '0');
    std::string text = (value < 0 && !exact.digits.empty()) ? "-" : "";
    text += digits.substr(0, 1);
    if (decimals > 0) text += "." + digits.substr(1);
    const int magnitude = std::abs(exponent);
    const std::string exponent_digits = std::to_string(magnitude);
    if (magnitude <= 99) {
        text += std::string("E") + (exponent < 0 ? "-" : "+") +
                std::string(2 - exponent_digits.size(), '0') + exponent_digits;
    } else {
        text += (exponent < 0 ? "-" : "+") + exponent_digits;
    }
    const auto w = static_cast<std::size_t>(width);
    if (text.size() > w) return std::string(w, '*');
    return std::string(w - text.size(), ' ') + text;
}

// Every finite double against the exact decimal expansion, written while
// the run flushes denormals to zero: random bit patterns over the whole
// exponent range, denormals, exact ties at the rounded digit, values that
// round up to the next power of ten (and to a three-digit exponent), and
// their negatives.
TEST(ScientificLayout, AgreesWithTheExactDecimalExpansion) {
    std::mt19937_64 random(20240611);
    std::vector<double> values;
    auto from_bits = [](std::uint64_t bits) {
        double value = 0;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    };
    for (int i = 0; i < 20000; ++i) {
        const std::uint64_t bits = random() & ~(std::uint64_t{1} << 63);
        if ((bits >> 52) != 0x7ff) values.push_back(from_bits(bits));
    }
    for (int i = 0; i < 2000; ++i) values.push_back(from_bits(random() & ((std::uint64_t{1} << 52) - 1)));
    values.push_back(from_bits(1));
    values.push_back(0.0);
    values.push_back(std::numeric_limits<double>::min());
    values.push_back(std::numeric_limits<double>::max());
    for (int k = -324; k <= 308; ++k) {
        for (const char* mantissa : {"9.9999995e", "9.99995e", "9.5e", "1e"}) {
            double v = std::strtod((mantissa + std::to_string(k)).c_str(), nullptr);
            for (int step = 0; step < 3; ++step) v = std::nextafter(v, 0.0);
            for (int step = 0; step < 7; ++step, v = std::nextafter(v, inf)) {
                if (std::isfinite(v)) values.push_back(v);
            }
        }
    }
    // Exact ties at 8 and at 6 significant digits: c / 2^j with an odd c, the
    // digits of c 5^j ending in 5, and integers ending in 5 times 10^k.
    for (const int digits : {8, 6}) {
        const double low = std::pow(10.0, digits - 1);
        for (int j = 1; j <= digits + 3; ++j) {
            const double scale = std::ldexp(1.0, -j);
            for (int i = 0; i < 300; ++i) {
                const auto c = static_cast<std::uint64_t>(low / std::pow(5.0, j)) +
                               2 * (random() % 1000) + 1;
                values.push_back(static_cast<double>(c) * scale);
            }
        }
        for (int k = 0; k <= 8; ++k) {
            for (int i = 0; i < 100; ++i) {
                const auto n = static_cast<std::uint64_t>(low) + 10 * (random() % 900000) + 5;
                values.push_back(static_cast<double>(n) * std::pow(10.0, k));
            }
        }
    }
    const std::size_t positives = values.size();
    for (std::size_t i = 0; i < positives; ++i) values.push_back(-values[i]);

    struct Layout {
        int width;
        int decimals;
    };
    // The layouts of the results file and the console, one too narrow for a
    // negative value, and one beyond the short way's 17 decimals.
    const Layout layouts[] = {{13, 6}, {11, 4}, {10, 4}, {30, 18}};
    std::vector<ExactDecimal> exact;
    for (const double v : values) exact.push_back(ExactValue(v));
    std::vector<std::string> written;
    {
        const KeepDenormals restore_afterwards;
        EnableFlushToZero();
        for (const Layout& layout : layouts) {
            for (const double v : values) written.push_back(Scientific(v, layout.width, layout.decimals));
        }
    }
    int ties[2] = {0, 0};
    int three_digit_exponents = 0;
    std::size_t n = 0;
    for (const Layout& layout : layouts) {
        for (std::size_t i = 0; i < values.size(); ++i, ++n) {
            const std::string expected =
                ReferenceScientific(values[i], exact[i], layout.width, layout.decimals);
            ASSERT_EQ(written[n], expected) << layout.width << "/" << layout.decimals << " of "
                                            << exact[i].digits << "e" << exact[i].exponent;
            const auto rounded = static_cast<std::size_t>(layout.decimals) + 1;
            if (exact[i].digits.size() == rounded + 1 && exact[i].digits.back() == '5')
                ++ties[layout.decimals == 6 ? 0 : 1];
            if (expected.find('E') == std::string::npos && expected.find('*') == std::string::npos)
                ++three_digit_exponents;
        }
    }
    // The sample holds what it is meant to hold.
    EXPECT_GT(ties[0], 500);
    EXPECT_GT(ties[1], 500);
    EXPECT_GT(three_digit_exponents, 10000);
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
