#include "run/param_file_reader.h"

#include "system/process.h"
#include "text/fixed_text.h"
#include "text/text_line_reader.h"
#include "model/size_law.h"
#include "run/accepted_words.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <map>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

#include <sys/stat.h>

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
std::vector<std::string> ReadParameterLines(const std::string& name, bool& created) {
    std::vector<std::string> lines;
    struct stat status {};
    const bool missing = ::lstat(name.c_str(), &status) != 0 && errno == ENOENT;
    std::FILE* file = OpenRegularFileForReading(name, true);
    created = missing && ::lstat(name.c_str(), &status) == 0;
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
int TwoScaleOperation(std::string_view text) { return WordCode(text, kTwoScaleOperations, 1); }
int ThreeScaleOperation(std::string_view text) { return WordCode(text, kThreeScaleOperations, 1); }
int Flag(std::string_view text) { return WordCode(text, kFlagWords, 0); }

// ---------------------------------------------------------------- notes

// Every key the reader knows.
std::vector<std::string> KnownKeys() {
    std::vector<std::string> keys = {"nFFT", "mFFT", "Ns"};
    for (const char* stem : {"Vv", "Rm", "Sig", "prm1_r_", "prm2_r_", "XForm"}) {
        for (int scale = 1; scale <= 3; ++scale) keys.push_back(fmt::format("{}{}", stem, scale));
    }
    for (const char* key : {"Law", "ModOp2", "ModOp3", "OUT", "LogScale", "AbsScale", "choix_r_s_moy_s_loi",
                            "norm_x", "LogShrink"}) {
        keys.emplace_back(key);
    }
    return keys;
}

char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// Edit distance of two texts, letters compared without their case.
std::size_t EditDistance(std::string_view a, std::string_view b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            const std::size_t change = diagonal + (Lower(a[i - 1]) == Lower(b[j - 1]) ? 0 : 1);
            row[j] = std::min({above + 1, row[j - 1] + 1, change});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// The known key nearest to an unknown one, empty when none is close: one
// edit away for keys of up to four characters, two for longer ones.
std::string NearestKey(std::string_view key, const std::vector<std::string>& keys) {
    std::string nearest;
    std::size_t best = 3;
    for (const std::string& known : keys) {
        const std::size_t allowed = known.size() <= 4 ? 1 : 2;
        const std::size_t distance = EditDistance(key, known);
        if (distance <= allowed && distance < best) {
            best = distance;
            nearest = known;
        }
    }
    return nearest;
}

template <typename Words>
std::string WordList(const Words& words) {
    const std::size_t n = std::size(words);
    std::string list;
    for (std::size_t i = 0; i < n; ++i) {
        list += (i == 0 ? "" : i + 1 == n ? " or " : ", ") + Quoted(words[i].text);
    }
    return list;
}

bool IsNumberKey(std::string_view key) {
    for (const char* textKey : {"Law", "ModOp2", "ModOp3", "OUT", "LogScale", "AbsScale", "choix_r_s_moy_s_loi",
                                "norm_x"}) {
        if (SameText(key, textKey)) return false;
    }
    return true;
}

bool IsFlagKey(std::string_view key) {
    return SameText(key, "LogScale") || SameText(key, "AbsScale") || SameText(key, "choix_r_s_moy_s_loi");
}

// Where the comments of the file stand: fed line by line, it tells whether a
// position of a line lies inside a "<!--" ... "-->" comment.
class CommentTracker {
public:
    // Whether position `at` (0-based) of `line` lies inside a comment; the
    // whole line is then taken into account for the lines that follow.
    bool Inside(std::string_view line, std::size_t at, int lineNumber) {
        bool insideAt = false;
        bool decided = false;
        std::size_t position = 0;
        while (true) {
            const std::size_t next = open_ ? line.find("-->", position) : line.find("<!--", position);
            if (!decided && (next == std::string_view::npos || next > at)) {
                insideAt = open_;
                decided = true;
            }
            if (next == std::string_view::npos) break;
            open_ = !open_;
            if (open_) openedOn_ = lineNumber;
            position = next + (open_ ? 4 : 3);
        }
        return insideAt;
    }

    int OpenedOn() const { return openedOn_; }

private:
    bool open_ = false;
    int openedOn_ = 0;
};

// The notes on what the reader read in a way the writer of the file may not
// have meant; the values read stay exactly as they are without them.
class ReadNotes {
public:
    void Add(std::string text) { lines_.push_back(std::move(text)); }
    std::vector<std::string>& Lines() { return lines_; }

    // A known key on line `lineNumber` with the value text `value`: whether it
    // lies in a comment, and whether a number or a name was read only in part.
    void KnownKey(std::string_view key, std::string_view value, int lineNumber, bool insideComment,
                  int commentLine) {
        const std::string name(TrimRight(key));
        const std::string shown = Quoted(TrimRight(value));
        if (insideComment) {
            Add(fmt::format("{} {} on line {} lies inside the comment opened on line {} and is read all the same",
                            name, shown, lineNumber, commentLine));
        }
        given_[name].push_back(lineNumber);
        if (!IsNumberKey(key) && !SameText(key, "OUT")) {
            holder_[name] = lineNumber;
            values_[name] = std::string(TrimRight(value));
            if (IsFlagKey(key) && !IsAccepted(value, kFlagWords)) {
                Add(fmt::format("{} {} on line {} is not {}; it reads as false", name, shown, lineNumber,
                                WordList(kFlagWords)));
            }
            return;
        }
        NoteUnreadPart(name, value, shown, lineNumber);
    }

    void UnknownKey(std::string_view key, std::string_view value, int lineNumber) {
        const std::string name(TrimRight(key));
        if (name.empty() || name[0] == '!' || name[0] == '?') return;
        const std::string nearest = NearestKey(name, knownKeys_);
        Add(fmt::format("{} (value {}) on line {} is not a key and is ignored{}", Quoted(name),
                        Quoted(TrimRight(value)), lineNumber,
                        nearest.empty() ? "" : fmt::format("; the nearest key is {}", nearest)));
    }

    // After the last line: keys given twice, words that are not accepted and
    // the values of the scales in use that are absent.
    void Finish(const RunParameters& params) {
        for (const auto& [name, lines] : given_) {
            if (lines.size() < 2) continue;
            std::string list;
            for (std::size_t i = 0; i < lines.size(); ++i) {
                list += (i == 0 ? "" : i + 1 == lines.size() ? " and " : ", ") + std::to_string(lines[i]);
            }
            const auto holder = holder_.find(name);
            Add(fmt::format("{} is given on lines {}; {}", name, list,
                            holder == holder_.end() ? std::string("none of them is read")
                                                    : fmt::format("line {} holds ({})", holder->second,
                                                                  Quoted(values_[name]))));
        }
        NoteWord("Law", kSizeLawNames, "no size law applies: every grain size parameter stays 0");
        NoteWord("norm_x", kNormalisations, "the run stops on it");
        if (params.Ns == 2) NoteWord("ModOp2", kTwoScaleOperations, "scale 1 alone is used");
        if (params.Ns == 3) NoteWord("ModOp3", kThreeScaleOperations, "scale 1 alone is used");
        NoteAbsentScaleValues(params);
    }

private:
    // For a number or a name: read up to its first blank, tab, comma or slash
    // (a name may instead be quoted), and not at all from a leading slash.
    void NoteUnreadPart(const std::string& name, std::string_view value, const std::string& shown,
                        int lineNumber) {
        std::size_t start = 0;
        while (start < value.size() && IsBlankOrTab(value[start])) ++start;
        if (start < value.size() && value[start] == '/') {
            Add(fmt::format("{} {} on line {} starts with a slash, which leaves {} as it was", name, shown,
                            lineNumber, name));
            return;
        }
        holder_[name] = lineNumber;
        values_[name] = std::string(TrimRight(value));
        std::size_t end = start;
        const bool quoted = name == "OUT" && start < value.size() && (value[start] == '\'' || value[start] == '"');
        if (quoted) {
            const char delimiter = value[start];
            for (end = start + 1; end < value.size(); ++end) {
                if (value[end] != delimiter) continue;
                if (end + 1 < value.size() && value[end + 1] == delimiter) {
                    ++end;
                } else {
                    ++end;
                    break;
                }
            }
        } else {
            while (end < value.size() && !EndsItem(value[end])) ++end;
        }
        const std::string_view rest = TrimRight(value.substr(std::min(end, value.size())));
        if (rest.empty()) return;
        std::string why;
        if (quoted) {
            why = "the name ends at its closing quote";
        } else if (rest[0] == ',') {
            why = "a value ends at a comma; decimals take a point";
        } else if (rest[0] == '/') {
            why = "a value ends at a slash";
        } else {
            why = "a value ends at a blank; lengths take no unit";
        }
        if (name == "OUT" && !quoted) {
            why += "; a name with a folder or a blank goes in apostrophes, as in Value=\"'results/out.dat'\"";
        }
        Add(fmt::format("{} {} on line {}: only {} is read ({})", name, shown, lineNumber,
                        Quoted(value.substr(start, end - start)), why));
    }

    template <typename Words>
    void NoteWord(const std::string& name, const Words& words, std::string_view meaning) {
        const auto holder = holder_.find(name);
        if (holder == holder_.end() || IsAccepted(values_[name], words)) return;
        Add(fmt::format("{} {} on line {} is not one of {}; {}", name, Quoted(values_[name]), holder->second,
                        WordList(words), meaning));
    }

    void NoteAbsent(const std::string& name, int scale, std::string_view what) {
        if (holder_.count(name) != 0) return;
        Add(fmt::format("{} ({} of scale {}, which is in use) is absent and reads as 0", name, what, scale));
    }

    void NoteAbsentScaleValues(const RunParameters& params) {
        if (!params.Ns || !params.SetOperation || *params.Ns < 1) return;
        const int scales = *params.SetOperation == 1 ? 1 : std::min(*params.Ns, 3);
        const bool byMeanAndDeviation = params.choix_r_s_moy_s_loi == 1;
        const std::optional<SizeLaw> law = SizeLawNamed(params.Law);
        const int lawParameters = law && SecondParameterMustBePositive(*law) ? 2 : 1;
        for (int scale = 1; scale <= scales; ++scale) {
            NoteAbsent(fmt::format("Vv{}", scale), scale, "the volume fraction");
            NoteAbsent(fmt::format(byMeanAndDeviation ? "Rm{}" : "prm1_r_{}", scale), scale,
                       byMeanAndDeviation ? "the mean radius" : "the first law parameter");
            if (lawParameters == 2) {
                NoteAbsent(fmt::format(byMeanAndDeviation ? "Sig{}" : "prm2_r_{}", scale), scale,
                           byMeanAndDeviation ? "the radius deviation" : "the second law parameter");
            }
            NoteAbsent(fmt::format("XForm{}", scale), scale, "the aspect ratio");
        }
    }

    std::vector<std::string> lines_;
    std::vector<std::string> knownKeys_ = KnownKeys();
    std::map<std::string, std::vector<int>> given_;  // lines on which each key stands
    std::map<std::string, int> holder_;              // the line whose value the key holds
    std::map<std::string, std::string> values_;      // that value text
};

bool IsKnownKey(std::string_view key, const std::vector<std::string>& keys) {
    return std::any_of(keys.begin(), keys.end(), [&](const std::string& known) { return SameText(key, known); });
}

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

void ReadParamFile(const std::string& fileName32, RunParameters& params, std::vector<std::string>* notes) {
    const std::string fileName(TrimRight(fileName32));
    bool created = false;
    const std::vector<std::string> lines = ReadParameterLines(fileName, created);
    ReadNotes read;
    if (created) {
        read.Add(fmt::format("the parameter file {} did not exist; it was created empty, so no parameter is read",
                             fileName));
    }
    if (lines.empty()) {
        if (notes != nullptr) *notes = std::move(read.Lines());
        return;
    }

    ReaderState state;
    CommentTracker comments;
    const std::vector<std::string> keys = KnownKeys();
    int lineNumber = 2;
    for (const std::string& line : lines) {
        ++lineNumber;
        const std::string key = CutKey(line);
        const std::string value = CutValue(line);
        const std::size_t keyAt = FirstPosition(line, "<");
        const bool insideComment = comments.Inside(line, keyAt == 0 ? line.size() : keyAt - 1, lineNumber);
        ApplyLine(key, value, fileName, params, state);
        if (IsKnownKey(key, keys)) {
            read.KnownKey(key, value, lineNumber, insideComment, comments.OpenedOn());
        } else if (!insideComment && FirstPosition(line, " Value") != 0) {
            read.UnknownKey(key, value, lineNumber);
        }
    }

    params.SetOperation = SettledOperation(params.Ns, state);
    const bool byMeanAndDeviation = params.choix_r_s_moy_s_loi == 1;
    for (int slot = 0; slot < 3; ++slot) {
        params.LawParam1[slot] = byMeanAndDeviation ? state.meanRadius[slot] : state.lawParameter1[slot];
        params.LawParam2[slot] = byMeanAndDeviation ? state.sigma[slot] : state.lawParameter2[slot];
    }
    read.Finish(params);
    if (notes != nullptr) *notes = std::move(read.Lines());
}

}  // namespace boolsaxs
