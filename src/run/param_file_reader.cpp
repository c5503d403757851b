#include "run/param_file_reader.h"

#include "system/process.h"
#include "text/fixed_text.h"
#include "text/text_line_reader.h"

#include <fmt/format.h>

#include <charconv>
#include <cstdio>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

namespace boolsaxs {
namespace {

constexpr std::size_t kLineWidth = 512;
constexpr std::size_t kKeyWidth = 32;
constexpr std::size_t kValueWidth = 256;
constexpr std::size_t kNameWidth = 30;
constexpr std::size_t kMaxParameterLines = 127;

// ---------------------------------------------------------------- the file

// The next line, in 512 characters; false at the end of the file, on a read
// error or on a line longer than the reader takes (such a line is not kept).
bool ReadLine(std::FILE* file, std::string& line) {
    return ReadFixedWidthLine(file, kLineWidth, line) == LineRead::Line;
}

// Lines 3 onwards, at most 127 of them, up to and including "</Root>". Empty
// when the file cannot be opened, is not a regular file (a FIFO would keep
// the run waiting for a writer, a device may never end) or holds fewer than
// three lines. A missing file is created empty; the file is never written.
std::vector<std::string> ReadParameterLines(const std::string& name) {
    std::vector<std::string> lines;
    std::FILE* file = OpenRegularFileForReading(name, true);
    if (file == nullptr) return lines;
    std::string line;
    if (ReadLine(file, line) && ReadLine(file, line)) {
        while (lines.size() < kMaxParameterLines && ReadLine(file, line)) {
            lines.push_back(line);
            if (TrimRight(line) == "</Root>") break;
        }
    }
    std::fclose(file);
    return lines;
}

// ---------------------------------------------------------------- cutting a line

// 1-based position of the first occurrence of `text`, 0 when absent.
std::size_t FirstPosition(std::string_view line, std::string_view text) {
    const auto at = line.find(text);
    return at == std::string_view::npos ? 0 : at + 1;
}

// 1-based position of the last double quote, 0 when absent.
std::size_t LastQuotePosition(std::string_view line) {
    const auto at = line.rfind('"');
    return at == std::string_view::npos ? 0 : at + 1;
}

// Characters `first` .. `last` (1-based, inclusive); empty when last < first.
std::string_view Characters(std::string_view line, std::size_t first, std::size_t last) {
    if (last < first) return {};
    return line.substr(first - 1, last - first + 1);
}

// The key: characters m+1 .. o-1, in 32 characters.
std::string CutKey(std::string_view line) {
    const std::size_t m = FirstPosition(line, "<");
    const std::size_t o = FirstPosition(line, " Value");
    if (o < m + 2) return FixedText("", kKeyWidth);
    return FixedText(Characters(line, m + 1, o - 1), kKeyWidth);
}

// The value text: characters u+7 .. v-1, in 256 characters.
std::string CutValue(std::string_view line) {
    const std::size_t u = FirstPosition(line, "Value=\"");
    const std::size_t v = LastQuotePosition(line);
    if (v < 1) return FixedText("", kValueWidth);
    return FixedText(Characters(line, u + 7, v - 1), kValueWidth);
}

// ---------------------------------------------------------------- free-form read

// Reports a value that cannot be read and ends the run.
class ValueReport {
public:
    ValueReport(std::string_view key, std::string_view fileName) : key_(key), file_(fileName) {}

    [[noreturn]] void Fail(std::string_view problem) const {
        FailRun(fmt::format("cannot read the value of {} in {}: {}", key_, file_, problem));
    }

private:
    std::string_view key_;
    std::string_view file_;
};

// The item between quotes for a report, with bytes that do not print escaped.
std::string Quoted(std::string_view item) {
    std::string text = "\"";
    for (const char c : item) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7f) {
            text += c;
        } else {
            text += fmt::format("\\x{:02x}", static_cast<unsigned>(byte));
        }
    }
    return text + "\"";
}

