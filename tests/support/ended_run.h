// Runs a piece of the program that may end the process, in a child process,
// and returns what it wrote and how it ended. In the child every pause is
// replaced by the text "<pause N>" written to standard output, so that the
// transcript shows each pause, its length and its place among the lines; a
// body that returns adds "<returned>" and exits with status 0.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace boolsaxs::testing_support {

struct EndedRun {
    bool exited = false;  // ended through exit (not a signal)
    int exitStatus = -1;  // the exit status when it exited
    std::string out;      // standard output, with the pause and return marks
    std::string err;      // standard error
};

EndedRun RunToEnd(const std::function<void()>& body);

// Every run of the program ends within this many seconds unless a test asks
// for another limit: far above the slowest run of the suite under the
// sanitizers, below CTest's limit of a test.
inline constexpr unsigned kRunTimeLimitSeconds = 300;

// Runs the built program without arguments in `folder`, with the settings
// "NAME=value" added to its environment. A run that takes longer than the
// time limit (seconds; 0 for none) is stopped with a signal, so that a hang
// fails.
EndedRun RunProgramIn(const std::string& folder, const std::vector<std::string>& environment = {},
                      unsigned timeLimitSeconds = kRunTimeLimitSeconds);

}  // namespace boolsaxs::testing_support
