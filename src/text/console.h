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

// Lines held back by a thread that computes part of a loop, so that they can
// be written later in the loop's order.
struct HeldLines {
    std::string text;       // whole lines, each ended by CR LF
    bool endsRun = false;   // the run ends after these lines
};

// While alive, the console lines of the constructing thread are kept here
// instead of being written. One per thread at a time; it must die on the
// thread that made it.
class HeldConsoleOutput {
public:
    HeldConsoleOutput();
    ~HeldConsoleOutput();
    HeldConsoleOutput(const HeldConsoleOutput&) = delete;
    HeldConsoleOutput& operator=(const HeldConsoleOutput&) = delete;

    bool Empty() const { return held_.text.empty() && !held_.endsRun; }
    // What was held since the last call; the holder starts empty again.
    HeldLines Take();

private:
    friend void WriteConsoleLine(std::string_view text);
    friend void EndRunAfterOutput();
    HeldLines held_;
    HeldConsoleOutput* outer_;
};

// Writes whole lines, each already ended by CR LF, such as held lines.
void WriteConsoleText(std::string_view lines);

// An end of the run that the program decides right after the lines written so
// far (a fatal library error). Normally the run ends here (EndRun). While the
// thread's output is held, the end is recorded with the held lines instead,
// the thread's later lines are dropped until they are taken, and the call
// returns: the caller goes on with the values at hand, and whoever writes the
// held lines ends the run after them.
void EndRunAfterOutput();

}  // namespace boolsaxs
