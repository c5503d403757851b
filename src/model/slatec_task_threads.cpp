/*
 * Reads the calling thread's SLATEC control flag once, sets it on entry to each task thread, and
 * returns any changed flag as a setter.
 */
#include "model/slatec_task_threads.h"

#include "slatec/slatec.h"

namespace boolsaxs {

TaskThreadSetup SlatecFlagForTasks() {
    const int start_flag = XGETF();
    TaskThreadSetup setup;
    setup.enter = [start_flag] { XSETF(start_flag); };
    setup.leave = [start_flag]() -> std::function<void()> {
        const int flag = XGETF();
        // Unchanged flag: an empty function, so nothing is replayed afterwards.
        if (flag == start_flag) return {};
        return [flag] { XSETF(flag); };
    };
    return setup;
}

}  // namespace boolsaxs
