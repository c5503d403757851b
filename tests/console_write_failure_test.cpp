// Standard output that cannot be written ends the run as a failure: the
// console lines are the run's report, and a run whose report is lost is no
// success.
#include "system/process.h"
#include "text/console.h"
#include "support/ended_run.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

namespace boolsaxs {
namespace {

using testing_support::EndedRun;
using testing_support::RunToEnd;

TEST(ConsoleWriteFailure, LostLineOrLostFinalFlushEndsTheRunWithAFailure) {
    const std::vector<std::pair<const char*, std::function<void()>>> cases = {
        {"a console line",
         [] {
             ::close(STDOUT_FILENO);
             WriteConsoleLine("SPECIAL MESSAGE Initialisation");
         }},
        {"a free-form line",
         [] {
             ::close(STDOUT_FILENO);
             FreeFormLine().Text("IRange2 : ier DQAGI = ").Int(5).Write();
         }},
        {"output still buffered at the end of the run",
         [] {
             std::fputs("buffered", stdout);
             ::close(STDOUT_FILENO);
             EndRun();
         }},
    };
    for (const auto& [name, body] : cases) {
        SCOPED_TRACE(name);
        const EndedRun run = RunToEnd(body);
        EXPECT_TRUE(run.exited);
        EXPECT_NE(run.exitStatus, 0);
        EXPECT_EQ(run.err.rfind("boolsaxs: cannot write to standard output: ", 0), 0u) << run.err;
    }
}

}  // namespace
}  // namespace boolsaxs
