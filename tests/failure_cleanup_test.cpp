// A failure of the run leaves no file of its own behind: the file named to
// RemoveOnFailure (the results while written under a temporary name) is
// removed by every failure report, one for want of memory included, and by a
// signal that ends the run.
#include "system/process.h"
#include "support/ended_run.h"
#include "support/scratch_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <string>
#include <vector>

#include <sys/resource.h>

namespace boolsaxs {
namespace {

using testing_support::EndedRun;
using testing_support::RunToEnd;
using testing_support::ScratchDir;

TEST(FailureCleanup, FailureRemovesTheFileNamedForRemovalOnly) {
    struct Case {
        const char* name;
        std::function<void(const std::string& path)> body;
        bool removed;
    };
    const std::vector<Case> cases = {
        {"named", [](const std::string& path) { RemoveOnFailure(path); FailRun("a failure"); }, true},
        {"named, then forgotten",
         [](const std::string& path) {
             RemoveOnFailure(path);
             RemoveOnFailure("");
             FailRun("a failure");
         },
         false},
        {"another file named later",
         [](const std::string& path) {
             RemoveOnFailure(path);
             RemoveOnFailure(path + ".other");
             FailRun("a failure");
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        dir.Write("partial.tmp", "half of the results");
        const std::string path = dir.PathOf("partial.tmp");
        const EndedRun run = RunToEnd([&] { c.body(path); });
        EXPECT_TRUE(run.exited);
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_EQ(run.err, "boolsaxs: a failure\n");
        EXPECT_EQ(dir.Exists("partial.tmp"), !c.removed);
    }
}

// A signal that ends the run removes the named file too, and still ends the
// process on that signal; a signal that the run was started to ignore (as
// nohup does with SIGHUP) stays ignored, and the file stays with the run.
TEST(FailureCleanup, SignalRemovesTheFileUnlessIgnored) {
    struct Case {
        const char* name;
        int signal_number;
        bool ignoredAtStart;
    };
    const std::vector<Case> cases = {
        {"SIGTERM", SIGTERM, false},
        {"SIGINT", SIGINT, false},
        {"SIGHUP", SIGHUP, false},
        {"SIGHUP ignored at start", SIGHUP, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        dir.Write("partial.tmp", "half of the results");
        const std::string path = dir.PathOf("partial.tmp");
        const EndedRun run = RunToEnd([&] {
            std::signal(c.signal_number, c.ignoredAtStart ? SIG_IGN : SIG_DFL);
            RemoveOnFailure(path);
            std::raise(c.signal_number);
        });
        EXPECT_EQ(run.exited, c.ignoredAtStart);
        EXPECT_EQ(run.out, c.ignoredAtStart ? "<returned>" : "");
        EXPECT_EQ(dir.Exists("partial.tmp"), c.ignoredAtStart);
    }
}

// Memory that operator new cannot obtain is a failure that the run reports,
// not an exception that aborts the process; it too removes the named file.
TEST(FailureCleanup, OutOfMemoryIsAReportedFailure) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "address sanitizer reserves the address space";
#endif
    ScratchDir dir;
    dir.Write("partial.tmp", "half of the results");
    const std::string path = dir.PathOf("partial.tmp");
    const EndedRun run = RunToEnd([&] {
        ReportResourceFailures();
        RemoveOnFailure(path);
        const rlimit limit{1UL << 30, 1UL << 30};
        if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(126);
        std::vector<char> too_much(2UL << 30, 'x');
        volatile char last = too_much.back();  // the allocation is used
        static_cast<void>(last);
    });
    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.err, "boolsaxs: out of memory\n");
    EXPECT_FALSE(dir.Exists("partial.tmp"));
}

}  // namespace
}  // namespace boolsaxs
