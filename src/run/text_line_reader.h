// Reading the lines of the program's text input files (the parameter file and
// the legend file): a line ends at a line feed, or at the end of the file for
// a last line without one; a carriage return right before the line feed is
// not part of the line.
#pragma once

#include <cstdio>
#include <string>

namespace boolsaxs {

enum class LineRead { Line, EndOfFile, Error };

// Reads the next line into `line`, kept as its first `width` characters and
// filled with blanks to `width`; the rest of a longer line is skipped. A line
// cut short by a read error gives Error.
LineRead ReadFixedWidthLine(std::FILE* file, std::size_t width, std::string& line);

}  // namespace boolsaxs
