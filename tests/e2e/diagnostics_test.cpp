// What standard error says beside the system's fixed messages: the scene's line and what was
// expected there, a working memory that could not be had, and a scene that a control byte
// cut short while the run went on as it always has.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/e2e_helpers.h"

namespace morvante::testing {
namespace {

const std::string kMaterial = "f 1 0.5 0 1 0 0 0 1\n";
const std::string kObjectLines = R"(one of "f", "l", "s", "p", "pp" or "c")";

// ---- The scene cut short by a control byte -------------------------------------------------

struct CutCase {
    const char* name;
    std::string tail;     // after the view block, the material and one sphere (lines 8, 9)
    std::string warning;  // empty: none
};

const std::string kCutAtLine10 = "morvante: scene.nff: line 10: warning: the control byte ";
const std::string kNotRead = " ends the input there; the rest of the file is not read\n";

const CutCase kCutCases[] = {
    // A form-feed line, as a page break in an editor makes it: the sphere after it is lost.
    {"FormFeedLine", "\f\ns 1 1 0 1\n", kCutAtLine10 + "0x0C" + kNotRead},
    {"NulInsideALine", std::string("s 1 1 0\0 1\n", 11), kCutAtLine10 + "0x00" + kNotRead},
    {"ControlByteAfterBlanks", "   \x01s 1 1 0 1\n", kCutAtLine10 + "0x01" + kNotRead},
    {"AfterTheLastLineEnd", "\n\x04",
     "morvante: scene.nff: line 11: warning: the control byte 0x04" + kNotRead},
    // The end-of-file byte ends the input too, by its own meaning: no warning.
    {"EndOfFileByte", "\x1As 1 1 0 1\n", ""},
    // Inside a comment only the end-of-file byte ends the input.
    {"InsideAComment", "# a page\f break\n", ""},
};

void PrintTo(const CutCase& c, std::ostream* out) {
    *out << c.name;
}

class CutInput : public ::testing::TestWithParam<CutCase> {};

TEST_P(CutInput, WarnsAndRendersWhatWasRead) {
    const CutCase& c = GetParam();
    const std::string head = viewBlock(4, 4) + kMaterial + "s 0 0 0 1\n";
    TempDir dir;
    writeFile(dir.file("scene.nff"), head + c.tail);
    writeFile(dir.file("head.nff"), head);
    const ProcessResult result = runMorvanteBinary({"scene.nff"}, dir.path().string());
    EXPECT_EQ(maskDurations(result.out), successTranscript({}));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, c.warning);
    // The picture is the one of what was read before the byte.
    const ProcessResult headOnly = runIn(dir.path().string(), {"head.nff"});
    ASSERT_EQ(headOnly.status, 0);
    EXPECT_EQ(readFile(dir.file("scene.IMG")), readFile(dir.file("head.IMG")));
}

INSTANTIATE_TEST_SUITE_P(Cases, CutInput, ::testing::ValuesIn(kCutCases),
                         [](const auto& row) { return std::string(row.param.name); });

// A byte that cuts the view block short: the warning comes first, then the error it led to.
TEST(CutInput, WarningBeforeTheErrorItLedTo) {
    TempDir dir;
    writeFile(dir.file("scene.nff"), "v\nfrom 0 0 -5\nat 0\f0 0\nup 0 1 0\n");
    const ProcessResult result = runMorvanteBinary({"scene.nff"}, dir.path().string());
    EXPECT_EQ(result.out, parsingShown() + "error in line 2\r\n");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              "morvante: scene.nff: line 3: warning: the control byte 0x0C" + kNotRead +
                  "morvante: scene.nff: line 2: the input ends in line 3, after \"at 0\": "
                  "expected the view block's \"up\" line\n");
}

// ---- The line's text in a syntax error ------------------------------------------------------

struct LineTextCase {
    const char* name;
    std::string line;   // the ninth line of the scene, after the view block and a material
    std::string shown;  // what standard error quotes of it
    std::string expected = kObjectLines;
};

const std::string kSixty = std::string(30, 'a') + std::string(30, 'b');

const LineTextCase kLineTextCases[] = {
    {"CommentLeftOut", "sphere 0 0 0 1   # the big one\n", "sphere 0 0 0 1"},
    {"LeadingBlanksAndTabsLeftOut", " \t  t 1\t2\n", "t 1 2"},
    {"CarriageReturnsLeftOut", "t 1 2\r\n", "t 1 2"},
    {"SixtyCharactersWhole", kSixty + "\n", kSixty},
    {"LongerCutAtSixty", kSixty + "cdef\n", kSixty + "..."},
    {"EscapeShownAsItsCode", "t \x1B[1m\n", "t \\x1B[1m"},
    // A byte-order mark or a UTF-8 letter is shown byte by byte, visible whatever the terminal.
    {"HighBytesShownAsTheirCodes", "t \xEF\xBB\xBF\xC3\xA9\x7F\xFF\n",
     "t \\xEF\\xBB\\xBF\\xC3\\xA9\\x7F\\xFF"},
    {"TooLongForTheLineBuffer", "s " + std::string(230, '1') + "\n",
     "s " + std::string(58, '1') + "...",
     "a line of at most 223 characters before its comment or line end"},
    {"ObjectBeforeItsMaterialIsLine8", "", "s 0 0 0 1", R"(an "f" line before the first object)"},
};

void PrintTo(const LineTextCase& c, std::ostream* out) {
    *out << c.name;
}

class SyntaxErrorText : public ::testing::TestWithParam<LineTextCase> {};

TEST_P(SyntaxErrorText, QuotesTheLineAndWhatWasExpected) {
    const LineTextCase& c = GetParam();
    TempDir dir;
    const bool beforeMaterial = c.line.empty();
    writeFile(dir.file("scene.nff"),
              viewBlock(1, 1) + (beforeMaterial ? "s 0 0 0 1\n" : kMaterial + c.line));
    const ProcessResult result = runMorvanteBinary({"scene.nff"}, dir.path().string());
    const unsigned line = beforeMaterial ? 8 : 9;
    EXPECT_EQ(result.out, parsingShown() + "error in line " + std::to_string(line) + "\r\n");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "morvante: scene.nff: line " + std::to_string(line) + ": \"" + c.shown +
                              "\": expected " + c.expected + "\n");
}

INSTANTIATE_TEST_SUITE_P(Cases, SyntaxErrorText, ::testing::ValuesIn(kLineTextCases),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace morvante::testing
