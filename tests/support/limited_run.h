// Runs the built program under conditions that a shell sets up (a limit on
// the size of written files, standard output redirected or closed), with a
// time limit so that a run that hangs ends on a signal instead of holding up
// the tests.
#pragma once

#include "support/ended_run.h"

#include <string>

namespace boolsaxs::testing_support {

// Runs the built program without arguments in `folder`, as RunProgramIn does,
// after the shell commands `setup` (run by /bin/sh, which then replaces
// itself by the program, so that limits, ignored signals and redirections
// apply to the program). A run still going after `seconds` is ended by
// SIGALRM: it then did not exit (EndedRun::exited is false).
EndedRun RunProgramWithin(const std::string& folder, unsigned seconds, const std::string& setup = "");

}  // namespace boolsaxs::testing_support
