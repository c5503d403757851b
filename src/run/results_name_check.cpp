/*
 * Checks the results file name before anything is computed, and ends the run through FailRun when
 * a check fails. CheckResultsNameSparesInputs trims the name and compares it with the parameter
 * file and the legend file through SameFile. CheckResultsNameCreatable stats the trimmed name and
 * its folder and reports the errno that opening would meet. Whatever the checks cannot settle
 * without creating a file passes on to the results writer.
 */
#include "run/results_name_check.h"

#include "system/process.h"
#include "text/fixed_text.h"
#include "run/results_writer.h"

#include <fmt/format.h>

#include <filesystem>
#include <string_view>
#include <system_error>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace boolsaxs {
namespace {

// Where a file made under `name` would be created: a symbolic link whose
// target does not exist leads to that target, through any chain of links.
std::filesystem::path CreatedAt(const std::string& name) {
    std::filesystem::path path = name;
    // At most 40 links are followed, so a cycle stops at the last path reached. A relative target
    // is taken from the link's folder: a link "out/r" to "x.dat" gives "out/x.dat".
    for (int links = 0; links < 40; ++links) {
        struct stat status {};
        if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) break;
        std::error_code error;
        const std::filesystem::path target = std::filesystem::read_symlink(path, error);
        if (error) break;
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    return path;
}

bool SameFile(const std::string& a, const std::string& b) {
    struct stat statusA {};
    struct stat statusB {};
    const bool existsA = ::stat(a.c_str(), &statusA) == 0;
    const bool existsB = ::stat(b.c_str(), &statusB) == 0;
    if (existsA && existsB) return statusA.st_dev == statusB.st_dev && statusA.st_ino == statusB.st_ino;
    // When only one of the two exists, they cannot name the same file.
    if (existsA || existsB) return false;
    std::error_code errorA;
    std::error_code errorB;
    const std::filesystem::path pathA = std::filesystem::weakly_canonical(std::filesystem::absolute(CreatedAt(a)),
                                                                         errorA);
    const std::filesystem::path pathB = std::filesystem::weakly_canonical(std::filesystem::absolute(CreatedAt(b)),
                                                                         errorB);
    // A failure to resolve either path counts as not the same, so the run goes on.
    return !errorA && !errorB && pathA == pathB;
}

void Refuse(const std::string& out, std::string_view role, std::string_view input) {
    if (!SameFile(out, std::string(input))) return;
    FailRun(fmt::format("the results file \"{}\" (OUT) is the {} \"{}\"; writing the results would replace it",
                        out, role, input));
}

[[noreturn]] void FailOpen(const std::string& name, int problem) {
    FailRun(fmt::format("cannot open the results file \"{}\": {}", name, std::strerror(problem)));
}

}  // namespace

void CheckResultsNameSparesInputs(const std::string& out, const std::string& paramFileName) {
    const std::string name(TrimRight(out));
    // An empty name is refused later, by CheckResultsNameCreatable or the writer.
    if (name.empty()) return;
    Refuse(name, "parameter file", TrimRight(paramFileName));
    Refuse(name, "legend file", kLegendFileName);
}

}  // namespace boolsaxs

namespace boolsaxs {

void CheckResultsNameCreatable(const std::string& out) {
    const std::string name(TrimRight(out));
    if (name.empty()) FailRun("the results file name (OUT) is empty");
    // A name holding NUL cannot be passed to stat, so the writer reports it when opening.
    if (name.find('\0') != std::string::npos) return;
    struct stat status {};
    if (::stat(name.c_str(), &status) == 0) {
        if (S_ISDIR(status.st_mode)) FailOpen(name, EISDIR);
        if (S_ISREG(status.st_mode) && ::faccessat(AT_FDCWD, name.c_str(), W_OK, AT_EACCESS) != 0) {
            FailOpen(name, errno);
        }
        return;
    }
    // Saved before lstat can overwrite errno.
    const int problem = errno;
    struct stat linkStatus {};
    // A link that leads nowhere, or a name ending in a slash, is the writer's to judge.
    if (::lstat(name.c_str(), &linkStatus) == 0 || name.back() == '/') return;
    // Errors other than a missing name, such as EACCES, are reported as stat gave them.
    if (problem != ENOENT) FailOpen(name, problem);
    const std::filesystem::path folder = std::filesystem::path(name).parent_path();
    // A bare name such as "r.dat" has an empty parent, so the current folder is tested. Creating
    // an entry needs both write and search rights on it.
    const std::string folderName = folder.empty() ? "." : folder.string();
    if (::faccessat(AT_FDCWD, folderName.c_str(), W_OK | X_OK, AT_EACCESS) != 0) FailOpen(name, errno);
    if (::stat(folderName.c_str(), &status) == 0 && !S_ISDIR(status.st_mode)) FailOpen(name, ENOTDIR);
}

}  // namespace boolsaxs
