/*
 * Writes console lines to standard output, each ended by CR LF and flushed. While a
 * HeldConsoleOutput is alive on the thread, lines go into its held text instead. Holders nest per
 * thread through outer_, and each one restores the previous holder when it dies.
 */
#include "text/console.h"

#include "system/process.h"
#include "text/number_layouts.h"

#include <cerrno>
#include <cstdio>
#include <utility>

namespace boolsaxs {
namespace {

// The output that the calling thread holds back, if any.
thread_local HeldConsoleOutput* held_output = nullptr;

}  // namespace

void WriteConsoleLine(std::string_view text) {
    if (held_output != nullptr) {
        HeldLines& held = held_output->held_;
        // Once the held lines end the run, later lines are dropped until Take clears endsRun.
        if (!held.endsRun) {
            held.text += text;
            held.text += "\r\n";
        }
        return;
    }
    std::string line(text);
    line += "\r\n";
    WriteConsoleText(line);
}

void WriteConsoleText(std::string_view lines) {
    errno = 0;
    const bool written = std::fwrite(lines.data(), 1, lines.size(), stdout) == lines.size();
    // Flushing after every write means a line is never left in the stdio buffer. A short write or
    // a failed flush both end in FailConsoleWrite.
    if (!written || std::fflush(stdout) != 0) FailConsoleWrite();
}

FreeFormLine& FreeFormLine::Text(std::string_view text) {
    line_ += text;
    return *this;
}

FreeFormLine& FreeFormLine::Int(long long value) {
    // Right-justified in 12 columns: 1 gives eleven blanks, then "1".
    line_ += Integer(value, 12);
    return *this;
}

void FreeFormLine::Write() const { WriteConsoleLine(line_); }

HeldConsoleOutput::HeldConsoleOutput() : outer_(held_output) { held_output = this; }

HeldConsoleOutput::~HeldConsoleOutput() { held_output = outer_; }

// Resets to an empty HeldLines with endsRun false, so lines written afterward are held again.
HeldLines HeldConsoleOutput::Take() { return std::exchange(held_, HeldLines{}); }

void EndRunAfterOutput() {
    if (held_output == nullptr) EndRun();
    held_output->held_.endsRun = true;
}

}  // namespace boolsaxs
