#include "run/results_writer.h"

#include "model/random_set_model.h"
#include "platform/process.h"
#include "text/fixed_text.h"
#include "text/number_layouts.h"
#include "run/text_line_reader.h"

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

namespace boolsaxs {
namespace {

constexpr const char* kLegendFileName = "legendes_xy.txt";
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
    std::FILE* file = std::fopen(kLegendFileName, "rb");
    if (file == nullptr) FailLegendFile(std::strerror(errno));
    LegendTexts legends;
    for (std::string& legend : legends) legend = ReadLegendLine(file);
    std::fclose(file);
    return legends;
}

// "log(" + the legend without its trailing blanks + ")", cut to 100 characters.
std::string WrapInLog(const std::string& legend) {
    return FixedText("log(" + std::string(TrimRight(legend)) + ")", kLegendWidth);
}

// The results file, written in binary mode so that every CR LF reaches the
// file as it is. Every write is checked, and so are the final flush and close,
// so that a full disk is reported rather than lost.
class ResultsFile {
public:
    explicit ResultsFile(std::string name) : name_(std::move(name)) {
        if (name_.empty()) FailRun("the results file name (OUT) is empty");
        if (name_.find('\0') != std::string::npos) Fail("open", "the name holds a NUL character");
        file_ = std::fopen(name_.c_str(), "wb");
        if (file_ == nullptr) Fail("open", std::strerror(errno));
        std::setvbuf(file_, nullptr, _IOFBF, 1 << 20);
    }
    ResultsFile(const ResultsFile&) = delete;
    ResultsFile& operator=(const ResultsFile&) = delete;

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
    }

private:
    [[noreturn]] void Fail(const char* action, const std::string& problem) {
        FailRun(std::string("cannot ") + action + " the results file \"" + name_ + "\": " + problem);
    }

    [[noreturn]] void FailWrite() {
        const int write_errno = errno;
        std::fclose(file_);
        file_ = nullptr;
        Fail("write", std::strerror(write_errno));
    }

    std::string name_;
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
    LineBlock data_lines(out);
    auto write_point = [&](long long k) {
        const double x = abscissa(k);
        const double y = scale * buffer(e + k);
        char* const line = data_lines.Next();
        switch (form) {
            case Form::Linear:
                data_lines.EndLine(write_pair(line, x, y, 13, 6));
                break;
            case Form::LogLog:
                data_lines.EndLine(write_pair(line, std::log(x), log_or_floor(y), 11, 4));
                break;
            case Form::Guinier:
                data_lines.EndLine(write_pair(line, x, log_or_floor(y), 11, 4));
                break;
        }
    };

    if (points >= 1 && model.LogShrink >= 1000) {
        // Logarithmic thinning to exactly LogShrink lines: the target of line i
        // is x_1 i^s with s = ln(x_P / x_1) / ln(LogShrink); each line holds
        // the first point at or beyond its target, never past the last point,
        // and repeats the current point when the target does not exceed it.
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
    } else {
        for (long long k = 1; k <= points; ++k) write_point(k);
    }
    data_lines.Flush();
    out.Close();
}

}  // namespace boolsaxs
