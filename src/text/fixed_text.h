// Fixed-width, blank-padded texts and their comparison rules: exact and
// case-sensitive, trailing blanks ignored, leading blanks significant.
#pragma once

#include <string>
#include <string_view>

namespace boolsaxs {

// The text cut to `width` characters and filled with blanks to `width`.
std::string FixedText(std::string_view text, std::size_t width);

// The text without its trailing blanks.
std::string_view TrimRight(std::string_view text);

// Equality with trailing blanks ignored on both sides.
bool SameText(std::string_view a, std::string_view b);

}  // namespace boolsaxs
