// The number layouts of every number that the program writes as text, on the
// console and in the results file. Each layout has a fixed width; the number is
// right-justified and rounded from the exact value of the stored double, ties
// to even.
#pragma once

#include <string>

namespace boolsaxs {

// Scientific layout: one significant digit, the point, `decimals` digits and an
// exponent "E+dd" (magnitude up to 99) or "+ddd" without the letter (100 to
// 999). Used as 13/6 (console, linear results) and 11/4 (log results).
std::string Scientific(double value, int width, int decimals);

// The same layout written into the `width` characters from `out` (no
// terminating NUL); returns out + width. For writers of many numbers: a
// finite, normal or zero value with a two-digit exponent that fits the width
// is formatted without any temporary string and without touching the
// floating-point mode.
char* WriteScientific(char* out, double value, int width, int decimals);

// Fixed layout: the value rounded to `decimals` decimals; asterisks when it
// does not fit the width. Used as 8/4 for the timings.
std::string Fixed(double value, int width, int decimals);

// Integer layout: right-justified digits, "-" for a negative value, asterisks
// when it does not fit. Used at width 2 (parameter checks) and 12 (free-form).
std::string Integer(long long value, int width);

}  // namespace boolsaxs
