/*
 * Runs a body in a forked child whose standard output and error go into temporary files, then
 * waits for the child and reads both files back. Pauses are turned into marks in the child, and
 * RunProgramIn uses the same child to set the environment, a time limit and the folder before
 * replacing itself by the program.
 */
#include "support/ended_run.h"

#include "system/process.h"

#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <stdexcept>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace boolsaxs::testing_support {
namespace {

void WritePauseMark(int milliseconds) {
    std::printf("<pause %d>", milliseconds);
    std::fflush(stdout);
}

// Rewinds first because the child wrote through the shared file offset, which leaves it at the
// end; the file is closed after reading.
std::string ReadAll(std::FILE* file) {
    std::string text;
    std::rewind(file);
    char buffer[4096];
    std::size_t count;
    while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, count);
    std::fclose(file);
    return text;
}

}  // namespace

EndedRun RunToEnd(const std::function<void()>& body) {
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    if (out == nullptr || err == nullptr) throw std::runtime_error("cannot create capture files");
    // Flushing both streams before the fork keeps the parent's buffered text out of the child's
    // capture.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("cannot fork");
    if (child == 0) {
        ::dup2(::fileno(out), STDOUT_FILENO);
        ::dup2(::fileno(err), STDERR_FILENO);
        SetPauseHandler(&WritePauseMark);
        body();
        std::fputs("<returned>", stdout);
        std::fflush(stdout);
        ::_exit(0);
    }
    int status = 0;
    // Retries when a signal interrupts the wait, so the status comes from a finished child.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    EndedRun run;
    run.exited = WIFEXITED(status);
    // -1 marks a child ended by a signal, as the alarm of a time limit ends it.
    run.exitStatus = run.exited ? WEXITSTATUS(status) : -1;
    run.out = ReadAll(out);
    run.err = ReadAll(err);
    return run;
}

EndedRun RunProgramIn(const std::string& folder, const std::vector<std::string>& environment,
                      unsigned timeLimitSeconds) {
    return RunToEnd([&] {
        for (const std::string& setting : environment) {
            const std::size_t eq = setting.find('=');
            // Exit code 126 marks a setting without '=' or one that setenv refused; 127 marks a
            // failed chdir or exec.
            if (eq == std::string::npos) ::_exit(126);
            if (::setenv(setting.substr(0, eq).c_str(), setting.c_str() + eq + 1, 1) != 0) ::_exit(126);
        }
        // The alarm outlives exec and ends the program when it rings.
        if (timeLimitSeconds > 0) ::alarm(timeLimitSeconds);
        if (::chdir(folder.c_str()) == 0) ::execl(BOOLSAXS_BINARY, BOOLSAXS_BINARY, static_cast<char*>(nullptr));
        ::_exit(127);
    });
}

}  // namespace boolsaxs::testing_support
