// What the command line passes over is said on standard error, and changes nothing else: the
// console, the picture and the status are those of the line without the words. Refusals of
// "-o -" and of help that cannot be written.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "support/e2e_helpers.h"

namespace morvante::testing {
namespace {

namespace fs = std::filesystem;

// A 2 × 2 view of one sphere keeps each run of the binary short. Where the tests below expect a
// missing file or a refusal, the cause lies in the words, as this scene renders with status 0.
const std::string kScene = "b 0.5 1 0.25\n" + viewBlock(2, 2) + "f 1 0 0 1 0 0 0 1\ns 0 0 0 1\n";

struct WordCase {
    const char* name;
    // May hold a folder, as in "my-bsp/t.nff": the name is part of the command line, so a "-b" in
    // it counts too.
    std::string scene;               // where the scene is written and how it is named
    std::vector<std::string> words;  // after the scene name
    BoundingLines lines;             // the bounding mode they leave
    // Compared whole, so a missing, extra or reordered warning fails; empty means that standard
    // error stays silent.
    std::string err;                 // every warning, in order
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in place of its raw
// bytes.
void PrintTo(const WordCase& c, std::ostream* out) {
    *out << c.name;
}

std::string warning(const std::string& what) {
    return "morvante: warning: " + what + "\n";
}

// The default value stands for a run in which no "-b" letter took effect, be it for want of one or
// because the first was unknown, as in "-bx".
const BoundingLines kBoth{};
const BoundingLines kNone{false, false, 0, 0};
const BoundingLines kSpheres{true, false, 0, 0};

// The first "-b" on the line decides the bounding, wherever it stands. In {"x-bn", "-bb"} the
// "-bn" inside the first word wins, so the lines are kNone and "-bb" is reported as ignored. In
// "my-bsp/t.nff" the scene's folder supplies "-bs", which gives kSpheres. "-bx" also uses up that
// first place though its letter is unknown: the mode stays kBoth, and a later "-BS" is told that
// it came too late, not that it is no switch.
const WordCase kWordCases[] = {
    {"OneLettersCase",
     "t.nff",
     {"-C"},
     kBoth,
     warning("\"-C\" is not a switch; ignored (did you mean \"-c\"?)")},
    {"CaseBeforeEdits",
     "t.nff",
     {"-V"},
     kBoth,
     warning("\"-V\" is not a switch; ignored (did you mean \"-v\"?)")},
    {"CaseOfAValueSwitch",
     "t.nff",
     {"-A2", "-J4"},
     kBoth,
     warning("\"-A2\" is not a switch; ignored (did you mean \"-a2\"?)") +
         warning("\"-J4\" is not a switch; ignored (did you mean \"-j4\"?)")},
    // The whole picture is rendered: -R is no band.
    {"BandInCapitals",
     "t.nff",
     {"-R0:10"},
     kBoth,
     warning("\"-R0:10\" is not a switch; ignored (did you mean \"-r0:10\"?)")},
    {"TwoSwitchesRunTogether",
     "t.nff",
     {"-cv"},
     kBoth,
     warning("\"-cv\" is not a switch; ignored (did you mean \"-c\" or \"-v\"?)")},
    {"OneByteReplaced",
     "t.nff",
     {"--chain_walk"},
     kBoth,
     warning("\"--chain_walk\" is not a switch; ignored (did you mean \"--chain-walk\"?)")},
    {"OneByteMissing",
     "t.nff",
     {"--chek"},
     kBoth,
     warning("\"--chek\" is not a switch; ignored (did you mean \"--check\"?)")},
    {"NothingNear",
     "t.nff",
     {"--verbose", "x", "-?"},
     kBoth,
     warning("\"--verbose\" is not a switch; ignored") + warning("\"x\" is not a switch; ignored") +
         warning("\"-?\" is not a switch; ignored")},
    {"EmptyWordsHoldNothing", "t.nff", {"", " "}, kBoth, ""},
    {"SwitchesOfThisBuild",
     "t.nff",
     {"-S4x4", "--Cost"},
     kBoth,
     warning("\"-S4x4\" is not a switch; ignored (did you mean \"-s4x4\"?)") +
         warning("\"--Cost\" is not a switch; ignored (did you mean \"--cost\"?)")},
    {"NoDigitAfterDashS",
     "t.nff",
     {"-sphere", "-s"},
     kBoth,
     warning("\"-sphere\" is not a switch; ignored") + warning("\"-s\" is not a switch; ignored")},
    {"NoBoundingLetter",
     "t.nff",
     {"-bx"},
     kBoth,
     warning("\"-bx\" is not a switch; ignored (did you mean \"-bb\", \"-bn\" or \"-bs\"?)")},
    {"LaterBoundingSwitch",
     "t.nff",
     {"-bn", "-bs"},
     kNone,
     warning("\"-bs\" is ignored: the \"-bn\" before it decides the bounding")},
    {"AfterAWordThatIsNoSwitch",
     "t.nff",
     {"-bx", "-BS"},
     kBoth,
     warning("\"-bx\" is not a switch; ignored (did you mean \"-bb\", \"-bn\" or \"-bs\"?)") +
         warning("\"-BS\" is ignored: the \"-bx\" before it decides the bounding")},
    {"InsideAWord",
     "t.nff",
     {"x-bn", "-bb"},
     kNone,
     warning("\"x-bn\" is not a switch, but its \"-bn\" is the line's first \"-b\" and decides "
             "the bounding") +
         warning("\"-bb\" is ignored: the \"-bn\" in \"x-bn\" before it decides the bounding")},
    {"InTheSceneName",
     "my-bsp/t.nff",
     {"-bb"},
     kSpheres,
     warning("\"-bb\" is ignored: the \"-bs\" in the scene name before it decides the bounding")},
    {"SwitchesSayNothing", "t.nff", {"-bn", "-c", "-a1", "-j2", "--chain-walk"}, kNone, ""},
};

class IgnoredWords : public ::testing::TestWithParam<WordCase> {};

TEST_P(IgnoredWords, WarnedOfOnStandardErrorAndNothingElseChanges) {
    const WordCase& c = GetParam();
    TempDir dir;
    // Needed before the write for "my-bsp/t.nff", whose folder does not exist yet; for a plain
    // "t.nff" the parent is the temporary folder itself and nothing is created.
    fs::create_directories(fs::path(dir.file(c.scene)).parent_path());
    writeFile(dir.file(c.scene), kScene);
    // The scene goes first, and by its relative name: a full path would bring the temporary
    // folder's name onto the command line, where a "-b" in it would decide the bounding.
    std::vector<std::string> args{c.scene};
    args.insert(args.end(), c.words.begin(), c.words.end());
    const ProcessResult result = runMorvanteBinary(args, dir.path().string());
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.status, 0);
    // The transcript depends on the bounding lines, so this shows which mode really ran, not just
    // what the warnings claim. Durations differ from run to run and are masked.
    EXPECT_EQ(maskDurations(result.out), successTranscript(c.lines));
    // Only the extension is swapped, so the folder stays: "my-bsp/t.nff" gives "my-bsp/t.IMG".
    const std::string image = fs::path(c.scene).replace_extension(".IMG").string();
    // The header takes ten bytes. Its 2 × 2 size under the ordinary image name shows that "-R0:10"
    // did not turn the run into a band.
    EXPECT_EQ(hexBytes(readFile(dir.file(image)).substr(0, 10)), hexBytes(imageHeader(2, 2)));
}

// The names become parts of test names, so each must be unique and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, IgnoredWords, ::testing::ValuesIn(kWordCases),
                         [](const auto& row) { return std::string(row.param.name); });

// A first word that looks like a switch is the scene's name: the reason says where they go.
TEST(SceneNotFound, ASwitchFirstIsTakenForTheName) {
    TempDir dir;
    // The scene does exist, so the failure can come only from "-j4" being taken for the name.
    // Having no extension, it is looked for as "-j4.NFF".
    writeFile(dir.file("t.nff"), kScene);
    const ProcessResult result = runMorvanteBinary({"-j4", "t.nff"}, dir.path().string());
    EXPECT_EQ(result.out, bannerText() + "File not found\r\n");
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, warning("\"t.nff\" is not a switch; ignored") +
                              "morvante: -j4.NFF: No such file or directory; switches go after "
                              "the scene name\n");
    // For contrast, a missing name without a leading dash gets the bare reason, with no hint about
    // switches.
    const ProcessResult plain = runMorvanteBinary({"missing.nff"}, dir.path().string());
    EXPECT_EQ(plain.err, "morvante: missing.nff: No such file or directory\n");
}

