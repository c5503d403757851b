#include "system/process.h"

#include <omp.h>

#include <algorithm>
#include <atomic>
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
#include <sys/mman.h>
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
// of memory can still remove it, and published whole through one atomic
// pointer so that a signal handler on any thread reads either the former path
// or the new one: a new path is written into the buffer that is not in use.
// Null when there is none.
char removal_buffers[2][4096] = {};
std::atomic<const char*> removal_path{nullptr};
static_assert(std::atomic<const char*>::is_always_lock_free, "read by a signal handler");

// The signals that end the process by default and that a handler can catch:
// a run ended by one of them still removes its file.
constexpr int kEndingSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGALRM, SIGXCPU, SIGVTALRM, SIGUSR1, SIGUSR2};

// Removes the file, then ends the process on the same signal with its default
// action, so that whoever waits for the run sees the signal as without the
// handler. Only async-signal-safe calls.
void RemoveAndEndOnSignal(int signal_number) {
    if (const char* path = removal_path.load()) ::unlink(path);
    // The handler was set with SA_RESETHAND: the default action is back in
    // place. The signal, held while the handler runs (its mask holds every
    // signal), ends the process as the handler returns, before the code it
    // interrupted goes on.
    ::raise(signal_number);
}

// Installs the handler once, for the signals whose action is still the
// default: a signal that the run was started to ignore (nohup) stays ignored.
void RemoveOnSignals() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    for (const int signal_number : kEndingSignals) {
        struct sigaction current {};
        if (::sigaction(signal_number, nullptr, &current) != 0 || current.sa_handler != SIG_DFL ||
            (current.sa_flags & SA_SIGINFO) != 0) {
            continue;
        }
        struct sigaction action {};
        action.sa_handler = &RemoveAndEndOnSignal;
        sigfillset(&action.sa_mask);
        action.sa_flags = SA_RESETHAND | SA_NODEFER | SA_RESTART;
        ::sigaction(signal_number, &action, nullptr);
    }
}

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
    if (path.empty() || path.size() >= sizeof removal_buffers[0]) {
        removal_path.store(nullptr);
        return;
    }
    RemoveOnSignals();
    char* const next = removal_path.load() == removal_buffers[0] ? removal_buffers[1] : removal_buffers[0];
    std::memcpy(next, path.data(), path.size());
    next[path.size()] = '\0';
    removal_path.store(next);
}

HoldEndingSignals::HoldEndingSignals() {
    sigset_t held;
    sigemptyset(&held);
    for (const int signal_number : kEndingSignals) sigaddset(&held, signal_number);
    ::pthread_sigmask(SIG_BLOCK, &held, &saved_);
}

HoldEndingSignals::~HoldEndingSignals() { ::pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }

MemoryReserve::MemoryReserve(std::size_t bytes) {
    void* const address = ::mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (address == MAP_FAILED) FailRun("out of memory");
    address_ = address;
    bytes_ = bytes;
}

MemoryReserve::~MemoryReserve() { Release(); }

void MemoryReserve::Release() {
    if (address_ != nullptr) ::munmap(address_, bytes_);
    address_ = nullptr;
}

void FailRun(std::string_view report) {
    if (const char* path = removal_path.load()) ::unlink(path);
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
