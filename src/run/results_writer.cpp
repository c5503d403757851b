#include "run/results_writer.h"

#include "model/random_set_model.h"
#include "system/process.h"
#include "text/fixed_text.h"
#include "text/number_layouts.h"
#include "text/text_line_reader.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace boolsaxs {
namespace {

constexpr std::size_t kLegendWidth = 100;

// x legends for normalisation by rv(1), by rg(1) and for the Guinier form,
// then the y legend.
using LegendTexts = std::array<std::string, 4>;

[[noreturn]] void FailLegendFile(const std::string& problem) {
    FailRun(std::string("cannot read the legend file \"") + kLegendFileName + "\": " + problem);
}

// Reads one legend line, in 100 characters.
std::string ReadLegendLine(std::FILE* file) {
    std::string line;
    switch (ReadFixedWidthLine(file, kLegendWidth, line)) {
        case LineRead::Line: return line;
        case LineRead::EndOfFile: FailLegendFile("it has fewer than four lines");
        case LineRead::TooLong: FailLegendFile(fmt::format("a line is longer than {} bytes", kMaxLineBytes));
        case LineRead::Error: break;
    }
    FailLegendFile(std::strerror(errno));
}

LegendTexts ReadLegends() {
    std::error_code error;
    const bool exists = std::filesystem::exists(kLegendFileName, error);
    if (error) FailLegendFile(error.message());
    if (!exists) {
        return {FixedText("x/rv(1)", kLegendWidth), FixedText("x/rg(1)", kLegendWidth),
                FixedText("(x/rv(1)*rg(1)^2 / 3", kLegendWidth), FixedText("I(q)", kLegendWidth)};
    }
    // Only a regular file: a FIFO would keep the run waiting for a writer and
    // a device such as /dev/zero may never end.
    std::FILE* file = OpenRegularFileForReading(kLegendFileName, false);
    if (file == nullptr) FailLegendFile(errno == EINVAL ? "it is not a regular file" : std::strerror(errno));
    LegendTexts legends;
    for (std::string& legend : legends) legend = ReadLegendLine(file);
    std::fclose(file);
    return legends;
}

// "log(" + the legend without its trailing blanks + ")", cut to 100 characters.
std::string WrapInLog(const std::string& legend) {
    return FixedText("log(" + std::string(TrimRight(legend)) + ")", kLegendWidth);
}

int OpenNoInterrupt(const std::string& path, int flags, mode_t mode = 0666) {
    int fd;
    do {
        fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Whether a file carries extended attributes that a new file would not get
// (an access control list, attributes of the user), security labels aside.
bool HasOwnAttributes(const std::string& path) {
    const ssize_t size = ::llistxattr(path.c_str(), nullptr, 0);
    if (size <= 0) return false;
    std::string names(static_cast<std::size_t>(size), '\0');
    const ssize_t got = ::llistxattr(path.c_str(), names.data(), names.size());
    if (got < 0) return true;  // changed meanwhile: not replaced
    names.resize(static_cast<std::size_t>(got));
    for (std::size_t at = 0; at < names.size(); at = names.find('\0', at) + 1) {
        if (names.compare(at, 9, "security.") != 0) return true;
    }
    return false;
}

// Whether a file is another user's in a shared sticky folder such as /tmp:
// neither the run's nor the folder owner's, in a sticky folder that others
// may write. Opening such a file is what the system may refuse (its
// protection of regular files in shared folders); a rename over it would
// slip past that refusal.
bool OfAnotherInSharedFolder(const std::string& name, const struct stat& file) {
    std::string folder = std::filesystem::path(name).parent_path().string();
    if (folder.empty()) folder = ".";
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0) return true;  // unknown: as the system decides
    return (status.st_mode & S_ISVTX) != 0 && (status.st_mode & (S_IWGRP | S_IWOTH)) != 0 &&
           file.st_uid != status.st_uid && file.st_uid != ::geteuid();
}

// Whether a file is the root of a mount, a file mounted over another (as a
// container is given one): no rename can replace it. Where the system cannot
// tell, not.
bool IsMountPoint(const std::string& name) {
    struct statx status {};
    return ::statx(AT_FDCWD, name.c_str(), AT_SYMLINK_NOFOLLOW, 0, &status) == 0 &&
           (status.stx_attributes_mask & status.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
}

// The results file, written in binary mode so that every CR LF reaches the
// file as it is. Every write is checked, and so are the final flush and close,
// so that a full disk is reported rather than lost.
//
// The results replace the file under its name only where that keeps the file
// what it was: a name under which nothing stands yet, or a regular file with
// one link, no access control list or attributes of its own, in a folder in
// which the run may create a file to which it may give that file's owner and
// group. They are then written to a new file beside it, ".NAME.PID.tmp" (or
// ".boolsaxs.PID.tmp" when that name would be too long), which takes the
// owner, group and permissions of the file it replaces and is renamed over it
// once everything is written, flushed and closed: a run that fails, or that a
// catchable signal ends, keeps the former results whole and removes its
// temporary file. An existing file that may not be written is refused.
//
// Everything else is written in place under its name, as any program opens a
// file, the system following links: a symbolic link (the system's protection
// of links in shared folders applies), a file with several links (each of
// them gets the results), one whose owner or group the run may not give to a
// new file, one of another user in a shared sticky folder such as /tmp (the
// system's protection of such files applies), one mounted over another, one
// in a folder that the run may not write, a device such as /dev/null, a FIFO
// that a program reads. A FIFO is opened without waiting: with no program
// reading from it the run ends with a report instead of waiting without end.
// A disk without room for the results beside the former ones has them
// written in place of the former ones when they fit there.
//
// Before anything is written, the results' size is checked against the
// file-size limit and the room on the disk (MakeRoom): results that do not
// fit end the run with the former results as they were. A file written in
// place is emptied only then.
class ResultsFile {
public:
    // `bytes`: the size that the results will have.
    ResultsFile(std::string name, std::uint64_t bytes) : name_(std::move(name)) {
        if (name_.empty()) FailRun("the results file name (OUT) is empty");
        if (name_.find('\0') != std::string::npos) Fail("open", "the name holds a NUL character");
        struct stat status {};
        const bool exists = ::lstat(name_.c_str(), &status) == 0;
        const bool missing = !exists && errno == ENOENT;
        int fd = -1;
        if (missing) {
            fd = OpenTemporaryBeside(nullptr);
            if (fd < 0) fd = OpenNew();
        } else if (exists && S_ISREG(status.st_mode) && status.st_nlink == 1 && !HasOwnAttributes(name_) &&
                   !OfAnotherInSharedFolder(name_, status) && !IsMountPoint(name_)) {
            if (::faccessat(AT_FDCWD, name_.c_str(), W_OK, AT_EACCESS) != 0) Fail("open", std::strerror(errno));
            fd = OpenTemporaryBeside(&status);
        }
        if (fd >= 0) {
            const int room = MakeRoom(fd, bytes);
            if (room != 0 && !(replacing_ && (room == ENOSPC || room == EDQUOT))) {
                ::close(fd);
                Fail("write", std::strerror(room));
            }
            if (room != 0) {
                // No room beside the former results: written over them, the
                // new ones need only the room that they take themselves.
                ::close(fd);
                ::unlink(removable_.c_str());
                removable_.clear();
                RemoveOnFailure("");
                temporary_ = replacing_ = false;
                fd = -1;
            }
        }
        if (fd < 0) {
            fd = OpenInPlace();
            const int room = MakeRoom(fd, bytes);
            struct stat opened {};
            const bool regular = ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode);
            if (room != 0) {
                ::close(fd);
                Fail("write", std::string(std::strerror(room)) +
                                  (regular && opened.st_size > 0 ? " (the former results are kept)" : ""));
            }
            // Emptied only now, so that a run that ends while writing leaves it cut short.
            if (regular && ::ftruncate(fd, 0) != 0) {
                const int truncate_errno = errno;
                ::close(fd);
                Fail("write", std::strerror(truncate_errno));
            }
        }
        file_ = ::fdopen(fd, "wb");
        if (file_ == nullptr) {
            const int open_errno = errno;
            ::close(fd);
            Fail("open", std::strerror(open_errno));
        }
    }
    ResultsFile(const ResultsFile&) = delete;
    ResultsFile& operator=(const ResultsFile&) = delete;
    ~ResultsFile() { Discard(); }

    void Line(std::string_view text) {
        line_.assign(text);
        line_ += "\r\n";
        Write(line_.data(), line_.size());
    }

    void Write(const char* data, std::size_t size) {
        if (std::fwrite(data, 1, size, file_) != size) FailWrite();
    }

    void Close() {
        const bool flushed = std::fflush(file_) == 0 && !std::ferror(file_);
        const int flush_errno = errno;
        const bool closed = std::fclose(file_) == 0;
        file_ = nullptr;
        if (!flushed) Fail("write", WriteProblem(flush_errno));
        if (!closed) Fail("write", WriteProblem(errno));
        if (!removable_.empty()) {
            if (temporary_ && std::rename(removable_.c_str(), name_.c_str()) != 0) {
                Fail("replace", std::strerror(errno));
            }
            removable_.clear();
            RemoveOnFailure("");
        }
    }

private:
    // A new file beside the results file, named after it and this process so
    // that two runs in one folder never share one, that takes the owner, group
    // and permissions of `replaced` when there is one; -1 when none can be
    // made so. The file is removed by a failure of the run and by a signal.
    int OpenTemporaryBeside(const struct stat* replaced) {
        const std::filesystem::path results(name_);
        if (!results.has_filename()) return -1;
        const std::string pid = std::to_string(::getpid());
        for (const std::string& stem : {"." + results.filename().string() + "." + pid, ".boolsaxs." + pid}) {
            for (int attempt = 0; attempt < 100; ++attempt) {
                std::filesystem::path temporary = results;
                temporary.replace_filename(stem + (attempt == 0 ? "" : "." + std::to_string(attempt)) + ".tmp");
                int fd;
                {
                    const HoldEndingSignals hold;
                    // Private until it has the permissions of the file it replaces.
                    fd = OpenNoInterrupt(temporary.string(), O_WRONLY | O_CREAT | O_EXCL,
                                         replaced != nullptr ? 0600 : 0666);
                    if (fd >= 0) {
                        removable_ = temporary.string();
                        RemoveOnFailure(removable_);
                    }
                }
                if (fd < 0 && errno == EEXIST) continue;
                if (fd < 0 && errno == ENAMETOOLONG) break;
                if (fd < 0) return -1;
                if (KeepsWhatTheFileWas(fd, replaced)) {
                    temporary_ = true;
                    replacing_ = replaced != nullptr;
                    return fd;
                }
                ::close(fd);
                ::unlink(removable_.c_str());
                removable_.clear();
                RemoveOnFailure("");
                return -1;
            }
        }
        return -1;
    }

    // Gives the temporary file the owner, group and permissions of the file
    // it replaces; false when the system does not let the run give them, or
    // when the folder gives new files attributes of their own (a default
    // access control list) that the file it replaces does not have.
    bool KeepsWhatTheFileWas(int fd, const struct stat* replaced) {
        if (replaced == nullptr) return true;
        if (HasOwnAttributes(removable_)) return false;
        struct stat created {};
        if (::fstat(fd, &created) != 0) return false;
        if ((created.st_uid != replaced->st_uid || created.st_gid != replaced->st_gid) &&
            ::fchown(fd, replaced->st_uid, replaced->st_gid) != 0) {
            return false;
        }
        return ::fchmod(fd, replaced->st_mode & 07777) == 0;
    }

    // A results file under a name where nothing stood, written directly when
    // no temporary file can be made beside it; removed again by a failure.
    int OpenNew() {
        const HoldEndingSignals hold;
        const int fd = OpenNoInterrupt(name_, O_WRONLY | O_CREAT | O_EXCL);
        if (fd >= 0) {
            removable_ = name_;
            RemoveOnFailure(removable_);
        }
        return fd;
    }

    // Opened without emptying it: that waits until the results are known to
    // fit. A file that the opening creates (where a link leads to nothing
    // yet) is removed again by a failure, as a new file written directly.
    int OpenInPlace() {
        int fd = OpenNoInterrupt(name_, O_WRONLY | O_NONBLOCK);
        if (fd < 0 && errno == ENOENT) {
            const HoldEndingSignals hold;
            fd = OpenNoInterrupt(name_, O_WRONLY | O_CREAT | O_NONBLOCK);
            char* const created = fd >= 0 ? ::realpath(name_.c_str(), nullptr) : nullptr;
            if (created != nullptr) {
                removable_ = created;
                RemoveOnFailure(removable_);
                std::free(created);
            }
        }
        if (fd < 0) {
            const int open_errno = errno;
            struct stat status {};
            if (open_errno == ENXIO && ::stat(name_.c_str(), &status) == 0 && S_ISFIFO(status.st_mode)) {
                Fail("open", "it is a FIFO from which no program reads");
            }
            Fail("open", std::strerror(open_errno));
        }
        // Opened without waiting; written as any file, waiting for the reader.
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        return fd;
    }

    // Where the results go to a regular file: whether `bytes` fit it, as far
    // as the system can tell before anything is written: within the file-size
    // limit and on the disk, whose blocks are reserved beyond the end of the
    // file where the file system can. 0 when they fit or the system cannot
    // tell, else the error that the writes would meet.
    static int MakeRoom(int fd, std::uint64_t bytes) {
        struct stat opened {};
        if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) return 0;
        rlimit limit {};
        if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && bytes > limit.rlim_cur) {
            return EFBIG;
        }
        if (bytes == 0 || bytes > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return 0;
        int reserved;
        do {
            reserved = ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(bytes));
        } while (reserved != 0 && errno == EINTR);
        // Where the file system cannot reserve blocks, the writes find out.
        if (reserved == 0 || (errno != ENOSPC && errno != EDQUOT && errno != EFBIG)) return 0;
        const int problem = errno;
        // A reservation that failed may still hold the blocks it got beyond
        // the end of the file (ext4 does not give them back): cut back to
        // the file's size, which leaves its content as it was.
        if (opened.st_size < static_cast<off_t>(bytes)) {
            while (::ftruncate(fd, opened.st_size) != 0 && errno == EINTR) {
            }
        }
        return problem;
    }

