// Malformed scene lines through the built binary: the console, picture and status of the line
// as it is read, a warning on standard error; under --strict the ordinary refusal.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "support/e2e_helpers.h"

namespace morvante::testing {
namespace {

const std::string kMaterial = "f 1 0.5 0 1 0 0 0 1\n";  // line 8 after viewBlock
const std::string kLight = "l 0 0 -5\n";                // line 9

struct WarningCase {
    const char* name;
    std::string scene;    // with its malformed line
    std::string readAs;   // the same scene, the line written as it is read
    std::string warning;  // the whole of standard error
    std::uint32_t line;   // the line --strict refuses
    std::string refusal;  // its reason, after "line N: "
};

void PrintTo(const WarningCase& c, std::ostream* out) {
    *out << c.name;
}

const WarningCase kWarningCases[] = {
    {"LetterForDigit", viewBlock(4, 4) + kMaterial + kLight + "s 0 0 0 O.5\ns 0 0 0 1\n",
     viewBlock(4, 4) + kMaterial + kLight + "s 0 0 0 0\ns 0 0 0 1\n",
     "morvante: scene.nff: line 10: warning: \"O.5\" is not a number; read as 0\n", 10,
     "\"s 0 0 0 O.5\": expected a number, not \"O.5\""},
    {"RadiusMissing", viewBlock(4, 4) + kMaterial + kLight + "s 0 0 0\ns 0 0 0 1\n",
     viewBlock(4, 4) + kMaterial + kLight + "s 0 0 0 0\ns 0 0 0 1\n",
     "morvante: scene.nff: line 10: warning: 3 numbers where 4 are expected; the missing ones "
     "read as 0\n",
     10, "\"s 0 0 0\": expected 4 numbers, not 3"},
    {"ColourWord", viewBlock(4, 4) + "f red\n" + kLight + "s 0 0 0 1\n",
     viewBlock(4, 4) + "f 0 0 0 0 0 0 0 0\n" + kLight + "s 0 0 0 1\n",
     "morvante: scene.nff: line 8: warning: \"red\" is not a number; read as 0\n", 8,
     "\"f red\": expected a number, not \"red\""},
    {"ObjectLineAsVertex",
     viewBlock(4, 4) + kMaterial + kLight + "p 3\n-1 -1 0\n1 -1 0\ns 1 1 1 1\n",
     viewBlock(4, 4) + kMaterial + kLight + "p 3\n-1 -1 0\n1 -1 0\n0 1 1 1\n",
     "morvante: scene.nff: line 13: warning: \"s 1 1 1 1\" read as vertex 3 of 3 of the polygon "
     "in line 10\n",
     13, "\"s 1 1 1 1\": expected vertex 3 of 3 of the polygon in line 10, not \"s 1 1 1 1\""},
};

class SceneWarning : public ::testing::TestWithParam<WarningCase> {};

TEST_P(SceneWarning, SameRunAsTheLineReadAsItIsAndAWarning) {
    const WarningCase& c = GetParam();
    TempDir dir;
    writeFile(dir.file("scene.nff"), c.scene);
    writeFile(dir.file("twin.nff"), c.readAs);
    const ProcessResult malformed = runMorvanteBinary({"scene.nff"}, dir.path().string());
    const ProcessResult twin = runIn(dir.path().string(), {"twin.nff"});
    ASSERT_EQ(twin.status, 0);
    EXPECT_EQ(malformed.status, 0);
    EXPECT_EQ(malformed.err, c.warning);
    EXPECT_EQ(maskDurations(malformed.out), maskDurations(twin.out));
    const std::string image = readFile(dir.file("scene.IMG"));
    EXPECT_FALSE(image.empty());
    EXPECT_EQ(image, readFile(dir.file("twin.IMG")));
}

TEST_P(SceneWarning, RefusedWhenStrict) {
    const WarningCase& c = GetParam();
    TempDir dir;
    writeFile(dir.file("scene.nff"), c.scene);
    const ProcessResult result = runMorvanteBinary({"scene.nff", "--strict"}, dir.path().string());
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, parsingShown() + "error in line " + std::to_string(c.line) + "\r\n");
    EXPECT_EQ(result.err,
              "morvante: scene.nff: line " + std::to_string(c.line) + ": " + c.refusal + "\n");
    EXPECT_FALSE(std::filesystem::exists(dir.file("scene.IMG")));
}

INSTANTIATE_TEST_SUITE_P(Cases, SceneWarning, ::testing::ValuesIn(kWarningCases),
                         [](const auto& tested) { return std::string(tested.param.name); });

// A well-formed scene says nothing on standard error, with or without --strict, and --strict
// changes neither its console nor its picture.
TEST(SceneWarnings, StrictChangesNothingInAWellFormedScene) {
    TempDir dir;
    const std::string scene = viewBlock(4, 4) + kMaterial + kLight + "s 0 0 0 1 # ball\n";
    writeFile(dir.file("scene.nff"), scene);
    const ProcessResult plain = runIn(dir.path().string(), {"scene.nff"});
    const std::string image = readFile(dir.file("scene.IMG"));
    const ProcessResult strict = runIn(dir.path().string(), {"scene.nff", "--strict"});
    EXPECT_EQ(plain.status, 0);
    EXPECT_EQ(strict.status, 0);
    EXPECT_EQ(maskDurations(strict.out), maskDurations(plain.out));
    EXPECT_EQ(readFile(dir.file("scene.IMG")), image);
}

// The camera divides by the numbers as read and counts pixels with the counts: "6.3 6" makes
// a picture of 6 x 3 pixels, told as such.
TEST(SceneWarnings, ResolutionThatIsNotTwoWholeNumbers) {
    TempDir dir;
    writeFile(dir.file("scene.nff"),
              "v\nfrom 0 0 -5\nat 0 0 0\nup 0 1 0\nangle 40\nhither 1\n"
              "resolution 6.3 6\n" +
                  kMaterial + kLight + "s 0 0 0 1\n");
    const ProcessResult result = runMorvanteBinary({"scene.nff"}, dir.path().string());
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err,
              "morvante: scene.nff: line 7: warning: \"6.3 6\" is not two whole numbers; the "
              "picture is 6 x 3\n");
    const DecodedImage image = decodeImage(readFile(dir.file("scene.IMG")));
    EXPECT_EQ(image.fault, "");
    EXPECT_EQ(image.width, 6u);
    EXPECT_EQ(image.height, 3u);
}