bool IsBlankOrTab(char c) { return c == ' ' || c == '\t'; }
bool EndsItem(char c) { return c == ' ' || c == '\t' || c == ',' || c == '/'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Where the first item of a value text starts, after blanks and tabs:
// nullopt when the text starts with a slash (the field keeps its value); the
// run ends when there is no item at all.
std::optional<std::size_t> ItemStart(std::string_view text, const ValueReport& report) {
    std::size_t start = 0;
    while (start < text.size() && IsBlankOrTab(text[start])) ++start;
    if (start == text.size()) report.Fail("the value is empty");
    if (text[start] == '/') return std::nullopt;
    if (text[start] == ',') report.Fail("nothing stands before the comma");
    return start;
}

// The first item of a value text that holds a number, up to a blank, tab,
// comma or slash.
std::optional<std::string_view> NumberItem(std::string_view text, const ValueReport& report) {
    const auto start = ItemStart(text, report);
    if (!start) return std::nullopt;
    std::size_t end = *start;
    while (end < text.size() && !EndsItem(text[end])) ++end;
    return text.substr(*start, end - *start);
}

// Skips a run of digits; returns how many there were.
std::size_t SkipDigits(std::string_view item, std::size_t& at) {
    const std::size_t first = at;
    while (at < item.size() && IsDigit(item[at])) ++at;
    return at - first;
}

// Skips a "+" or "-".
void SkipSign(std::string_view item, std::size_t& at) {
    if (at < item.size() && (item[at] == '+' || item[at] == '-')) ++at;
}

// The item as a real number in the form that std::from_chars reads (no plus
// sign, exponent letter e), or nullopt when the item is not a real number:
//     [sign] digits [. [digits]] | [sign] . digits, then optionally
//     (E|e|D|d) [sign] digits.
std::optional<std::string> NormalisedReal(std::string_view item) {
    std::size_t at = 0;
    SkipSign(item, at);
    std::size_t digits = SkipDigits(item, at);
    if (at < item.size() && item[at] == '.') {
        ++at;
        digits += SkipDigits(item, at);
    }
    if (digits == 0) return std::nullopt;
    if (at < item.size()) {
        const char letter = item[at];
        if (letter != 'E' && letter != 'e' && letter != 'D' && letter != 'd') return std::nullopt;
        ++at;
        SkipSign(item, at);
        if (SkipDigits(item, at) == 0 || at != item.size()) return std::nullopt;
    }
    std::string text(item.substr(item[0] == '+' ? 1 : 0));
    for (char& c : text) {
        if (c == 'E' || c == 'D' || c == 'd') c = 'e';
    }
    return text;
}

// For a real number in normalised form that a double cannot hold: whether it
// lies below the smallest denormal rather than above the largest double. A
// value text holds at most 256 characters, so without an exponent a number
// lies between 1e-256 and 1e256; out of range, the sign of its exponent
// tells on which side.
bool IsBelowDoubleRange(std::string_view normalised) {
    const auto e = normalised.find('e');
    return e != std::string_view::npos && e + 1 < normalised.size() && normalised[e + 1] == '-';
}

bool IsInteger(std::string_view item) {
    std::size_t at = 0;
    SkipSign(item, at);
    return SkipDigits(item, at) > 0 && at == item.size();
}

// Free-form read of an integer key into `field`.
void ReadInteger(std::string_view text, std::optional<int>& field, const ValueReport& report) {
    const auto item = NumberItem(text, report);
    if (!item) return;
    if (!IsInteger(*item)) {
        if (NormalisedReal(*item)) {
            report.Fail(Quoted(*item) + " is not an integer (it has a point or an exponent)");
        }
        report.Fail(Quoted(*item) + " is not an integer");
    }
    const std::string_view digits = item->substr((*item)[0] == '+' ? 1 : 0);
    int value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size()) {
        report.Fail(Quoted(*item) + " does not fit a 32-bit integer");
    }
    field = value;
}

// Free-form read of a real key into `field`.
void ReadReal(std::string_view text, double& field, const ValueReport& report) {
    const auto item = NumberItem(text, report);
    if (!item) return;
    const auto normalised = NormalisedReal(*item);
    if (!normalised) report.Fail(Quoted(*item) + " is not a number");
    double value = 0.0;
    const char* first = normalised->data();
    const char* last = first + normalised->size();
    const auto [end, error] = std::from_chars(first, last, value);
    if (error == std::errc::result_out_of_range && end == last && IsBelowDoubleRange(*normalised)) {
        // Nearer to zero than to the smallest denormal: the nearest double is a zero.
        value = (*normalised)[0] == '-' ? -0.0 : 0.0;
    } else if (error != std::errc() || end != last) {
        report.Fail(Quoted(*item) + " is outside the range of a double");
    }
    field = value;
}

// Free-form read of the results file name: undelimited up to a blank, tab,
// comma or slash, or delimited by apostrophes or double quotes, in which a
// doubled delimiter stands for one.
void ReadName(std::string_view text, std::string& field, const ValueReport& report) {
    const auto start = ItemStart(text, report);
    if (!start) return;
    std::size_t at = *start;
    std::string name;
    const char delimiter = text[at];
    if (delimiter == '\'' || delimiter == '"') {
        for (++at;; ++at) {
            if (at == text.size()) {
                report.Fail("the name opened by " + Quoted(std::string_view(&delimiter, 1)) + " is not closed");
            }
            if (text[at] == delimiter) {
                if (at + 1 < text.size() && text[at + 1] == delimiter) {
                    ++at;
                } else {
                    break;
                }
            }
            name += text[at];
        }
    } else {
        while (at < text.size() && !EndsItem(text[at])) name += text[at++];
    }
    field = FixedText(name, kValueWidth);
}

// ---------------------------------------------------------------- keys

