// Independent tasks of a loop run on several threads with the console output
// and the ends of the run of the plain loop.
#pragma once

#include <functional>

namespace boolsaxs {

using OrderedTask = std::function<void(long long index)>;

// Per-thread state that the tasks rely on and that a lower layer owns (an
// error handler's control flag, say), handed over by the caller that knows
// it. Both steps are optional.
struct TaskThreadSetup {
    // Runs in every helper thread before its first task: takes over the
    // state of the calling thread (as captured by the caller beforehand).
    std::function<void()> enter;
    // Runs in every helper thread after its last task and returns what the
    // calling thread runs once every thread has finished (empty: nothing);
    // of several helpers, the one that finished last is run.
    std::function<std::function<void()>()> leave;
};

// Runs task(0) ... task(count-1) on up to `threads` threads, the calling
// thread among them; the tasks must be independent of each other.
// - Every thread computes in the floating-point mode of the calling thread
//   (in a run: flush-to-zero and denormals-are-zero) and runs the set-up's
//   steps around its tasks, so that it starts from the calling thread's
//   state and leaves it as the plain loop would.
// - The console lines of each task are held and written by the calling thread
//   in the order of the tasks, so standard output is that of the plain loop.
// - A task that ends the run (EndRunAfterOutput, a fatal library error) ends
//   it after the lines of every task before it and its own lines up to the
//   end; tasks after it may be skipped.
// With one thread, or fewer than two tasks, this is the plain loop itself.
void RunTasksInOrder(long long count, int threads, const OrderedTask& task,
                     const TaskThreadSetup& setup = {});

}  // namespace boolsaxs
