// Malformed scene lines: read as before, each told once on standard error, or under --strict
// refused as a line that breaks the format is; and well-formed lines of every form told nothing.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "input/scene_parser.h"
#include "support/chain_census.h"
#include "support/in_process_run.h"

namespace morvante::testing {
namespace {

// Seven lines: objects start at line 8.
const std::string kView =
    "v\nfrom 0 0 -10\nat 0 0 0\nup 0 1 0\nangle 45\nhither 1\nresolution 4 4\n";
// Defined before the case table below, which is built from it and kView: within one source file
// such objects are initialised from top to bottom, so moving either below the table would have it
// built from strings not yet constructed.
const std::string kMaterial = "f 1 1 1 1 0 0 0 1\n";  // line 8 after kView

// Builds the same seven-line view with one line swapped for a faulty one. The number counts from
// 1, as the parser's messages do, and must lie between 1 and 7, since it indexes the list
// unchecked.
std::string viewWithLine(int line, const std::string& text) {
    std::vector<std::string> lines = {"v",        "from 0 0 -10", "at 0 0 0",      "up 0 1 0",
                                      "angle 45", "hither 1",     "resolution 4 4"};
    lines[line - 1] = text;
    std::string view;
    for (const std::string& l : lines) view += l + "\n";
    return view;
}

// One faulty scene with both outcomes, the warning and the strict refusal, so the two
// parameterised tests share a row and cannot drift apart. Rows fill the members by position: a new
// member belongs at the end, with a default, or every row has to change.
struct MalformedCase {
    const char* name;
    std::string text;      // the whole scene
    std::uint32_t line;    // the malformed line's number
    std::string shown;     // the line as a refusal quotes it
    std::string warning;   // after "line N: warning: "
    // The warning tells how the line was read, this tells what should have stood there; both quote
    // the same fault, so they change together.
    std::string expected;  // after "expected " in the refusal
    // Left out by rows that do not need it; the row with a faulty cone line sets it, so that the
    // parse runs with cones drawn.
    bool cones = false;    // -c
};

// GoogleTest finds this by argument lookup and prints the case's name in a failure, not the bytes
// or members of the struct.
void PrintTo(const MalformedCase& c, std::ostream* os) {
    *os << c.name;
}

const MalformedCase kMalformedCases[] = {
    {"LetterForDigit", kView + kMaterial + "s 0 0 0 O.5\n", 9, "s 0 0 0 O.5",
     R"("O.5" is not a number; read as 0)", R"(a number, not "O.5")"},
    {"ColourWord", kView + "f red\n", 8, "f red", R"("red" is not a number; read as 0)",
     R"(a number, not "red")"},
    {"LettersOnly", kView + kMaterial + "s a b c d\n", 9, "s a b c d",
     R"("a" is not a number; read as 0)", R"(a number, not "a")"},
    {"DigitsRunIntoLetters", kView + kMaterial + "s 0 0 0 1xyz\n", 9, "s 0 0 0 1xyz",
     R"("1xyz" is not a number; read as 1)", R"(a number, not "1xyz")"},
    {"Commas", kView + kMaterial + "s 0,0,0,1\n", 9, "s 0,0,0,1",
     R"("0,0,0,1" is not a number; read as 0)", R"(a number, not "0,0,0,1")"},
    {"TwoSigns", kView + kMaterial + "s 0 0 0 +-1\n", 9, "s 0 0 0 +-1",
     R"("+-1" is not a number; read as -1)", R"(a number, not "+-1")"},
    {"ExponentWithoutDigits", kView + kMaterial + "s 0 0 0 1e\n", 9, "s 0 0 0 1e",
     R"("1e" is not a number; read as 1)", R"(a number, not "1e")"},
    {"SecondPoint", kView + kMaterial + "s 0 0 0 0.5.5\n", 9, "s 0 0 0 0.5.5",
     R"("0.5.5" is not a number; read as 0.5)", R"(a number, not "0.5.5")"},
    {"SphereWithoutRadius", kView + kMaterial + "s 0 0 0\n", 9, "s 0 0 0",
     "3 numbers where 4 are expected; the missing ones read as 0", "4 numbers, not 3"},
    {"SphereNumbersBeforeComment", kView + kMaterial + "s 0 0 # 0 1\n", 9, "s 0 0",
     "2 numbers where 4 are expected; the missing ones read as 0", "4 numbers, not 2"},
    {"MaterialShort", kView + "f 1 1 1 1 0 0 0\n", 8, "f 1 1 1 1 0 0 0",
     "7 numbers where 8 are expected; the missing ones read as 0", "8 numbers, not 7"},
    {"LightShort", kView + "l 1 2\n", 8, "l 1 2",
     "2 numbers where 3 or 6 are expected; the missing ones read as 0", "3 or 6 numbers, not 2"},
    {"LightHalfColour", kView + "l 1 2 3 0.5\n", 8, "l 1 2 3 0.5",
     "4 numbers where 3 or 6 are expected; the missing ones read as 0", "3 or 6 numbers, not 4"},
    {"BackgroundShort", "b 0.5\n" + kView, 1, "b 0.5",
     "1 number where 3 are expected; the missing ones read as 0", "3 numbers, not 1"},
    {"FromShort", "v\nfrom 0 -5\nat 0 0 0\nup 0 0 1\nangle 45\nhither 1\nresolution 4 4\n", 2,
     "from 0 -5", "2 numbers where 3 are expected; the missing ones read as 0", "3 numbers, not 2"},
    {"AngleWord", viewWithLine(5, "angle wide"), 5, "angle wide",
     R"("wide" is not a number; read as 0)", R"(a number, not "wide")"},
    {"ResolutionFraction", viewWithLine(7, "resolution 64.5 64"), 7, "resolution 64.5 64",
     R"("64.5 64" is not two whole numbers; the picture is 64 x 5)",
     R"(the width and height as two whole numbers, not "64.5 64")"},
    {"ResolutionExponent", viewWithLine(7, "resolution 1e1 8"), 7, "resolution 1e1 8",
     R"("1e1 8" is not two whole numbers; the picture is 1 x 1)",
     R"(the width and height as two whole numbers, not "1e1 8")"},
    // The character after a keyword's compared letters is passed over unread.
    {"SignGluedToFrom", viewWithLine(2, "from-1 2 3"), 2, "from-1 2 3",
     R"("-" after "from" is passed over)", R"(a blank after "from", not "-")"},
    {"DigitGluedToAngle", viewWithLine(5, "angl 30"), 5, "angl 30",
     R"("3" after "angl" is passed over)", R"(a blank after "angl", not "3")"},
    {"ObjectLineAsVertex", kView + kMaterial + "p 3\n0 0 0\n1 0 0\ns 1 1 1 1\n", 12, "s 1 1 1 1",
     R"("s 1 1 1 1" read as vertex 3 of 3 of the polygon in line 9)",
     R"(vertex 3 of 3 of the polygon in line 9, not "s 1 1 1 1")"},
    {"PatchVertexShort", kView + kMaterial + "pp 3\n0 0 0 0 0 1\n1 0 0\n0 1 0 0 0 1\n", 11, "1 0 0",
     "3 numbers where 6 are expected; the missing ones read as 0", "6 numbers, not 3"},
    {"VertexCountNotWhole", kView + kMaterial + "p 3x\n0 0 0\n1 0 0\n0 1 0\n", 9, "p 3x",
     R"("3x" is not a whole number; read as 3)", R"(a whole number, not "3x")"},
    {"ConeNumberRunIntoLetters", kView + kMaterial + "c 0 0 0 1x 0 1 0 0.5\n", 9,
     "c 0 0 0 1x 0 1 0 0.5", R"("1x" is not a number; read as 1)", R"(a number, not "1x")", true},
};

class MalformedLine : public ::testing::TestWithParam<MalformedCase> {};

// Without strict a malformed line must not stop the run.
TEST_P(MalformedLine, ReadAsBeforeAndWarnedOnce) {
    const MalformedCase& c = GetParam();
    // The options are the fourth argument, so the two before them have to be given here as well.
    const ParsedScene parsed(c.text, std::size_t{1} << 20, 512, {.drawCones = c.cones});
    ASSERT_FALSE(parsed.endedRun()) << parsed.errors();
    EXPECT_EQ(parsed.console(), "");
    const std::string warning = c.line == 0
                                    ? ""
                                    : "morvante: scene.nff: line " + std::to_string(c.line) +
                                          ": warning: " + c.warning + "\n";
    // The whole error text is compared, not searched, so a second warning for the same line or a
    // stray message fails too.
    EXPECT_EQ(parsed.errors(), warning);
}

// The same scenes again, where the line that was only warned of now ends the run.
TEST_P(MalformedLine, RefusedWhenStrict) {
    const MalformedCase& c = GetParam();
    const ParsedScene parsed(c.text, std::size_t{1} << 20, 512,
                             {.drawCones = c.cones, .strict = true});
    if (c.line == 0) {
        EXPECT_FALSE(parsed.endedRun()) << parsed.errors();
        return;
    }
    // Asserted first, because the exit status and the refusal mean something only once the run has
    // ended.
    ASSERT_TRUE(parsed.endedRun());
    EXPECT_EQ(parsed.status(), 1);
    // The console gets the short message with CR and LF; the full explanation goes to standard
    // error with LF alone.
    EXPECT_EQ(parsed.console(), "error in line " + std::to_string(c.line) + "\r\n");
    EXPECT_EQ(parsed.errors(), "morvante: scene.nff: line " + std::to_string(c.line) + ": \"" +
                                   c.shown + "\": expected " + c.expected + "\n");
}

// The case name becomes part of the test name, so it must be unique and hold only letters, digits
// or underscores. The prefix makes the suite "Cases/MalformedLine", which keeps it apart from the
// plain tests below under MalformedLine.
INSTANTIATE_TEST_SUITE_P(Cases, MalformedLine, ::testing::ValuesIn(kMalformedCases),
                         [](const auto& tested) { return std::string(tested.param.name); });

// Every form the parser takes, written as writers write it, with comments, tabs, CRs, signs,
// points and exponents: none is malformed.
TEST(MalformedLine, WellFormedLinesAreNotTold) {
    // "hither" stands without a number and is still well formed, unlike a bare "s" or "l" further
    // down. A light may have three numbers or six, and a cone's numbers may follow on later lines.
    const std::string scene =
        "b 0.5 .25 1.\r\n"
        "view\n"
        "from 1e1 -2E-1 +3\t# eye\n"
        "at 0 0 0\n"
        "up 0 1 0\n"
        "angles 30\n"
        "hither\n"
        "resolution 4 4 # small\n"
        "l 1 2 3\n"
        "l 1 2 3 # white\n"
        "l 1 2 3 \n"
        "l 1 2 3 0.5 0.5 0.5\n"
        "f 1 1 1 1 0 0 0 1 # plain\n"
        "s 1. .5 -2 +3\n"
        "s 1.23456789012 2.5e+3 -0.0 4 5\n"  // more numbers than the keyword takes
        "p 3 \n0 0 0\n1 0 0 # first edge\n\t0 1 0\r\n"
        "pp 3\n0 0 0 0 0 1\n1 0 0 0 0 1\n0 1 0 0 0 1\n"
        "c\n0 0 0 1\n0 1 0 0.5\n"
        "c 0 0 0 1 0 1 0 0.5\n";
    // The cone lines are in the scene both times, so they must pass unremarked whether cones are
    // drawn or not.
    for (const bool cones : {false, true}) {
        SCOPED_TRACE(cones ? "-c" : "without -c");
        const ParsedScene parsed(scene, std::size_t{1} << 20, 512, {.drawCones = cones});
        ASSERT_FALSE(parsed.endedRun()) << parsed.errors();
        EXPECT_EQ(parsed.errors(), "");
        // Strict mode must refuse nothing here, or it would turn away scenes that the normal mode
        // reads without a word.
        const ParsedScene strict(scene, std::size_t{1} << 20, 512,
                                 {.drawCones = cones, .strict = true});
        EXPECT_FALSE(strict.endedRun()) << strict.errors();
    }
}

// A line is told once, for its first fault, however many it has.
TEST(MalformedLine, OneWarningPerLine) {
    // Three faults in one line: "x", "y" and two numbers too few. Only the first is told.
    const ParsedScene parsed(kView + kMaterial + "s x y\n");
    EXPECT_EQ(parsed.errors(),
              "morvante: scene.nff: line 9: warning: \"x\" is not a number; read as 0\n");
}

TEST(MalformedLine, TwentyShownThenTheRestCounted) {
    std::string scene = kView + kMaterial;
    // Each sphere lacks its fourth number. The 25 lines are numbered 9 to 33.
    for (int i = 0; i < 25; ++i) scene += "s 0 0 " + std::to_string(i) + "\n";
    const ParsedScene parsed(scene);
    ASSERT_FALSE(parsed.endedRun());
    std::string expected;
    for (int i = 0; i < 20; ++i)
        expected += "morvante: scene.nff: line " + std::to_string(9 + i) +
                    ": warning: 3 numbers where 4 are expected; the missing ones read as 0\n";
    // 25 less 20 leaves 5. The count belongs to the whole scene, so it names no line.
    expected +=
        "morvante: scene.nff: warning: 5 more malformed lines, not shown (the first 20 are)\n";
    EXPECT_EQ(parsed.errors(), expected);
}

// Warnings come before the refusal of a later line, the count of those not shown too.
TEST(MalformedLine, WarningsBeforeALaterRefusal) {
    std::string scene = kView + kMaterial;
    for (int i = 0; i < 21; ++i) scene += "s 0 0 0\n";
    scene += "t 1 2 3\n";
    const ParsedScene parsed(scene);
    ASSERT_TRUE(parsed.endedRun());
    EXPECT_EQ(parsed.console(), "error in line 30\r\n");
    const std::string errors = parsed.errors();
    const std::string count =
        "morvante: scene.nff: warning: 1 more malformed line, not shown (the first 20 are)\n";
    // Cut off before the list of keywords, so a new keyword does not break this test.
    const std::string refusal = "morvante: scene.nff: line 30: \"t 1 2 3\": expected one of";
    // Must be an assertion that stops the test: if the count were missing, adding its length to
    // npos would wrap round and make the next comparison meaningless.
    ASSERT_NE(errors.find(count), std::string::npos) << errors;
    // The refusal has to begin exactly where the count ends, with nothing between them.
    EXPECT_EQ(errors.find(refusal), errors.find(count) + count.size()) << errors;
}

// A warning changes nothing the parse gives: the records are those of the line as it is read.
TEST(MalformedLine, RecordsAsTheLineIsRead) {
    // Three kinds of fault: a letter in a number, commas for blanks, and a light with a number
    // missing.
    ParsedScene malformed(kView + kMaterial + "s 1 2 3 O.5\ns 1,2,3,4\nl 1 2\n");
    // The same scene written as the parser takes it: "O.5" is 0, each comma ends a field so
    // "1,2,3,4" still gives four numbers, and the light's missing z is 0.
    ParsedScene readAs(kView + kMaterial + "s 1 2 3 0\ns 1 2 3 4\nl 1 2 0\n");
    ASSERT_FALSE(malformed.endedRun());
    ASSERT_FALSE(readAs.endedRun());
    EXPECT_EQ(readAs.errors(), "");
    const std::vector<ChainEntry> got = chainRecords(malformed.arena());
    const std::vector<ChainEntry> want = chainRecords(readAs.arena());
    // Both sizes are asserted before the loop indexes the two lists.
    ASSERT_EQ(got.size(), 3u);
    ASSERT_EQ(want.size(), 3u);
    // Starts at 1 because the two spheres are entries 1 and 2; the light is checked through the
    // scene instead.
    for (std::size_t i = 1; i < 3; ++i) {
        SCOPED_TRACE(i);
        // The kind is checked before the cast, which would otherwise view some other record as a
        // sphere.
        ASSERT_EQ(got[i].kind, RecordKind::sphere);
        const auto& a = reinterpret_cast<const SphereRecord&>(*got[i].head);
        const auto& b = reinterpret_cast<const SphereRecord&>(*want[i].head);
        EXPECT_EQ(a.center, b.center);
        EXPECT_EQ(a.radius, b.radius);
        EXPECT_EQ(a.radiusSquared, b.radiusSquared);
    }
    ASSERT_EQ(malformed.scene().lights.size(), 1u);
    EXPECT_EQ(malformed.scene().lights[0].position, readAs.scene().lights[0].position);
    // Two numbers count as a light without a colour, so red keeps its default of 1 and is not one
    // of the numbers read as 0.
    EXPECT_EQ(malformed.scene().lights[0].color.red, 1.0);
}

// The text the input ended in is no line: only the run's warning of the byte that cut the file
// short speaks of it.
TEST(MalformedLine, UnfinishedTextIsNotTold) {
    // The last line ends in a form feed with no LF after it, so it never becomes a finished line.
    const std::string resolutionCut =
        "v\nfrom 0 0 -10\nat 0 0 0\nup 0 1 0\nangle 45\nhither\nresolution 6 3\f";
    for (const bool strict : {false, true}) {
        const ParsedScene parsed(resolutionCut, std::size_t{1} << 20, 512, {.strict = strict});
        ASSERT_FALSE(parsed.endedRun()) << parsed.errors();
        EXPECT_EQ(parsed.errors(), "");
        // The unfinished line is still read: its second number, 3, arrives as the row count.
        EXPECT_EQ(parsed.scene().view.rows, 3u);
    }
}

// A keyword alone is refused as before, with the numbers it lacks named.
TEST(MalformedLine, KeywordAloneNamesWhatItLacks) {
    // These end the run even without strict: a number missing from a started list reads as 0, but
    // a keyword with no numbers at all is refused.
    const struct {
        std::string text;
        std::uint32_t line;
        std::string expected;
    } cases[] = {
        {kView + kMaterial + "s\n", 9, "the sphere's centre x, y, z and radius after \"s\""},
        {kView + "l\n", 8,
         "the light's position x, y, z (and colour red, green, blue) after \"l\""},
        {kView + kMaterial + "p\n", 9, "the polygon's vertex count after \"p\""},
        {kView + "f\n", 8,
         "the material's red, green, blue, Kd, Ks, shine, T and index of refraction after \"f\""},
        {"b\n" + kView, 1, "the background's red, green and blue after \"b\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        const ParsedScene parsed(c.text);
        ASSERT_TRUE(parsed.endedRun());
        EXPECT_EQ(parsed.console(), "error in line " + std::to_string(c.line) + "\r\n");
        const std::string errors = parsed.errors();
        // The leading ": expected " and the closing LF pin the whole phrase, while the start of
        // the message is left open.
        EXPECT_NE(errors.find(": expected " + c.expected + "\n"), std::string::npos) << errors;
    }
}

// Some editors save UTF-8 with a byte-order mark: it is not the start of the first line.
TEST(MalformedLine, ByteOrderMarkBeforeTheScene) {
    // Were the mark taken as text, the first line would no longer begin with "v".
    const ParsedScene marked("\xEF\xBB\xBF" + kView + kMaterial + "s 0 0 0 1\n");
    ASSERT_FALSE(marked.endedRun()) << marked.errors();
    EXPECT_EQ(marked.errors(), "");
    // The mark is a literal of its own because a hex escape takes every hex digit that follows,
    // and the "b" of the background line is one.
    const ParsedScene withBackground(
        "\xEF\xBB\xBF"
        "b 0.5 0.5 0.5\n" +
        kView);
    ASSERT_FALSE(withBackground.endedRun()) << withBackground.errors();
    // Shows that the background line behind the mark was really read, not just passed over in
    // silence.
    EXPECT_EQ(withBackground.scene().background.red, 0.5);
}

}  // namespace
}  // namespace morvante::testing
