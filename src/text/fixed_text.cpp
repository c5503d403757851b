/*
 * Cuts or pads texts to a fixed width and compares them with trailing blanks ignored. For example,
 * FixedText("ab", 4) gives "ab  ".
 */
#include "text/fixed_text.h"

namespace boolsaxs {

std::string FixedText(std::string_view text, std::size_t width) {
    std::string result(text.substr(0, width));
    result.resize(width, ' ');
    return result;
}

std::string_view TrimRight(std::string_view text) {
    const auto last = text.find_last_not_of(' ');
    // An empty or all-blank text gives an empty view.
    return last == std::string_view::npos ? std::string_view{} : text.substr(0, last + 1);
}

bool SameText(std::string_view a, std::string_view b) { return TrimRight(a) == TrimRight(b); }

}  // namespace boolsaxs
