#include "text/text_line_reader.h"

#include "support/in_scratch_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>

#include <sys/stat.h>

namespace boolsaxs {
namespace {

class TextLineReader : public testing_support::InScratchDir {};

// A line may hold kMaxLineBytes bytes before its line feed, a carriage
// return included; one more and the reader gives up on it at that byte
// instead of reading on to a line end that may never come.
TEST_F(TextLineReader, LineLengthIsBounded) {
    dir_.Write("lines.txt",
               std::string(kMaxLineBytes - 1, 'a') + "\r\n" + std::string(kMaxLineBytes + 1, 'b') + "\n");
    std::FILE* file = std::fopen("lines.txt", "rb");
    ASSERT_NE(file, nullptr);
    std::string line;
    ASSERT_EQ(ReadFixedWidthLine(file, 8, line), LineRead::Line);
    EXPECT_EQ(line, "aaaaaaaa");
    EXPECT_EQ(ReadFixedWidthLine(file, 8, line), LineRead::TooLong);
    EXPECT_EQ(std::ftell(file), static_cast<long>(2 * kMaxLineBytes + 2));
    std::fclose(file);
}

// Only a regular file opens, at once also for a FIFO without a writer; a
// missing file is created empty only when asked for.
TEST_F(TextLineReader, OpensOnlyRegularFiles) {
    ASSERT_EQ(::mkfifo("fifo", 0666), 0);
    std::filesystem::create_directory("folder");
    for (const char* name : {"fifo", "folder", "/dev/null"}) {
        errno = 0;
        EXPECT_EQ(OpenRegularFileForReading(name, false), nullptr) << name;
        EXPECT_EQ(errno, EINVAL) << name;
    }
    EXPECT_EQ(OpenRegularFileForReading("missing", false), nullptr);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_FALSE(dir_.Exists("missing"));

    std::FILE* created = OpenRegularFileForReading("created", true);
    ASSERT_NE(created, nullptr);
    std::string line;
    EXPECT_EQ(ReadFixedWidthLine(created, 4, line), LineRead::EndOfFile);
    std::fclose(created);
    EXPECT_EQ(dir_.Read("created"), "");
}

}  // namespace
}  // namespace boolsaxs
