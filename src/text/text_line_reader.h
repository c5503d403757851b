// Reading the lines of the program's text input files (the parameter file and
// the legend file): a line ends at a line feed, or at the end of the file for
// a last line without one; a carriage return right before the line feed is
// not part of the line.
#pragma once

#include <cstdio>
#include <string>

namespace boolsaxs {

enum class LineRead { Line, EndOfFile, Error, TooLong };

// The most bytes that one line may hold before its line feed, a carriage
// return there included. The lines of both files are kept to a fixed width
// (512 characters for a parameter line, 100 for a legend) and the rest of a
// longer line is skipped; 1 MiB is two thousand times the wider of the two,
// far more than any file written for these layouts holds on one line, and
// small enough that a file without line ends (a device, a huge file) is given
// up after a moment of reading instead of being read without end.
constexpr std::size_t kMaxLineBytes = std::size_t{1} << 20;

// Opens an existing file for reading when it is a regular file, without
// waiting for a writer on a FIFO; `create` creates a missing one empty. Null
// with errno set when it cannot be opened, and with errno EINVAL when it is
// not a regular file (a folder, a FIFO, a device).
std::FILE* OpenRegularFileForReading(const std::string& name, bool create);

// Reads the next line into `line`, kept as its first `width` characters and
// filled with blanks to `width`; the rest of a longer line is skipped. A line
// cut short by a read error gives Error; a line of more than kMaxLineBytes
// bytes gives TooLong once those bytes are read.
LineRead ReadFixedWidthLine(std::FILE* file, std::size_t width, std::string& line);

}  // namespace boolsaxs
