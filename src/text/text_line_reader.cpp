/*
 * Opens input files only when they are regular files and reads them into fixed-width, blank-padded
 * lines. A line's bytes are counted up to kMaxLineBytes, beyond what is kept.
 */
#include "text/text_line_reader.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace boolsaxs {

std::FILE* OpenRegularFileForReading(const std::string& name, bool create) {
    // Without O_NONBLOCK the opening of a FIFO waits for a writer.
    const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | (create ? O_CREAT : 0);
    int fd;
    // Retries an open that a signal interrupted.
    do {
        fd = ::open(name.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return nullptr;
    struct stat status {};
    const bool known = ::fstat(fd, &status) == 0;
    if (!known || !S_ISREG(status.st_mode)) {
        // The error is saved before close, which may change errno.
        const int problem = known ? EINVAL : errno;
        ::close(fd);
        errno = problem;
        return nullptr;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::FILE* file = ::fdopen(fd, "rb");
    if (file == nullptr) {
        const int problem = errno;
        ::close(fd);
        errno = problem;
    }
    return file;
}

LineRead ReadFixedWidthLine(std::FILE* file, std::size_t width, std::string& line) {
    line.clear();
    std::size_t length = 0;
    bool lastWasCr = false;
    int c;
    while ((c = std::getc(file)) != EOF && c != '\n') {
        // The check comes before the byte is counted. A line of exactly kMaxLineBytes bytes
        // passes, and one more byte gives TooLong.
        if (length == kMaxLineBytes) return LineRead::TooLong;
        // Only the first width bytes are kept, but every byte is counted.
        if (line.size() < width) line.push_back(static_cast<char>(c));
        ++length;
        lastWasCr = c == '\r';
    }
    if (c == EOF && std::ferror(file)) return LineRead::Error;
    // End of file after some bytes still gives a Line, the last one without a line feed.
    if (c == EOF && length == 0) return LineRead::EndOfFile;
    // A carriage return before the line feed beyond the kept width is cut anyway.
    if (c == '\n' && lastWasCr && length <= width) line.pop_back();
    line.resize(width, ' ');
    return LineRead::Line;
}

}  // namespace boolsaxs
