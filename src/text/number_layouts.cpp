#include "text/number_layouts.h"

#include "system/process.h"

#include <fmt/compile.h>
#include <fmt/format.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace boolsaxs {
namespace {

std::string RightJustify(const std::string& text, int width) {
    const auto w = static_cast<std::size_t>(width);
    if (text.size() > w) return std::string(w, '*');
    return std::string(w - text.size(), ' ') + text;
}

// NaN and infinities, shared by the two real layouts.
std::string NonFinite(double value, int width) {
    if (std::isnan(value)) return RightJustify("NaN", width);
    const std::string sign = value < 0 ? "-" : "";
    const std::string full = sign + "Infinity";
    if (full.size() <= static_cast<std::size_t>(width)) return RightJustify(full, width);
    return RightJustify(sign + "Inf", width);
}

// The scientific layout of any value, by way of strings: NaN, infinities,
// denormals, three-digit exponents and texts wider than the field included.
std::string ScientificText(double value, int width, int decimals) {
    // The run reads denormals as zero; a stored denormal keeps its own digits.
    const KeepDenormals exact;
    if (!std::isfinite(value)) return NonFinite(value, width);
    std::string mantissa;
    int exponent = 0;
    if (value == 0.0) {
        mantissa = fmt::format("{:.{}f}", 0.0, decimals);
    } else {
        // fmt rounds the exact binary value, ties to even, and carries into
        // the exponent (9.9999996 at 6 decimals gives 1.000000e+01).
        const std::string digits = fmt::format("{:.{}e}", std::fabs(value), decimals);
        const auto e = digits.find('e');
        mantissa = digits.substr(0, e);
        exponent = std::atoi(digits.c_str() + e + 1);
    }
    const char exp_sign = exponent < 0 ? '-' : '+';
    const int magnitude = std::abs(exponent);
    std::string text = (value < 0.0 ? "-" : "") + mantissa;
    if (magnitude <= 99) {
        text += fmt::format("E{}{:02d}", exp_sign, magnitude);
    } else {
        text += fmt::format("{}{:03d}", exp_sign, magnitude);
    }
    return RightJustify(text, width);
}

// At most this many decimals go the short way; the text then holds at most a
// sign, the digit, the point, the decimals and "e+ddd".
constexpr int kMaxShortDecimals = 17;

}  // namespace

char* WriteScientific(char* out, double value, int width, int decimals) {
    // Classified from the bits: while the run reads denormals as zero, a
    // comparison would take a denormal for zero.
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    const auto biased_exponent = static_cast<unsigned>(bits >> 52) & 0x7ffu;
    const bool zero = (bits << 1) == 0;
    const bool normal = biased_exponent != 0 && biased_exponent != 0x7ffu;
    if ((normal || zero) && decimals >= 0 && decimals <= kMaxShortDecimals) {
        char text[kMaxShortDecimals + 8];
        char* digits = text;
        if (!zero && (bits >> 63) != 0) *digits++ = '-';
        // fmt rounds the exact binary value, ties to even, in integer
        // arithmetic: for a normal value the floating-point mode plays no part.
        char* const end = fmt::format_to(digits, FMT_COMPILE("{:.{}e}"), std::fabs(value), decimals);
        const auto length = static_cast<int>(end - text);
        if (end[-4] == 'e' && length <= width) {  // "e+dd": two exponent digits
            end[-4] = 'E';
            std::memset(out, ' ', static_cast<std::size_t>(width - length));
            std::memcpy(out + (width - length), text, static_cast<std::size_t>(length));
            return out + width;
        }
    }
    const std::string text = ScientificText(value, width, decimals);
    std::memcpy(out, text.data(), text.size());
    return out + width;
}

std::string Scientific(double value, int width, int decimals) {
    std::string text(static_cast<std::size_t>(width), ' ');
    WriteScientific(text.data(), value, width, decimals);
    return text;
}

std::string Fixed(double value, int width, int decimals) {
    if (!std::isfinite(value)) return NonFinite(value, width);
    std::string digits = fmt::format("{:.{}f}", std::fabs(value), decimals);
    const bool rounds_to_zero = digits.find_first_not_of("0.") == std::string::npos;
    std::string text = (value < 0.0 && !rounds_to_zero ? "-" : "") + digits;
    if (text.size() > static_cast<std::size_t>(width)) {
        // The leading zero of a value below 1 is dropped when the width is short.
        const auto zero = text.find("0.");
        if (zero != std::string::npos && zero <= 1 && (zero == 0 || text[0] == '-'))
            text.erase(zero, 1);
    }
    return RightJustify(text, width);
}

std::string Integer(long long value, int width) {
    return RightJustify(fmt::format("{}", value), width);
}

}  // namespace boolsaxs