    // Closes the file and removes the temporary one (or the new results file
    // written directly), leaving the former results as they were.
    void Discard() {
        if (file_ != nullptr) std::fclose(file_);
        file_ = nullptr;
        if (!removable_.empty()) ::unlink(removable_.c_str());
        removable_.clear();
        RemoveOnFailure("");
    }

    [[noreturn]] void Fail(const char* action, const std::string& problem) {
        Discard();
        FailRun(std::string("cannot ") + action + " the results file \"" + name_ + "\": " + problem);
    }

    [[noreturn]] void FailWrite() {
        const int write_errno = errno;
        std::fclose(file_);
        file_ = nullptr;
        Fail("write", WriteProblem(write_errno));
    }

    // A full disk while former results are being replaced: they are kept,
    // and the report says why the room was too small.
    std::string WriteProblem(int write_errno) const {
        std::string problem = std::strerror(write_errno);
        if (replacing_ && (write_errno == ENOSPC || write_errno == EDQUOT)) {
            problem += " (the former results are kept: replacing them needs room for both at once)";
        }
        return problem;
    }

    std::string name_;
    std::string removable_;  // what a failure removes: the temporary file, or a
                             // new results file written directly; else empty
    bool temporary_ = false;  // removable_ is renamed over the results once complete
    bool replacing_ = false;  // and a former results file stands there
    std::FILE* file_ = nullptr;
    std::string line_;
};