TEST(SceneWarnings, TwentyShownThenACount) {
    TempDir dir;
    std::string scene = viewBlock(2, 2) + kMaterial + kLight;
    for (int i = 0; i < 23; ++i) scene += "s 0 0\n";
    writeFile(dir.file("scene.nff"), scene);
    const ProcessResult result = runMorvanteBinary({"scene.nff"}, dir.path().string());
    EXPECT_EQ(result.status, 0);
    std::string expected;
    for (int i = 0; i < 20; ++i)
        expected += "morvante: scene.nff: line " + std::to_string(10 + i) +
                    ": warning: 2 numbers where 4 are expected; the missing ones read as 0\n";
    expected +=
        "morvante: scene.nff: warning: 3 more malformed lines, not shown (the first 20 are)\n";
    EXPECT_EQ(result.err, expected);
}

// A byte-order mark before the first line is skipped: the same run as without it.
TEST(SceneWarnings, ByteOrderMarkIsNoPartOfTheScene) {
    TempDir dir;
    const std::string scene = viewBlock(4, 4) + kMaterial + kLight + "s 0 0 0 1\n";
    writeFile(dir.file("marked.nff"), "\xEF\xBB\xBF" + scene);
    writeFile(dir.file("plain.nff"), scene);
    const ProcessResult marked = runIn(dir.path().string(), {"marked.nff"});
    const ProcessResult plain = runIn(dir.path().string(), {"plain.nff"});
    EXPECT_EQ(marked.status, 0);
    EXPECT_EQ(maskDurations(marked.out), maskDurations(plain.out));
    EXPECT_EQ(readFile(dir.file("marked.IMG")), readFile(dir.file("plain.IMG")));
}

}  // namespace
}  // namespace morvante::testing
