/*
 * Turns program output into values a test can check. CrLfLines splits text at LF and fails the
 * test on any line not ended by CR LF. MaskTimings hides timing figures so two outputs compare
 * equal. ReadPoints parses the data lines after the header, using ReadPoint's regex layouts.
 */
#include "support/program_output.h"

#include <gtest/gtest.h>

#include <regex>

namespace boolsaxs::testing_support {

// The sign slot is a blank or a minus, so " 1.234567E+02" fills exactly 13 characters.
const char* const kNumber13 = "[ -][0-9]\\.[0-9]{6}E[+-][0-9]{2}";

std::vector<std::string> CrLfLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t lf = text.find('\n', start);
        if (lf == std::string::npos) {
            ADD_FAILURE() << "last line without its line end: " << text.substr(start);
            lines.push_back(text.substr(start));
            break;
        }
        // lf > start guards text[lf - 1], so an empty line "\n" counts as lacking its CR rather
        // than reading the previous line's byte.
        const bool crlf = lf > start && text[lf - 1] == '\r';
        if (!crlf) {
            ADD_FAILURE() << "line feed without carriage return after: " << text.substr(start, lf - start);
        }
        lines.push_back(text.substr(start, (crlf ? lf - 1 : lf) - start));
        // A stray CR before the CR LF, as in "a\r\r\n", stays in the line "a\r" and is caught
        // here.
        if (lines.back().find('\r') != std::string::npos) ADD_FAILURE() << "carriage return inside a line";
        start = lf + 1;
    }
    return lines;
}

std::string MaskTimings(const std::string& out) {
    // Group 1 keeps the label up to and including '=', and the rest of that line up to CR or LF
    // becomes "<time>".
    static const std::regex timing("(SPECIAL MESSAGE t calcul[^=]*=)[^\r\n]*");
    return std::regex_replace(out, timing, "$1<time>");
}

std::optional<Point> ReadPoint(const std::string& line, int width) {
    static const std::regex wide(std::string("(") + kNumber13 + ") (" + kNumber13 + ")");
    static const std::regex narrow("([ -][0-9]\\.[0-9]{4}E[+-][0-9]{2}) ([ -][0-9]\\.[0-9]{4}E[+-][0-9]{2})");
    std::smatch m;
    // regex_match must cover the whole line; any width other than 13 selects the 11-character
    // layout with 4 decimals.
    if (!std::regex_match(line, m, width == 13 ? wide : narrow)) return std::nullopt;
    return Point{std::stod(m[1]), std::stod(m[2])};
}

std::vector<Point> ReadPoints(const std::vector<std::string>& lines, int width) {
    std::vector<Point> points;
    // Index 10 skips the ten header lines; the failure message gives the line number counted from
    // 1, and the points read so far are returned.
    for (std::size_t i = 10; i < lines.size(); ++i) {
        const std::optional<Point> point = ReadPoint(lines[i], width);
        if (!point) {
            ADD_FAILURE() << "line " << i + 1 << " is not in the layout of width " << width << ": '"
                          << lines[i] << "'";
            return points;
        }
        points.push_back(*point);
    }
    return points;
}

}  // namespace boolsaxs::testing_support