// The data lines, gathered in one large block that goes to the results file
// whenever the next line would not fit, and once more at the end.
class LineBlock {
public:
    explicit LineBlock(ResultsFile& file) : file_(file), block_(new char[kSize]) {}

    // Where the next line goes; it may take up to kMaxLine characters.
    char* Next() {
        if (kSize - used_ < kMaxLine) Flush();
        return block_.get() + used_;
    }

    // Ends the line that was written from Next() up to `end`.
    void EndLine(char* end) {
        *end++ = '\r';
        *end++ = '\n';
        used_ = static_cast<std::size_t>(end - block_.get());
    }

    void Flush() {
        file_.Write(block_.get(), used_);
        used_ = 0;
    }

private:
    static constexpr std::size_t kMaxLine = 64;
    static constexpr std::size_t kSize = std::size_t{1} << 20;
    ResultsFile& file_;
    std::unique_ptr<char[]> block_;  // not cleared: only written lines are read
    std::size_t used_ = 0;
};

enum class Form { Linear, LogLog, Guinier };

// Writes the lines of points 1 .. points, each formed by format(line, k) and
// ended by CR LF. The points are cut into blocks of kBlockLines consecutive
// lines, which every thread of the run formats, each into a buffer of its
// own and in the run's floating-point mode, taking the next block as it
// finishes one; the calling thread writes the finished blocks in order (and
// formats blocks itself while the next one to write is not ready). A block
// waits for its buffer, one of two per thread, until the block that used it
// before is written.
template <class Format>
void WriteLinesInBlocks(ResultsFile& out, long long points, const Format& format) {
    constexpr long long kBlockLines = 8192;
    constexpr std::size_t kMaxLine = 64;
    const long long blocks = (points + kBlockLines - 1) / kBlockLines;
    const int threads = static_cast<int>(std::clamp<long long>(ThreadCount(), 1, blocks));
    const long long slots = std::min<long long>(2LL * threads, blocks);
    std::vector<std::unique_ptr<char[]>> buffers;
    for (long long i = 0; i < slots; ++i) buffers.emplace_back(new char[kBlockLines * kMaxLine]);
    std::vector<std::size_t> used(static_cast<std::size_t>(slots), 0);
    std::vector<long long> ready(static_cast<std::size_t>(slots), -1);  // block formatted in each
    std::mutex mutex;
    std::condition_variable changed;
    long long next_block = 0;  // guarded by mutex
    long long next_write = 0;  // guarded by mutex

    auto format_block = [&](long long block) {
        const auto slot = static_cast<std::size_t>(block % slots);
        char* const start = buffers[slot].get();
        char* line = start;
        const long long first = block * kBlockLines + 1;
        const long long last = std::min(points, first + kBlockLines - 1);
        for (long long k = first; k <= last; ++k) {
            line = format(line, k);
            *line++ = '\r';
            *line++ = '\n';
        }
        used[slot] = static_cast<std::size_t>(line - start);
        const std::lock_guard<std::mutex> lock(mutex);
        ready[slot] = block;
        changed.notify_all();
    };
    // The next block that may be formatted now, or -1; with the lock held.
    auto take_block = [&]() -> long long {
        if (next_block >= blocks || next_block >= next_write + slots) return -1;
        return next_block++;
    };

    const unsigned mode = FloatingPointMode();
    std::vector<std::thread> helpers;
    for (int i = 1; i < threads; ++i) {
        try {
            helpers.emplace_back([&] {
                SetFloatingPointMode(mode);
                std::unique_lock<std::mutex> lock(mutex);
                for (;;) {
                    changed.wait(lock, [&] { return next_block >= blocks || next_block < next_write + slots; });
                    const long long block = take_block();
                    if (block < 0) return;
                    lock.unlock();
                    format_block(block);
                    lock.lock();
                }
            });
        } catch (const std::system_error&) {
            break;  // fewer threads do the same work
        }
    }
    std::unique_lock<std::mutex> lock(mutex);
    while (next_write < blocks) {
        const auto slot = static_cast<std::size_t>(next_write % slots);
        if (ready[slot] == next_write) {
            lock.unlock();
            out.Write(buffers[slot].get(), used[slot]);
            lock.lock();
            ready[slot] = -1;
            ++next_write;
            changed.notify_all();
            continue;
        }
        const long long block = take_block();
        if (block >= 0) {
            lock.unlock();
            format_block(block);
            lock.lock();
            continue;
        }
        changed.wait(lock);
    }
    lock.unlock();
    for (std::thread& helper : helpers) helper.join();
}

}  // namespace

