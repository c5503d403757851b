// Tasks of a loop shared among threads: the console lines, the ends of the
// run, the floating-point mode and SLATEC's control flag must be those of the
// plain loop, whatever the number of threads and the order in which the tasks
// finish.
#include "tasks/ordered_tasks.h"

#include "model/slatec_task_threads.h"
#include "system/process.h"
#include "slatec/slatec.h"
#include "support/ended_run.h"
#include "text/console.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace boolsaxs {
namespace {

using testing_support::EndedRun;
using testing_support::RunToEnd;

constexpr long long kTasks = 3000;
constexpr long long kFatalTask = 1777;

// Work of uneven length, so that tasks finish out of their order.
double Busy(long long j) {
    std::uint64_t x = static_cast<std::uint64_t>(j) * 0x9E3779B97F4A7C15ULL;
    const int rounds = static_cast<int>((x >> 40) % 4000);
    double s = 0.0;
    for (int i = 0; i < rounds; ++i) s += 1.0 / (1.0 + i + static_cast<double>(j));
    return s;
}

// Task j writes one line when j is a multiple of 3, a second one when it is
// a multiple of 7; the task kFatalTask ends the run (when asked to) with a
// fatal SLATEC error between a line before it and a line after it.
void Task(long long j, bool withFatal) {
    volatile double sink = Busy(j);
    (void)sink;
    if (j % 3 == 0) FreeFormLine().Text("task ").Int(j).Write();
    if (withFatal && j == kFatalTask) {
        WriteConsoleLine("before the end");
        XERMSG("SLATEC", "DGAMMA", "X SO BIG GAMMA OVERFLOWS", 3, 2);
        WriteConsoleLine("after the end");
    }
    if (j % 7 == 0) WriteConsoleLine("seven " + std::to_string(j));
}

// What the plain loop writes for tasks 0 .. last.
std::string SerialLines(long long last, bool withFatal) {
    std::string text;
    for (long long j = 0; j <= last; ++j) {
        if (j % 3 == 0) text += FreeFormLine().Text("task ").Int(j).Str() + "\r\n";
        if (withFatal && j == kFatalTask) {
            text += "before the end\r\n *  X SO BIG GAMMA OVERFLOWS\r\n";
            break;
        }
        if (j % 7 == 0) text += "seven " + std::to_string(j) + "\r\n";
    }
    return text;
}

TEST(OrderedTasks, LinesComeOutInTaskOrderAtEveryThreadCount) {
    for (int threads : {1, 2, 3, 8, 17}) {
        SCOPED_TRACE(threads);
        testing::internal::CaptureStdout();
        RunTasksInOrder(kTasks, threads, [](long long j) { Task(j, false); });
        EXPECT_EQ(testing::internal::GetCapturedStdout(), SerialLines(kTasks - 1, false));
    }
}

// Every task runs exactly once, also when there are more threads than tasks.
TEST(OrderedTasks, EveryTaskRunsOnce) {
    for (long long count : {0LL, 1LL, 2LL, 5LL, 1000LL}) {
        std::vector<std::atomic<int>> runs(static_cast<std::size_t>(count));
        RunTasksInOrder(count, 8, [&](long long j) { ++runs[static_cast<std::size_t>(j)]; });
        for (long long j = 0; j < count; ++j) EXPECT_EQ(runs[static_cast<std::size_t>(j)].load(), 1) << j;
    }
}

// A fatal error in one task: the lines of every earlier task, that task's
// lines up to the error, the error's line, then the end with exit status 0,
// exactly as the plain loop ends.
TEST(OrderedTasks, AFatalErrorEndsTheRunAfterTheLinesBeforeIt) {
    const std::string expected = SerialLines(kTasks - 1, true);
    for (int threads : {1, 4, 8}) {
        SCOPED_TRACE(threads);
        const EndedRun run = RunToEnd([threads] {
            XSETF(0);
            RunTasksInOrder(kTasks, threads, [](long long j) { Task(j, true); }, SlatecFlagForTasks());
        });
        EXPECT_TRUE(run.exited);
        EXPECT_EQ(run.exitStatus, 0);
        EXPECT_EQ(run.out, expected);
        EXPECT_EQ(run.err, "");
    }
}

// Each thread computes in the caller's floating-point mode: with
// flush-to-zero on, a quarter of the smallest normal double is 0 in every
// task; with it off, it is kept.
TEST(OrderedTasks, TasksComputeInTheCallersFloatingPointMode) {
    const unsigned saved = FloatingPointMode();
    for (bool flush : {true, false}) {
        SCOPED_TRACE(flush);
        SetFloatingPointMode(saved);
        if (flush) EnableFlushToZero();
        std::vector<double> quarter(400, -1.0);
        RunTasksInOrder(400, 8, [&](long long j) {
            volatile double smallest = std::numeric_limits<double>::min();
            quarter[static_cast<std::size_t>(j)] = smallest / 4.0;
        });
        for (double q : quarter) EXPECT_EQ(q, flush ? 0.0 : std::numeric_limits<double>::min() / 4.0);
    }
    SetFloatingPointMode(saved);
}

// With the model's SLATEC set-up, tasks start from the caller's control flag;
// a task that silences SLATEC leaves the caller's flag at 0 afterwards, as
// the plain loop would.
TEST(OrderedTasks, ControlFlagAsInThePlainLoop) {
    for (int flag : {2, 0}) {
        XSETF(flag);
        std::vector<int> seen(300, -1);
        RunTasksInOrder(
            300, 8, [&](long long j) { seen[static_cast<std::size_t>(j)] = XGETF(); },
            SlatecFlagForTasks());
        for (int f : seen) EXPECT_EQ(f, flag);
        EXPECT_EQ(XGETF(), flag);
    }
    XSETF(2);
    RunTasksInOrder(
        300, 8,
        [](long long j) {
            if (j == 250) XSETF(0);
        },
        SlatecFlagForTasks());
    EXPECT_EQ(XGETF(), 0);
    XSETF(2);
}

}  // namespace
}  // namespace boolsaxs
