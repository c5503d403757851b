// The SLATEC state that the model's tasks rely on, for the threads of the
// ordered task runner: the error handler's control flag is per thread (the
// GSL error reason and the quadrature work spaces are per thread as well, but
// each call sets them up itself).
#pragma once

#include "tasks/ordered_tasks.h"

namespace boolsaxs {

// Every helper thread starts from the calling thread's control flag, as read
// now; a flag that a helper thread leaves changed becomes the calling
// thread's once the tasks are done, so that the flag afterwards is the one
// the plain loop would leave.
TaskThreadSetup SlatecFlagForTasks();

}  // namespace boolsaxs
