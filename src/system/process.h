// What the run needs of the operating system: the floating-point mode, a
// clock, a pause and the ways a run ends.
#pragma once

#include <cstddef>
#include <string_view>

#include <signal.h>

namespace boolsaxs {

// Flush-to-zero and denormals-are-zero for the calling thread; exceptions
// stay masked.
void EnableFlushToZero();

// The floating-point mode of the calling thread (flush-to-zero,
// denormals-are-zero, rounding, exception masks), and setting it, so that a
// thread that shares the run's work computes as the run's thread does.
unsigned FloatingPointMode();
void SetFloatingPointMode(unsigned mode);

// Within its lifetime, denormal operands and results of the calling thread are
// kept as they are; the previous floating-point mode returns when it ends.
// For code that must see the exact stored value of a double, such as the
// digits of a written number, while the run flushes denormals to zero.
class KeepDenormals {
public:
    KeepDenormals();
    ~KeepDenormals();
    KeepDenormals(const KeepDenormals&) = delete;
    KeepDenormals& operator=(const KeepDenormals&) = delete;

private:
    unsigned saved_mode_ = 0;
};

// Number of threads for the computation: the OpenMP runtime's choice
// (OMP_NUM_THREADS, else every available core); at least 1.
int ThreadCount();

// Resource failures that would otherwise end the process on a signal or an
// uncaught exception become failures that the run reports (FailRun): memory
// that operator new cannot obtain, a write beyond the file-size limit
// (SIGXFSZ) and a write to a pipe that nobody reads any more (SIGPIPE); the
// write then fails with its error and the writer reports it.
void ReportResourceFailures();

// Seconds since the process started, in single precision.
float ProcessSeconds();

// Pauses for the given number of milliseconds. Tests replace the pause so
// that they do not sleep; a null handler restores the real one.
using PauseHandler = void (*)(int milliseconds);
void Pause(int milliseconds);
void SetPauseHandler(PauseHandler handler);

// An end of the run that the program decides itself: standard output is
// flushed and the process ends with exit status 0. When what was written to
// standard output cannot all reach it, the end is FailConsoleWrite's instead.
[[noreturn]] void EndRun();

// A failure reported by the platform (a file, memory): one report on standard
// error and a non-zero exit status, nothing more on standard output.
[[noreturn]] void FailRun(std::string_view report);

// The file that a failure of the run (FailRun, and so every report of a
// failure, out of memory included) removes before the process ends: the
// results while they are written under a temporary name. An empty path
// forgets it; a later call replaces an earlier one. The file is also removed
// when a signal ends the run (SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGALRM,
// SIGXCPU, SIGVTALRM, SIGUSR1, SIGUSR2, each unless the run was started to
// ignore it): the process then ends on that same signal, as without the
// removal. SIGKILL cannot be caught: the file then stays.
void RemoveOnFailure(std::string_view path);

// Within its lifetime the signals after which RemoveOnFailure's file is
// removed are held back from the calling thread (the one thread of the run
// while it writes its results): a file can be created and named for removal
// with no signal in between, which would end the run and leave the file.
// Held signals take effect when it ends.
class HoldEndingSignals {
public:
    HoldEndingSignals();
    ~HoldEndingSignals();
    HoldEndingSignals(const HoldEndingSignals&) = delete;
    HoldEndingSignals& operator=(const HoldEndingSignals&) = delete;

private:
    sigset_t saved_ {};
};

// Address space set aside for a later step of the run: taken before a long
// computation so that nothing in it (the stacks of its threads included) can
// take the room that the later step needs, and given back just before that
// step. Only address space is taken, no memory is touched; a reserve that
// cannot be taken ends the run as memory that runs out (FailRun).
class MemoryReserve {
public:
    explicit MemoryReserve(std::size_t bytes);
    ~MemoryReserve();
    MemoryReserve(const MemoryReserve&) = delete;
    MemoryReserve& operator=(const MemoryReserve&) = delete;

    // Gives the room back; nothing when it was given back already.
    void Release();

private:
    void* address_ = nullptr;
    std::size_t bytes_ = 0;
};

// Standard output cannot be written (closed, a full disk): the lines of the
// run are lost, so the run is no success. FailRun with a report of the
// failure (errno at the call).
[[noreturn]] void FailConsoleWrite();

// A warning that does not end the run: one line on standard error, named like
// the failure reports. A write that fails (a full device, a closed pipe once
// ReportResourceFailures has run) is ignored and does not end the run.
void WriteWarningLine(std::string_view text);

}  // namespace boolsaxs
