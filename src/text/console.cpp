#include "text/console.h"

#include "platform/process.h"
#include "text/number_layouts.h"

#include <cerrno>
#include <cstdio>

namespace boolsaxs {

void WriteConsoleLine(std::string_view text) {
    std::string line(text);
    line += "\r\n";
    errno = 0;
    const bool written = std::fwrite(line.data(), 1, line.size(), stdout) == line.size();
    if (!written || std::fflush(stdout) != 0) FailConsoleWrite();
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
