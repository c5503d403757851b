/*
 * Tests ReadParamFile against parameter files written into a scratch working folder. The reader
 * skips the first two lines. It then reads at most 127 lines, stopping early at a "</Root>" line
 * or at a line too long for the line reader. Each line gives a key and a value text that set one
 * field of the record, and later lines overwrite earlier ones. Some fields are settled from the
 * whole file: the set operation follows Ns, and the size-law inputs follow choix_r_s_moy_s_loi. A
 * value that cannot be read ends the process with a nonzero status and one line on standard error,
 * so those cases run in a child.
 */
#include "run/param_file_reader.h"

#include "text/fixed_text.h"
#include "text/text_line_reader.h"
#include "support/ended_run.h"
#include "support/in_scratch_dir.h"
#include "support/param_file_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace boolsaxs {
namespace {

using testing_support::EndedRun;
using testing_support::ParamFileLines;
using testing_support::ParamFileText;
using testing_support::ParamLine;
using testing_support::RunToEnd;

// The name is passed padded with blanks to 32 characters, while the file on disk has the bare
// name, so the reader opens the file by its name without the trailing blanks.
const std::string kFileName = FixedText("VELDRIMPAR.xml", 32);

// Each test reads in its own working folder, as the program does.
class ParamFileReader : public testing_support::InScratchDir {
protected:
    // Writes the text as the parameter file, then reads it into a copy of the given record, so
    // fields that no line sets keep their starting values.
    RunParameters Read(const std::string& text, RunParameters params = {}) {
        dir_.Write("VELDRIMPAR.xml", text);
        ReadParamFile(kFileName, params);
        return params;
    }

    // Runs the read in a child, so a value that ends the process shows up as an exit status and
    // captured output.
    EndedRun ReadToEnd(const std::string& text) {
        dir_.Write("VELDRIMPAR.xml", text);
        return RunToEnd([] {
            RunParameters params;
            ReadParamFile(kFileName, params);
        });
    }
};

// A record in which every field holds a value that no file below gives.
RunParameters Sentinels() {
    RunParameters p;
    p.OUT = FixedText("sentinel.out", 256);
    p.nFFT = 91;
    p.mFFT = 92;
    p.LogShrink = 93;
    p.LogScale = 94;
    p.AbsScale = 95;
    p.Ns = 96;
    p.Law = FixedText("sentinel law", 30);
    p.SetOperation = 97;
    // Each slot gets a distinct non-integer value, so a slot left untouched, or one set to 0,
    // shows in the comparisons.
    for (int i = 0; i < 3; ++i) {
        p.Vv[i] = 1.5 + i;
        p.LawParam1[i] = 2.5 + i;
        p.LawParam2[i] = 3.5 + i;
        p.XForm[i] = 4.5 + i;
    }
    p.choix_r_s_moy_s_loi = 98;
    p.norm_x = FixedText("sentinel norm", 30);
    return p;
}

// Compares each field the reader can set, one by one, so a failure names the field.
void ExpectSameRecord(const RunParameters& a, const RunParameters& b) {
    EXPECT_EQ(a.OUT, b.OUT);
    EXPECT_EQ(a.nFFT, b.nFFT);
    EXPECT_EQ(a.mFFT, b.mFFT);
    EXPECT_EQ(a.LogShrink, b.LogShrink);
    EXPECT_EQ(a.LogScale, b.LogScale);
    EXPECT_EQ(a.AbsScale, b.AbsScale);
    EXPECT_EQ(a.Ns, b.Ns);
    EXPECT_EQ(a.Law, b.Law);
    EXPECT_EQ(a.SetOperation, b.SetOperation);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(a.Vv[i], b.Vv[i]);
        EXPECT_EQ(a.LawParam1[i], b.LawParam1[i]);
        EXPECT_EQ(a.LawParam2[i], b.LawParam2[i]);
        EXPECT_EQ(a.XForm[i], b.XForm[i]);
    }
    EXPECT_EQ(a.choix_r_s_moy_s_loi, b.choix_r_s_moy_s_loi);
    EXPECT_EQ(a.norm_x, b.norm_x);
}

