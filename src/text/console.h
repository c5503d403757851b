// The console line protocol on standard output. Every line is written whole,
// ends with CR LF and is flushed at once, so nothing is lost before a pause or
// an end of the run. A line that cannot be written (standard output closed,
// a full disk) ends the run (FailConsoleWrite).
#pragma once

#include <string>
#include <string_view>

namespace boolsaxs {

// A line with an explicit layout, starting in column 1.
void WriteConsoleLine(std::string_view text);

// A free-form line: one blank, then the items with no separator; texts at
// their length, integers right-justified in 12 columns.
class FreeFormLine {
public:
    FreeFormLine& Text(std::string_view text);
    FreeFormLine& Int(long long value);
    const std::string& Str() const { return line_; }
    void Write() const;

private:
    std::string line_ = " ";
};

}  // namespace boolsaxs
