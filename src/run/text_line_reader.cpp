#include "run/text_line_reader.h"

namespace boolsaxs {

LineRead ReadFixedWidthLine(std::FILE* file, std::size_t width, std::string& line) {
    line.clear();
    std::size_t length = 0;
    bool lastWasCr = false;
    int c;
    while ((c = std::getc(file)) != EOF && c != '\n') {
        if (line.size() < width) line.push_back(static_cast<char>(c));
        ++length;
        lastWasCr = c == '\r';
    }
    if (c == EOF && std::ferror(file)) return LineRead::Error;
    if (c == EOF && length == 0) return LineRead::EndOfFile;
    // A carriage return before the line feed beyond the kept width is cut anyway.
    if (c == '\n' && lastWasCr && length <= width) line.pop_back();
    line.resize(width, ' ');
    return LineRead::Line;
}

}  // namespace boolsaxs