TEST_F(ParamFileReader, FileWithoutParameterLinesSetsNothing) {
    // The first two lines are the header and are never parsed, so a parameter written on them sets
    // nothing, with or without a final line feed.
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"empty file", ""},
        {"one line", "<?xml version=\"1.0\"?>\r\n"},
        {"header only", "<?xml version=\"1.0\"?>\r\n<Root>\r\n"},
        {"parameters on the header lines", "<nFFT Value=\"14\"/>\n<Ns Value=\"2\"/>\n"},
        {"second header line without line feed", "<nFFT Value=\"14\"/>\n<Ns Value=\"2\"/>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectSameRecord(Read(c.text, Sentinels()), Sentinels());
    }
}

// A missing file is created empty instead of failing, and then reads as a file without lines.
TEST_F(ParamFileReader, MissingFileIsCreatedEmptyAndSetsNothing) {
    RunParameters params = Sentinels();
    ReadParamFile(kFileName, params);
    ExpectSameRecord(params, Sentinels());
    ASSERT_TRUE(dir_.Exists("VELDRIMPAR.xml"));
    EXPECT_EQ(dir_.Read("VELDRIMPAR.xml"), "");
}

TEST_F(ParamFileReader, ReadsEveryKeyWithEitherLineEnd) {
    // With choix_r_s_moy_s_loi "true", Rm and Sig fill LawParam1 and LawParam2, so Rm1 = 10 and
    // Sig2 = 2 are expected while the prm keys go unused. With Ns 3, ModOp3 "(S1 n S2) u S3" gives
    // operation 5.
    const testing_support::ParamList all = {
        {"nFFT", "14"},         {"mFFT", "10"},         {"Ns", "3"},
        {"Vv1", "0.1"},         {"Vv2", "0.2"},         {"Vv3", "0.3"},
        {"Rm1", "10"},          {"Rm2", "20"},          {"Rm3", "30"},
        {"Sig1", "1"},          {"Sig2", "2"},          {"Sig3", "3"},
        {"prm1_r_1", "4"},      {"prm1_r_2", "5"},      {"prm1_r_3", "6"},
        {"prm2_r_1", "7"},      {"prm2_r_2", "8"},      {"prm2_r_3", "9"},
        {"XForm1", "1"},        {"XForm2", "0.5"},      {"XForm3", "2"},
        {"Law", "Log-Normal"},  {"ModOp2", "Union"},    {"ModOp3", "(S1 n S2) u S3"},
        {"OUT", "result.dat"},  {"LogScale", "true"},   {"AbsScale", "false"},
        {"choix_r_s_moy_s_loi", "true"}, {"norm_x", "rg(1)"}, {"LogShrink", "2000"},
    };
    // Both line ends give the same record, so a CR before the LF does not become part of a value.
    for (const std::string lineEnd : {"\r\n", "\n"}) {
        SCOPED_TRACE(lineEnd.size() == 2 ? "CR LF" : "LF");
        const RunParameters p = Read(ParamFileText(all, lineEnd));
        EXPECT_EQ(p.nFFT, 14);
        EXPECT_EQ(p.mFFT, 10);
        EXPECT_EQ(p.Ns, 3);
        EXPECT_EQ(p.Vv[0], 0.1);
        EXPECT_EQ(p.Vv[1], 0.2);
        EXPECT_EQ(p.Vv[2], 0.3);
        EXPECT_EQ(p.LawParam1[0], 10.0);
        EXPECT_EQ(p.LawParam1[2], 30.0);
        EXPECT_EQ(p.LawParam2[1], 2.0);
        EXPECT_EQ(p.XForm[0], 1.0);
        EXPECT_EQ(p.XForm[1], 0.5);
        EXPECT_EQ(p.XForm[2], 2.0);
        EXPECT_EQ(p.Law, FixedText("Log-Normal", 30));
        EXPECT_EQ(p.SetOperation, 5);
        EXPECT_EQ(p.OUT, FixedText("result.dat", 256));
        EXPECT_EQ(p.LogScale, 1);
        EXPECT_EQ(p.AbsScale, 0);
        EXPECT_EQ(p.choix_r_s_moy_s_loi, 1);
        EXPECT_EQ(p.norm_x, FixedText("rg(1)", 30));
        EXPECT_EQ(p.LogShrink, 2000);
    }
}

