// Reading what the program writes: the lines of a text whose every line ends
// with CR LF, standard output with its timing figures masked, and the data
// lines of a results file.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace boolsaxs::testing_support {

// The lines of a text in which every line must end with CR LF, without their
// line ends; a line that does not (or a CR inside a line) fails the test.
std::vector<std::string> CrLfLines(const std::string& text);

// Standard output with the figures of the two timing lines replaced by
// "<time>".
std::string MaskTimings(const std::string& out);

// The scientific layout of width 13 with 6 decimals (two exponent digits).
extern const char* const kNumber13;

// One data line of a results file: two numbers in the scientific layout of
// the given width (13 with 6 decimals or 11 with 4), one blank between.
struct Point {
    double x, y;
};
std::optional<Point> ReadPoint(const std::string& line, int width);

// The data lines of a results file after its ten header lines; a line in
// another layout fails the test and ends the list.
std::vector<Point> ReadPoints(const std::vector<std::string>& lines, int width);

}  // namespace boolsaxs::testing_support