// The image name is cut at the file name's first "."; a cut that drops more than the last
// extension is said, once the run's console is done.
TEST(ImageNameCut, SaidWhenMoreThanTheExtensionGoes) {
    struct Case {
        std::vector<std::string> args;
        std::string image;
        std::string err;
    };
    // "v1.2-scene.nff" is cut to "v1", losing ".2-scene" as well as ".nff", hence the warning.
    // "-r0:1" asks for one row from row 0, so its band is named r00000-00000. "scene.nff" loses
    // just its extension, and "-o" gives the name outright, so neither warns.
    const Case cases[] = {
        {{"v1.2-scene.nff"},
         "v1.IMG",
         "morvante: v1.2-scene.nff: warning: the image is named v1.IMG: the name is cut at its "
         "first \".\"\n"},
        {{"v1.2-scene.nff", "-r0:1"},
         "v1.r00000-00000.IMG",
         "morvante: v1.2-scene.nff: warning: the band is named v1.r00000-00000.IMG: the name is "
         "cut at its first \".\"\n"},
        {{"scene.nff"}, "scene.IMG", ""},
        {{"v1.2-scene.nff", "-o", "out.IMG"}, "out.IMG", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.image);
        // A new folder for each case, so that a v1.IMG left by an earlier one cannot satisfy the
        // check for the file.
        TempDir dir;
        writeFile(dir.file(c.args[0]), kScene);
        const ProcessResult result = runMorvanteBinary(c.args, dir.path().string());
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(maskDurations(result.out), successTranscript({}));
        EXPECT_TRUE(fs::exists(dir.file(c.image)));
    }
}

