// Exit predicate for death tests of failures that the platform reports: the
// process ended normally with a non-zero exit status.
#pragma once

#include <sys/wait.h>

namespace boolsaxs {

inline bool ExitedWithFailure(int status) { return WIFEXITED(status) && WEXITSTATUS(status) != 0; }

}  // namespace boolsaxs
