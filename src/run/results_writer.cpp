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
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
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

// Where a results name leads: symbolic links are followed to the file they
// point to, so that a replacement lands there and the link stays a link.
struct Destination {
    std::string path;       // the file itself, after the links
    bool exists = false;    // false when nothing stands at `path`
    struct stat status {};  // of that file, when it exists
    bool followed = true;   // false when the name could not be followed (a link
                            // loop, a folder that cannot be searched): it is
                            // then opened as it is, and the opening reports why
};

Destination Follow(const std::string& name) {
    std::filesystem::path path = name;
    for (int links = 0; links < 40; ++links) {
        Destination destination;
        destination.path = path.string();
        if (::lstat(path.c_str(), &destination.status) != 0) {
            destination.followed = errno == ENOENT;
            return destination;
        }
        destination.exists = true;
        if (!S_ISLNK(destination.status.st_mode)) return destination;
        std::error_code error;
        const std::filesystem::path target = std::filesystem::read_symlink(path, error);
        if (error) break;
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    Destination unfollowed;
    unfollowed.path = name;
    unfollowed.followed = false;
    return unfollowed;
}

int OpenNoInterrupt(const std::string& path, int flags) {
    int fd;
    do {
        fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// The results file, written in binary mode so that every CR LF reaches the
// file as it is. Every write is checked, and so are the final flush and close,
// so that a full disk is reported rather than lost.
//
// A regular file, or a missing one, is written under a temporary name beside
// it and renamed over it only once everything is written, flushed and closed:
// a run that fails keeps the former results whole and removes its temporary
// file. The replacement keeps the permissions of the file it replaces; an
// existing file that may not be written is refused as before. Where no
// temporary file can be made beside an existing file (a folder that may not
// be written), that file is written in place, as it always could be.
// Anything else (a device such as /dev/null, a FIFO that a program reads) is
// written directly. A FIFO is opened without waiting: with no program reading
// from it the run ends with a report instead of waiting without end.
class ResultsFile {
public:
    explicit ResultsFile(std::string name) : name_(std::move(name)) {
        if (name_.empty()) FailRun("the results file name (OUT) is empty");
        if (name_.find('\0') != std::string::npos) Fail("open", "the name holds a NUL character");
        const Destination destination = Follow(name_);
        const bool replaceable = destination.followed && std::filesystem::path(destination.path).has_filename() &&
                                 (!destination.exists || S_ISREG(destination.status.st_mode));
        int fd = -1;
        if (replaceable) {
            if (destination.exists && ::faccessat(AT_FDCWD, destination.path.c_str(), W_OK, AT_EACCESS) != 0) {
                Fail("open", std::strerror(errno));
            }
            fd = OpenTemporaryBeside(destination.path);
            if (fd >= 0) {
                if (destination.exists) ::fchmod(fd, destination.status.st_mode & 07777);
                target_ = destination.path;
            } else if (!destination.exists) {
                Fail("open", std::strerror(errno));
            }
        }
        if (fd < 0) fd = OpenDirectly(destination);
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
        if (!flushed) Fail("write", std::strerror(flush_errno));
        if (!closed) Fail("write", std::strerror(errno));
        if (!temporary_.empty()) {
            if (std::rename(temporary_.c_str(), target_.c_str()) != 0) Fail("replace", std::strerror(errno));
            temporary_.clear();
            RemoveOnFailure("");
        }
    }

private:
    // A new file beside `path`, named after it and this process so that two
    // runs in one folder never share one; -1 with errno when none can be made.
    int OpenTemporaryBeside(const std::string& path) {
        const std::filesystem::path destination(path);
        const std::string stem = "." + destination.filename().string() + "." + std::to_string(::getpid());
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::filesystem::path temporary = destination;
            temporary.replace_filename(stem + (attempt == 0 ? "" : "." + std::to_string(attempt)) + ".tmp");
            const int fd = OpenNoInterrupt(temporary.string(), O_WRONLY | O_CREAT | O_EXCL);
            if (fd >= 0) {
                temporary_ = temporary.string();
                RemoveOnFailure(temporary_);
            }
            if (fd >= 0 || errno != EEXIST) return fd;
        }
        return -1;
    }

    int OpenDirectly(const Destination& destination) {
        const int fd = OpenNoInterrupt(name_, O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK);
        if (fd < 0) {
            if (errno == ENXIO && destination.exists && S_ISFIFO(destination.status.st_mode)) {
                Fail("open", "it is a FIFO from which no program reads");
            }
            Fail("open", std::strerror(errno));
        }
        // Opened without waiting; written as any file, waiting for the reader.
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        return fd;
    }

    // Closes the file and removes the temporary one, leaving the former
    // results as they were.
    void Discard() {
        if (file_ != nullptr) std::fclose(file_);
        file_ = nullptr;
        if (!temporary_.empty()) std::remove(temporary_.c_str());
        temporary_.clear();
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
        Fail("write", std::strerror(write_errno));
    }

    std::string name_;
    std::string target_;     // the file that the temporary one replaces
    std::string temporary_;  // empty when writing directly or once renamed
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
    ResultsFile out{std::string(TrimRight(model.OUT))};

    const bool isolated = SameText(model.norm_x, "isolated");
    const bool log_scale = model.LogScale == 1;
    // A norm_x of none of the three texts has no x legend of its own.
    std::string x_legend = FixedText("", kLegendWidth);
    if (SameText(model.norm_x, "rv(1)")) x_legend = legends[0];
    if (SameText(model.norm_x, "rg(1)")) x_legend = legends[1];
    if (isolated) x_legend = legends[2];
    const std::string header_x = log_scale && !isolated ? WrapInLog(x_legend) : x_legend;
    const std::string header_y = log_scale || isolated ? WrapInLog(legends[3]) : legends[3];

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
