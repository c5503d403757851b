// Runs a piece of code in a child process and collects what it writes on
// standard output and how it ends, for code that may end the process.
#pragma once

#include <functional>
#include <string>

namespace boolsaxs::testing_support {

struct ChildOutcome {
    bool exited = false;   // ended by exit(), not by a signal
    int exit_code = -1;    // kReturned when the body returned
    std::string output;    // standard output of the child
};

// Exit code of a child whose body returned instead of ending the process.
constexpr int kReturned = 97;

ChildOutcome RunInChild(const std::function<void()>& body);

}  // namespace boolsaxs::testing_support
