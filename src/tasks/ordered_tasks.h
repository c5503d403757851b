// Independent tasks of a loop run on several threads with the console output
// and the ends of the run of the plain loop.
#pragma once

#include <functional>

namespace boolsaxs {

using OrderedTask = std::function<void(long long index)>;

// Runs task(0) ... task(count-1) on up to `threads` threads, the calling
// thread among them; the tasks must be independent of each other.
// - Every thread computes in the floating-point mode of the calling thread
//   (in a run: flush-to-zero and denormals-are-zero) and starts from its
//   SLATEC control flag; afterwards the calling thread's flag is the one the
//   plain loop would leave.
// - The console lines of each task are held and written by the calling thread
//   in the order of the tasks, so standard output is that of the plain loop.
// - A task that ends the run (EndRunAfterOutput, a fatal library error) ends
//   it after the lines of every task before it and its own lines up to the
//   end; tasks after it may be skipped.
// With one thread, or fewer than two tasks, this is the plain loop itself.
void RunTasksInOrder(long long count, int threads, const OrderedTask& task);

}  // namespace boolsaxs
