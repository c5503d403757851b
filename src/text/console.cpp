#include "text/console.h"

#include "text/number_layouts.h"

#include <cstdio>

namespace boolsaxs {

void WriteConsoleLine(std::string_view text) {
    std::string line(text);
    line += "\r\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

FreeFormLine& FreeFormLine::Text(std::string_view text) {
    line_ += text;
    return *this;
}

FreeFormLine& FreeFormLine::Int(long long value) {
    line_ += Integer(value, 12);
    return *this;
}

void FreeFormLine::Write() const { WriteConsoleLine(line_); }

}  // namespace boolsaxs