void WriteResults(const RandomSetModel& model) {
    const LegendTexts legends = ReadLegends();

    const bool isolated = SameText(model.norm_x, "isolated");
    const bool log_scale = model.LogScale == 1;
    // A norm_x of none of the three texts has no x legend of its own.
    std::string x_legend = FixedText("", kLegendWidth);
    if (SameText(model.norm_x, "rv(1)")) x_legend = legends[0];
    if (SameText(model.norm_x, "rg(1)")) x_legend = legends[1];
    if (isolated) x_legend = legends[2];
    const std::string header_x = log_scale && !isolated ? WrapInLog(x_legend) : x_legend;
    const std::string header_y = log_scale || isolated ? WrapInLog(legends[3]) : legends[3];

    // The size of the results is known before they are written: the header
    // lines, and data lines of two numbers in the layout's width, a blank and
    // CR LF.
    const long long written_points = model.N / 2 - 2 < 1 ? 0
                                     : model.LogShrink >= 1000 ? model.LogShrink
                                                               : model.N / 2 - 2;
    const std::uint64_t data_line_bytes = log_scale || isolated ? 2 * 11 + 3 : 2 * 13 + 3;
    std::uint64_t results_bytes = static_cast<std::uint64_t>(written_points) * data_line_bytes;
    for (std::string_view line : {std::string_view("NEWLEGENDXCENTER"), TrimRight(header_x),
                                  std::string_view("NEWLEGENDYCENTER"), TrimRight(header_y),
                                  std::string_view("NEW"), std::string_view("2"), std::string_view("0"),
                                  std::string_view("0"), std::string_view("0"), std::string_view("255")}) {
        results_bytes += line.size() + 2;
    }
    ResultsFile out{std::string(TrimRight(model.OUT)), results_bytes};

    out.Line("NEWLEGENDXCENTER");
    out.Line(TrimRight(header_x));
    out.Line("NEWLEGENDYCENTER");
    out.Line(TrimRight(header_y));
    for (const char* line : {"NEW", "2", "0", "0", "0", "255"}) out.Line(line);

    const Form form = isolated ? Form::Guinier : log_scale ? Form::LogLog : Form::Linear;
    const double scale = model.AbsScale == 1 ? model.Vv(model.Ns + 1) * model.Qv(model.Ns + 1)
                                             : 1.0 / model.IRange;
    const double rg1 = form == Form::Guinier ? model.rg(1) : 0.0;
    const double length = model.NormLength;
    const OneBasedArray<double>& buffer = model.SpectrumBuffer;
    const long long e = model.N / 2;
    const long long points = e - 2;

    // Abscissa before any logarithm: q, or the Guinier variable (rg(1) q)^2 / 3.
    auto abscissa = [&](long long k) {
        const double q = buffer(k) / length;
        if (form != Form::Guinier) return q;
        const double g = rg1 * q;
        return (g * g) / 3.0;
    };
    auto log_or_floor = [](double y) { return y > 0.0 ? std::log(y) : -40.0; };
    // x and y, each in the scientific layout of the form, one blank apart.
    auto write_pair = [](char* line, double x, double y, int width, int decimals) {
        line = WriteScientific(line, x, width, decimals);
        *line++ = ' ';
        return WriteScientific(line, y, width, decimals);
    };
    // One data line of point k from `line` on, without its end; returns its end.
    auto format_point = [&](char* line, long long k) {
        const double x = abscissa(k);
        const double y = scale * buffer(e + k);
        switch (form) {
            case Form::Linear: return write_pair(line, x, y, 13, 6);
            case Form::LogLog: return write_pair(line, std::log(x), log_or_floor(y), 11, 4);
            case Form::Guinier: break;
        }
        return write_pair(line, x, log_or_floor(y), 11, 4);
    };
    if (points >= 1 && model.LogShrink >= 1000) {
        // Logarithmic thinning to exactly LogShrink lines: the target of line i
        // is x_1 i^s with s = ln(x_P / x_1) / ln(LogShrink); each line holds
        // the first point at or beyond its target, never past the last point,
        // and repeats the current point when the target does not exceed it.
        LineBlock data_lines(out);
        auto write_point = [&](long long k) { data_lines.EndLine(format_point(data_lines.Next(), k)); };
        const int lines = model.LogShrink;
        const double a = std::log(abscissa(1));
        const double b = std::log(abscissa(points));
        const double s = (b - a) / std::log(static_cast<double>(lines));
        long long j = 1;
        double x = abscissa(1);
        for (long long i = 1; i <= lines; ++i) {  // wider than lines: no wrap at its largest value
            const double target = std::exp(std::log(static_cast<double>(i)) * s + a);
            while (target > x && j < points) {
                ++j;
                x = abscissa(j);
            }
            write_point(j);
        }
        data_lines.Flush();
    } else if (points >= 1) {
        WriteLinesInBlocks(out, points, format_point);
    }
    out.Close();
}

}  // namespace boolsaxs
