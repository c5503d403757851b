#include "system/process.h"

#include <omp.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <thread>

#include <signal.h>
#include <unistd.h>

#if defined(__SSE__) || defined(__x86_64__)
#include <pmmintrin.h>
#include <xmmintrin.h>
#endif

namespace boolsaxs {
namespace {

const auto process_start = std::chrono::steady_clock::now();

void SleepFor(int milliseconds) {
    if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

PauseHandler pause_handler = &SleepFor;

// RemoveOnFailure's path, kept without allocating so that a failure for want
// of memory can still remove it; empty when there is none.
char removal_path[4096] = {};

// One line "boolsaxs: " + text on standard error, flushed; put together
// without allocating, since the report may be that memory ran out: in one
// piece when it fits the buffer, else in three.
void WriteReportLine(std::string_view text) {
    constexpr std::string_view prefix = "boolsaxs: ";
    char line[1024];
    if (prefix.size() + text.size() + 1 <= sizeof line) {
        std::memcpy(line, prefix.data(), prefix.size());
        std::memcpy(line + prefix.size(), text.data(), text.size());
        line[prefix.size() + text.size()] = '\n';
        std::fwrite(line, 1, prefix.size() + text.size() + 1, stderr);
    } else {
        std::fwrite(prefix.data(), 1, prefix.size(), stderr);
        std::fwrite(text.data(), 1, text.size(), stderr);
        std::fputc('\n', stderr);
    }
    std::fflush(stderr);
}

}  // namespace

void EnableFlushToZero() {
#if defined(__SSE__) || defined(__x86_64__)
    _MM_SET_FLUSH_ZERO_MODE(_MM_FLUSH_ZERO_ON);
    _MM_SET_DENORMALS_ZERO_MODE(_MM_DENORMALS_ZERO_ON);
#endif
}

#if defined(__SSE__) || defined(__x86_64__)
unsigned FloatingPointMode() { return _mm_getcsr(); }

void SetFloatingPointMode(unsigned mode) { _mm_setcsr(mode); }

KeepDenormals::KeepDenormals() : saved_mode_(_mm_getcsr()) {
    _mm_setcsr(saved_mode_ & ~static_cast<unsigned>(_MM_FLUSH_ZERO_MASK | _MM_DENORMALS_ZERO_MASK));
}

KeepDenormals::~KeepDenormals() { _mm_setcsr(saved_mode_); }
#else
unsigned FloatingPointMode() { return 0; }

void SetFloatingPointMode(unsigned) {}

KeepDenormals::KeepDenormals() = default;
KeepDenormals::~KeepDenormals() = default;
#endif

int ThreadCount() { return std::max(1, omp_get_max_threads()); }

float ProcessSeconds() {
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - process_start;
    return static_cast<float>(elapsed.count());
}

void Pause(int milliseconds) {
    std::fflush(stdout);
    pause_handler(milliseconds);
}

void SetPauseHandler(PauseHandler handler) { pause_handler = handler ? handler : &SleepFor; }

void EndRun() {
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) FailConsoleWrite();
    std::exit(0);
}

void RemoveOnFailure(std::string_view path) {
    // A path too long to keep is not kept; the file then stays.
    const std::size_t n = path.size() < sizeof removal_path ? path.size() : 0;
    std::memcpy(removal_path, path.data(), n);
    removal_path[n] = '\0';
}

void FailRun(std::string_view report) {
    if (removal_path[0] != '\0') ::unlink(removal_path);
    std::fflush(stdout);
    WriteReportLine(report);
    // At once, without the exit handlers: the failure may come from a worker
    // thread while others still run, and nothing is left to be written.
    std::_Exit(1);
}

void ReportResourceFailures() {
    std::set_new_handler([] { FailRun("out of memory"); });
    ::signal(SIGPIPE, SIG_IGN);
    ::signal(SIGXFSZ, SIG_IGN);
}

void FailConsoleWrite() {
    const int problem = errno;
    FailRun(std::string("cannot write to standard output: ") +
            (problem != 0 ? std::strerror(problem) : "a line was lost"));
}

void WriteWarningLine(std::string_view text) {
    std::fflush(stdout);
    // A write that fails is ignored: in a run SIGPIPE is ignored
    // (ReportResourceFailures), so a pipe whose reader has gone only fails it.
    WriteReportLine(text);
    std::clearerr(stderr);
}

}  // namespace boolsaxs