// Operation codes of the set combination.
int TwoScaleOperation(std::string_view text) {
    if (SameText(text, "Union")) return 2;
    if (SameText(text, "Intersection")) return 3;
    if (SameText(text, "Compl(S1) n S2")) return 6;
    return 1;
}

int ThreeScaleOperation(std::string_view text) {
    if (SameText(text, "Union")) return 2;
    if (SameText(text, "Intersection")) return 3;
    if (SameText(text, "(S1 n S2) u (Compl(S1) n S3)")) return 4;
    if (SameText(text, "(S1 n S2) u S3")) return 5;
    if (SameText(text, "Compl(S1) n S2 n S3")) return 6;
    return 1;
}

int Flag(std::string_view text) { return SameText(text, "true") ? 1 : 0; }

// What the reader holds until the last line: the size-law inputs of both
// ways of giving the laws, and the two operation codes.
struct ReaderState {
    double meanRadius[3] = {0.0, 0.0, 0.0};
    double sigma[3] = {0.0, 0.0, 0.0};
    double lawParameter1[3] = {0.0, 0.0, 0.0};
    double lawParameter2[3] = {0.0, 0.0, 0.0};
    std::optional<int> twoScaleOperation;
    std::optional<int> threeScaleOperation;
};

// The slot of a per-scale key: `key` is `stem` followed by 1, 2 or 3.
std::optional<int> ScaleSlot(std::string_view key, std::string_view stem) {
    for (int scale = 1; scale <= 3; ++scale) {
        if (SameText(key, fmt::format("{}{}", stem, scale))) return scale - 1;
    }
    return std::nullopt;
}

// Applies one parameter line. Unknown keys are ignored.
void ApplyLine(std::string_view key, std::string_view value, std::string_view fileName, RunParameters& params,
               ReaderState& state) {
    const ValueReport report(TrimRight(key), fileName);
    if (SameText(key, "nFFT")) return ReadInteger(value, params.nFFT, report);
    if (SameText(key, "mFFT")) return ReadInteger(value, params.mFFT, report);
    if (SameText(key, "Ns")) return ReadInteger(value, params.Ns, report);
    struct PerScaleKey {
        const char* stem;
        double* slots;
    };
    const PerScaleKey perScaleKeys[] = {
        {"Vv", params.Vv},
        {"Rm", state.meanRadius},
        {"Sig", state.sigma},
        {"prm1_r_", state.lawParameter1},
        {"prm2_r_", state.lawParameter2},
        {"XForm", params.XForm},
    };
    for (const auto& perScale : perScaleKeys) {
        if (const auto slot = ScaleSlot(key, perScale.stem)) return ReadReal(value, perScale.slots[*slot], report);
    }
    if (SameText(key, "Law")) {
        params.Law = FixedText(value, kNameWidth);
    } else if (SameText(key, "ModOp2")) {
        state.twoScaleOperation = TwoScaleOperation(value);
    } else if (SameText(key, "ModOp3")) {
        state.threeScaleOperation = ThreeScaleOperation(value);
    } else if (SameText(key, "OUT")) {
        ReadName(value, params.OUT, report);
    } else if (SameText(key, "LogScale")) {
        params.LogScale = Flag(value);
    } else if (SameText(key, "AbsScale")) {
        params.AbsScale = Flag(value);
    } else if (SameText(key, "choix_r_s_moy_s_loi")) {
        params.choix_r_s_moy_s_loi = Flag(value);
    } else if (SameText(key, "norm_x")) {
        params.norm_x = FixedText(value, kNameWidth);
    } else if (SameText(key, "LogShrink")) {
        ReadInteger(value, params.LogShrink, report);
    }
}

// The operation code that fits the number of scales: the two-scale key for
// two scales, the three-scale key for three, scale 1 alone otherwise.
std::optional<int> SettledOperation(const std::optional<int>& ns, const ReaderState& state) {
    if (!ns) return std::nullopt;
    if (*ns == 2) return state.twoScaleOperation;
    if (*ns == 3) return state.threeScaleOperation;
    return 1;
}

}  // namespace

void ReadParamFile(const std::string& fileName32, RunParameters& params) {
    const std::string fileName(TrimRight(fileName32));
    const std::vector<std::string> lines = ReadParameterLines(fileName);
    if (lines.empty()) return;

    ReaderState state;
    for (const std::string& line : lines) {
        ApplyLine(CutKey(line), CutValue(line), fileName, params, state);
    }

    params.SetOperation = SettledOperation(params.Ns, state);
    const bool byMeanAndDeviation = params.choix_r_s_moy_s_loi == 1;
    for (int slot = 0; slot < 3; ++slot) {
        params.LawParam1[slot] = byMeanAndDeviation ? state.meanRadius[slot] : state.lawParameter1[slot];
        params.LawParam2[slot] = byMeanAndDeviation ? state.sigma[slot] : state.lawParameter2[slot];
    }
}

}  // namespace boolsaxs