// The key runs from the first "<" to the first " Value", the value text from
// 'Value="' to the last double quote of the 512-character line. Law keeps
// its value text as it is, so it shows every cut.
TEST_F(ParamFileReader, CutsKeyAndValueAtTheirMarkers) {
    // Starting Law text; a line that does not match the key Law leaves it as it is.
    const std::string unset = "(unset)";
    const std::string law35 = "Gamma-----Gamma-----Gamma-----Gamma";
    const auto padTo = [](std::string text, std::size_t width) {
        text.resize(width, ' ');
        return text;
    };
    // Blanks or a tab before "<", and a second blank before Value, still find the key. A
    // lower-case key, a blank after "<", another attribute before Value, or a comment around the
    // line do not. The value runs to the last double quote, so inner quotes and text after them
    // are kept, and Law keeps at most 30 characters.
    const struct {
        std::string line;
        std::string law;
    } cases[] = {
        {"<Law Value=\"Gamma\"/>", "Gamma"},
        {" \t <Law Value=\"Gamma\"/>", "Gamma"},
        {"<Law  Value=\"Gamma\"/>", "Gamma"},
        {"Law Value=\"Gamma\"", "Gamma"},  // no "<": the key starts at the first character
        {"<law Value=\"Gamma\"/>", unset},
        {"< Law Value=\"Gamma\"/>", unset},
        {"<Law unit=\"nm\" Value=\"Gamma\"/>", unset},
        {"<!-- <Law Value=\"Gamma\"/> -->", unset},
        {"<Law/>", unset},
        {"<Law Value=\"Gam\"ma\"/>", "Gam\"ma"},
        {"<Law Value=\"Gamma\" unit=\"nm\"/>", "Gamma\" unit=\"nm"},
        {"<Law Value=\"Gamma\"/> <!-- \"x\" -->", "Gamma\"/> <!-- \"x"},
        {"<Law Value=\"\"/>", ""},
        {"<Law Value='Gamma'/>", ""},
        {"<Law Value = \"Gamma\"/>", "alue = \"Gamma"},  // from the seventh character
        {"<Law Value=\"" + law35 + "\"/>", law35.substr(0, 30)},
        // The closing quote as the 512th character is on the line; as the
        // 513th it is cut off and the value closes at the opening quote.
        {padTo("<Law Value=\"Gamma", 511) + "\"/>", "Gamma"},
        {padTo("<Law Value=\"Gamma", 512) + "\"/>", ""},
        {"<Law Value=\"Gamma\"" + std::string(600, ' ') + "\"/>", "Gamma"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        RunParameters start;
        start.Law = FixedText(unset, 30);
        EXPECT_EQ(Read(ParamFileLines({c.line}), start).Law, FixedText(c.law, 30));
    }
}

TEST_F(ParamFileReader, ReadsTheFirstItemOfAnInteger) {
    // The first item ends at a blank, comma or slash. Leading blanks, a plus sign and leading
    // zeros are accepted, and both ends of the int range read exactly.
    const struct {
        const char* text;
        int value;
    } cases[] = {
        {"14", 14},         {"14 16", 14},       {"14,16", 14},         {"14/16", 14},
        {"\t 12", 12},      {"+7", 7},           {"-3", -3},            {"007", 7},
        {"2147483647", 2147483647}, {"-2147483648", std::numeric_limits<int>::min()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Read(ParamFileText({{"nFFT", c.text}})).nFFT, c.value);
    }
}

TEST_F(ParamFileReader, ReadsTheFirstItemOfAReal) {
    const struct {
        const char* text;
        double value;
    } cases[] = {
        {"0.25", 0.25},        {"0.25,0.3", 0.25},   {"0.25 0.3", 0.25},   {"0.25/", 0.25},
        {"1", 1.0},            {"-.5", -0.5},        {"5.", 5.0},          {"+1.0e+01", 10.0},
        {"1.5E3", 1500.0},     {"1.5e-3", 1.5e-3},   {"2D2", 200.0},       {"2d-2", 0.02},
        {"0.1", 0.1},         {"1.7976931348623157e308", 1.7976931348623157e308},
        // Below the smallest denormal 2^-1074 = 4.94e-324 a number reads as a
        // zero of its sign; a denormal reads as itself.
        {"4.9e-324", 4.9406564584124654e-324}, {"1e-400", 0.0}, {"-2.5D-999", -0.0},
        {"0.0000001e-320", 0.0}, {"1e-99999999999999999999", 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const double read = Read(ParamFileText({{"Vv1", c.text}})).Vv[0];
        EXPECT_EQ(read, c.value);
        // The sign bit is compared too, because -0.0 equals 0.0 and only the sign tells the result
        // of -2.5D-999 apart.
        EXPECT_EQ(std::signbit(read), std::signbit(c.value));
    }
}

TEST_F(ParamFileReader, LaterLinesOverwriteAndASlashKeepsTheValue) {
    // nFFT goes from 12 to 14, and "/ 16" starts with a slash, so 14 stays. "  /" keeps Vv1 at 0.5
    // and "/b.dat" keeps OUT, while a LogShrink given only "/" stays unset.
    const RunParameters p = Read(ParamFileText({
        {"nFFT", "12"}, {"nFFT", "14"}, {"nFFT", "/ 16"},
        {"Vv1", "0.5"}, {"Vv1", "  /"},
        {"OUT", "a.dat"}, {"OUT", "/b.dat"},
        {"LogShrink", "/"},
        {"Law", "Gamma"}, {"Law", "Constant"},
    }));
    EXPECT_EQ(p.nFFT, 14);
    EXPECT_EQ(p.Vv[0], 0.5);
    EXPECT_EQ(p.OUT, FixedText("a.dat", 256));
    EXPECT_FALSE(p.LogShrink.has_value());
    EXPECT_EQ(p.Law, FixedText("Constant", 30));
}

TEST_F(ParamFileReader, ReadsTheResultsFileName) {
    // Without quotes, the name ends at a blank, comma or slash. In single or double quotes it may
    // hold them, a doubled quote stands for one, and the rest of the line after the closing quote
    // is ignored. A longer name keeps its first 256 characters.
    const struct {
        std::string text;
        std::string name;
    } cases[] = {
        {"res.dat", "res.dat"},
        {"  res.dat", "res.dat"},
        {"res 1.dat", "res"},
        {"res,1.dat", "res"},
        {"res/1.dat", "res"},
        {"'my res, 1/2.dat' rest", "my res, 1/2.dat"},
        {"'it''s.dat'", "it's.dat"},
        {"\"a \"\"q\"\" b\"", "a \"q\" b"},
        {"''", ""},
        {std::string(300, 'r'), std::string(256, 'r')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Read(ParamFileText({{"OUT", c.text}})).OUT, FixedText(c.name, 256));
    }
}

TEST_F(ParamFileReader, FlagIsOneOnlyForTrue) {
    // Only the exact text "true", trailing blanks allowed, gives 1. A change of case, a leading
    // blank, "1" and an empty value all give 0, never an unset flag.
    const struct {
        const char* text;
        int flag;
    } cases[] = {
        {"true", 1}, {"true   ", 1}, {" true", 0}, {"True", 0}, {"TRUE", 0}, {"1", 0}, {"", 0}, {"false", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const RunParameters p = Read(ParamFileText({{"LogScale", c.text}, {"AbsScale", c.text},
                                                    {"choix_r_s_moy_s_loi", c.text}}));
        EXPECT_EQ(p.LogScale, c.flag);
        EXPECT_EQ(p.AbsScale, c.flag);
        EXPECT_EQ(p.choix_r_s_moy_s_loi, c.flag);
    }
}

TEST_F(ParamFileReader, SetOperationFollowsTheNumberOfScales) {
    const std::optional<int> unset;
    // Ns 2 reads only ModOp2 and Ns 3 only ModOp3. Union is 2 and Intersection 3 in both;
    // "Compl(S1) n S2" is 6 with two scales, and with three scales the three longer texts are 4, 5
    // and 6. Any other text, including a change of case or a leading blank, gives 1, as does any
    // other Ns. If Ns, or the key it names, is absent, the operation stays unset.
    const struct {
        const char* ns;  // nullptr: key absent
        const char* modOp2;
        const char* modOp3;
        std::optional<int> operation;
    } cases[] = {
        {"2", "Union", nullptr, 2},
        {"2", "Intersection", nullptr, 3},
        {"2", "Compl(S1) n S2", nullptr, 6},
        {"2", "Compl(S1) n S2 n S3", nullptr, 1},  // a three-scale text
        {"2", "(S1 n S2) u S3", nullptr, 1},
        {"2", "union", nullptr, 1},
        {"2", "  Union", nullptr, 1},
        {"2", "", nullptr, 1},
        {"2", "Union", "Intersection", 2},
        {"3", nullptr, "Union", 2},
        {"3", nullptr, "Intersection", 3},
        {"3", nullptr, "(S1 n S2) u (Compl(S1) n S3)", 4},
        {"3", nullptr, "(S1 n S2) u S3", 5},
        {"3", nullptr, "Compl(S1) n S2 n S3", 6},
        {"3", nullptr, "Compl(S1) n S2", 1},
        {"1", "Union", "Union", 1},
        {"5", "Union", "Union", 1},
        {"0", nullptr, nullptr, 1},
        {"2", nullptr, "Union", unset},
        {"3", "Union", nullptr, unset},
        {nullptr, "Union", "Union", unset},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("Ns ") + (c.ns ? c.ns : "absent"));
        // Ns is written last, so the operation is chosen once the file has been read, not as each
        // ModOp line is met.
        testing_support::ParamList params;
        if (c.modOp2) params.push_back({"ModOp2", c.modOp2});
        if (c.modOp3) params.push_back({"ModOp3", c.modOp3});
        if (c.ns) params.push_back({"Ns", c.ns});  // after the operation keys
        EXPECT_EQ(Read(ParamFileText(params)).SetOperation, c.operation);
    }
}

TEST_F(ParamFileReader, SizeLawInputsFollowTheChoiceForAllThreeSlots) {
    // prm2_r_2 is left out to show that its slot becomes 0 rather than keeping the sentinel. Ns is
    // 1, yet all three slots are filled.
    const testing_support::ParamList laws = {
        {"Ns", "1"},
        {"Rm1", "11"}, {"Rm2", "12"}, {"Rm3", "13"},
        {"Sig1", "21"}, {"Sig2", "22"}, {"Sig3", "23"},
        {"prm1_r_1", "31"}, {"prm1_r_2", "32"}, {"prm1_r_3", "33"},
        {"prm2_r_1", "41"}, {"prm2_r_3", "43"},
    };
    const struct {
        const char* choice;  // nullptr: key absent
        double first[3];
        double second[3];
    } cases[] = {
        {"true", {11, 12, 13}, {21, 22, 23}},
        {"True", {31, 32, 33}, {41, 0, 43}},
        {nullptr, {31, 32, 33}, {41, 0, 43}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.choice ? c.choice : "absent");
        auto params = laws;
        if (c.choice) params.push_back({"choix_r_s_moy_s_loi", c.choice});  // after the values
        const RunParameters p = Read(ParamFileText(params), Sentinels());
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(p.LawParam1[i], c.first[i]);
            EXPECT_EQ(p.LawParam2[i], c.second[i]);
        }
    }
}

TEST_F(ParamFileReader, ReadsAtMost127LinesAndStopsAtTheRootEnd) {
    // The 126 fillers plus nFFT make 127 parameter lines after the two header lines, so nFFT is
    // the last line read and mFFT is never reached.
    std::vector<std::string> lines(126, "<!-- filler -->");
    lines.push_back(ParamLine("nFFT", "14"));  // line 129 of the file, the 127th parameter line
    lines.push_back(ParamLine("mFFT", "10"));  // line 130, never read
    RunParameters p = Read(ParamFileLines(lines));
    EXPECT_EQ(p.nFFT, 14);
    EXPECT_FALSE(p.mFFT.has_value());

    // A "</Root>" line, even with trailing blanks and CR, stops the reading without error, so the
    // unreadable mFFT after it never ends the run. With a leading blank the line does not stop the
    // reading, and the next line is read.
    const std::string header = "<?xml version=\"1.0\"?>\n<Root>\n";
    const std::string nFFT = ParamLine("nFFT", "14") + "\n";
    const std::string unreadable = ParamLine("mFFT", "not a number") + "\n";
    p = Read(header + nFFT + "</Root>\n" + unreadable);
    EXPECT_EQ(p.nFFT, 14);
    EXPECT_FALSE(p.mFFT.has_value());
    p = Read(header + "</Root>   \r\n" + unreadable);
    EXPECT_FALSE(p.mFFT.has_value());
    p = Read(header + "  </Root>\n" + ParamLine("mFFT", "10") + "\n");
    EXPECT_EQ(p.mFFT, 10);
    p = Read(header + ParamLine("mFFT", "10"));  // last line without a line feed
    EXPECT_EQ(p.mFFT, 10);
}

// A line longer than the line reader takes stops the reading as a read error
// does: the lines before it count, the lines after it are not read.
TEST_F(ParamFileReader, EndlessLineStopsTheReading) {
    const std::string header = "<?xml version=\"1.0\"?>\n<Root>\n";
    const std::string nFFT = ParamLine("nFFT", "14") + "\n";
    const std::string mFFT = ParamLine("mFFT", "10") + "\n";
    // A line of exactly kMaxLineBytes blanks is read as an ordinary line and the reading goes on.
    // One byte more stops it, which keeps nFFT but never reaches mFFT.
    RunParameters p = Read(header + nFFT + std::string(kMaxLineBytes, ' ') + "\n" + mFFT);
    EXPECT_EQ(p.nFFT, 14);
    EXPECT_EQ(p.mFFT, 10);
    p = Read(header + nFFT + std::string(kMaxLineBytes + 1, ' ') + "\n" + mFFT);
    EXPECT_EQ(p.nFFT, 14);
    EXPECT_FALSE(p.mFFT.has_value());
}

TEST_F(ParamFileReader, UnreadableValueEndsTheRunWithAReportOnStandardError) {
    const struct {
        std::string line;
        const char* key;
    } cases[] = {
        {ParamLine("nFFT", ""), "nFFT"},
        {ParamLine("nFFT", "   "), "nFFT"},
        {ParamLine("nFFT", "1.5"), "nFFT"},
        {ParamLine("nFFT", "1e3"), "nFFT"},
        {ParamLine("nFFT", "12abc"), "nFFT"},
        {ParamLine("nFFT", "2147483648"), "nFFT"},
        {ParamLine("nFFT", "2*7"), "nFFT"},
        {ParamLine("nFFT", ",5"), "nFFT"},
        {ParamLine("nFFT", "+"), "nFFT"},
        {"<mFFT Value = \"10\"/>", "mFFT"},
        {"<Ns Value=\"2\" unit=\"1\"/>", "Ns"},
        {ParamLine("LogShrink", "many"), "LogShrink"},
        {ParamLine("Vv1", "1.5x"), "Vv1"},
        {ParamLine("Rm2", "inf"), "Rm2"},
        {ParamLine("Sig3", "nan"), "Sig3"},
        {ParamLine("prm1_r_1", "0x10"), "prm1_r_1"},
        {ParamLine("prm2_r_2", "1e"), "prm2_r_2"},
        {ParamLine("XForm1", "1e+"), "XForm1"},
        {ParamLine("XForm2", "."), "XForm2"},
        {ParamLine("XForm3", "1.0+5"), "XForm3"},
        {ParamLine("Vv2", "1q3"), "Vv2"},
        {ParamLine("Vv3", "1e400"), "Vv3"},
        {ParamLine("Vv3", "-1e+99999999999999999999"), "Vv3"},
        {ParamLine("Vv1", ""), "Vv1"},
        {ParamLine("OUT", ""), "OUT"},
        {ParamLine("OUT", ",res.dat"), "OUT"},
        {ParamLine("OUT", "'res.dat"), "OUT"},
        {ParamLine("OUT", "'it''s.dat"), "OUT"},
        {ParamLine("OUT", "\"res.dat"), "OUT"},
        {ParamLine("OUT", "'" + std::string(300, 'r') + "'"), "OUT"},  // closes beyond 256 characters
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // A valid line comes first, so the refusal comes from the second parameter line.
        const EndedRun run = ReadToEnd(ParamFileLines({ParamLine("nFFT", "14"), c.line}));
        EXPECT_TRUE(run.exited);
        // A refused value ends with a nonzero status and nothing on standard output, unlike the
        // errors CheckParams reports, which exit with 0.
        EXPECT_NE(run.exitStatus, 0);
        EXPECT_EQ(run.out, "");
        // The report names the key and the file by its name without the padding blanks.
        EXPECT_NE(run.err.find(std::string("of ") + c.key + " in VELDRIMPAR.xml"), std::string::npos) << run.err;
        // The only line feed is the last character, so the report is exactly one line.
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
    }
}

// The report quotes the value as read, with each byte that does not print
// (below a blank, DEL, and every byte above 0x7e) as \x and two hex digits.
TEST_F(ParamFileReader, ReportEscapesBytesThatDoNotPrint) {
    const struct {
        std::string value;
        std::string quoted;
    } cases[] = {
        {"1~!", "\"1~!\""},
        {"1\x7f", "\"1\\x7f\""},
        {"2\x1f", "\"2\\x1f\""},
        {"3\xc3\xa9", "\"3\\xc3\\xa9\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.quoted);
        const EndedRun run = ReadToEnd(ParamFileLines({ParamLine("nFFT", "14"), ParamLine("Vv1", c.value)}));
        EXPECT_NE(run.exitStatus, 0);
        EXPECT_NE(run.err.find(c.quoted + " is not a number"), std::string::npos) << run.err;
    }
}

}  // namespace
}  // namespace boolsaxs