TEST(OutputToStandardOutput, RefusedBeforeAnythingIsPrinted) {
    TempDir dir;
    writeFile(dir.file("t.nff"), kScene);
    const ProcessResult result = runMorvanteBinary({"t.nff", "-o", "-"}, dir.path().string());
    // Not even the banner appears, unlike the scene that is not found, where the banner comes
    // before the error.
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.status, 64);
    EXPECT_EQ(result.err,
              "morvante: -o -: standard output carries the console; name a file, as in -o "
              "picture.png\n");
    // "-" must not be taken as a file name, nor may the run fall back to the default image name.
    EXPECT_FALSE(fs::exists(dir.file("-")));
    EXPECT_FALSE(fs::exists(dir.file("t.IMG")));
}

TEST(HelpOnAFullDevice, FailsWithTheReason) {
    // On Linux every write to this device fails for lack of space, which gives a full disk without
    // filling one.
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full on this host";
    for (const char* ask : {"--help", "--version"}) {
        SCOPED_TRACE(ask);
        TempDir dir;
        ChildSetup full;
        full.outputFile = "/dev/full";
        const ProcessResult result = runMorvanteBinary({ask}, dir.path().string(), full);
        // A buffered write may fail only when it is flushed, so the program has to check its
        // output before it ends; otherwise the lost text would pass for success.
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, "morvante: standard output: No space left on device\n");
    }
}

}  // namespace
}  // namespace morvante::testing
