// The arguments as a shell hands them over: a quoted scene name with blanks, and the texts
// "--help", "-h" and "--version" ask for when they stand alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "support/e2e_helpers.h"

namespace morvante::testing {
namespace {

namespace fs = std::filesystem;

const std::string kScene = "b 0.5 1 0.25\n" + viewBlock(1, 1);
const std::string kImage = imageHeader(1, 1) + runRecord(1, {128, 255, 64});

// ---- A quoted name -------------------------------------------------------------------------

struct QuotedCase {
    const char* name;
    std::vector<std::string> args;
    std::string sceneFile;  // what the run must open
    std::string imageFile;  // and write
    BoundingLines lines;
    std::string err = {};  // what standard error says
};

const QuotedCase kQuotedCases[] = {
    {"BlankInDirectory",
     {"my scenes/tetra-s3.nff"},
     "my scenes/tetra-s3.nff",
     "my scenes/tetra-s3.IMG",
     {}},
    {"BlanksInFileName", {"sp ace.nff"}, "sp ace.nff", "sp ace.IMG", {}},
    {"SeveralBlanksInARow", {"a   b"}, "a   b.NFF", "a   b.IMG", {}},
    {"OuterBlanksDropped", {"  my scene.nff  "}, "my scene.nff", "my scene.IMG", {}},
    // The one command line that changes: a name and a switch in one argument. The search for
    // the switch still reads the whole line.
    {"SwitchInsideTheArgument",
     {"scene -bb"},
     "scene -bb.NFF",
     "scene -bb.IMG",
     {false, true, 0, 0}},
    // A later argument keeps the rules: it is searched for the switch and otherwise ignored.
    {"LaterArgumentsAsBefore",
     {"my scene.nff", "x -bs"},
     "my scene.nff",
     "my scene.IMG",
     {true, false, 0, 0},
     "morvante: warning: \"x -bs\" is not a switch, but its \"-bs\" is the line's first \"-b\" "
     "and decides the bounding\n"},
    // A tab still ends the name, as the rules say.
    {"TabEndsTheName", {"scene\tmore.nff"}, "scene.NFF", "scene.IMG", {}},
    {"BlankAfterTabNotTheName", {"scene\tx y"}, "scene.NFF", "scene.IMG", {}},
};

// The case name, instead of the bytes of the whole row, in test listings.
void PrintTo(const QuotedCase& c, std::ostream* out) {
    *out << c.name;
}

class QuotedName : public ::testing::TestWithParam<QuotedCase> {};

TEST_P(QuotedName, NamesThatFile) {
    const QuotedCase& c = GetParam();
    TempDir dir;
    fs::create_directories(fs::path(dir.file(c.sceneFile)).parent_path());
    writeFile(dir.file(c.sceneFile), kScene);
    const ProcessResult result = runMorvanteBinary(c.args, dir.path().string());
    EXPECT_EQ(maskDurations(result.out), successTranscript(c.lines));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(readFile(dir.file(c.imageFile)), kImage);
}

INSTANTIATE_TEST_SUITE_P(Cases, QuotedName, ::testing::ValuesIn(kQuotedCases),
                         [](const auto& row) { return std::string(row.param.name); });

// The first word's blanks never cut it short: "sp ace.nff" does not render sp.NFF; the file of
// the whole name is sought, and its absence reported as such.
TEST(QuotedName, NeverFallsBackToTheFirstWord) {
    TempDir dir;
    writeFile(dir.file("sp.NFF"), kScene);
    const ProcessResult result = runMorvanteBinary({"sp ace.nff"}, dir.path().string());
    EXPECT_EQ(result.out, bannerText() + "File not found\r\n");
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, "morvante: sp ace.nff: No such file or directory\n");
    EXPECT_FALSE(fs::exists(dir.file("sp.IMG")));
}

// ---- Help and version ----------------------------------------------------------------------

TEST(HelpText, ListsEverySwitchOnStandardOutput) {
    for (const char* ask : {"--help", "-h"}) {
        SCOPED_TRACE(ask);
        TempDir dir;
        const ProcessResult result = runIn(dir.path().string(), {ask});
        EXPECT_EQ(result.status, 0);
        EXPECT_TRUE(result.out.starts_with("Usage: morvante SCENE[.NFF] [SWITCH ...]\n"))
            << result.out;
        for (const char* line :
             {"\n  -bn ", "\n  -bs ", "\n  -bb ", "\n  -c ", "\n  -aN ", "\n  -sWxH ",
              "\n  -o PATH ", "\n  -jN ", "\n  -v ", "\n  --chain-walk ", "\n  -rFIRST:COUNT ",
              "\n  --check ", "\n  --cost PATH ", "\n  -h, --help ", "\n  --version "}) {
            EXPECT_NE(result.out.find(line), std::string::npos) << "no line for" << line;
        }
        EXPECT_EQ(result.out.find('\r'), std::string::npos) << "a Unix text: LF line ends";
        EXPECT_TRUE(fs::is_empty(dir.path())) << "help opens no file";
    }
}

TEST(HelpText, VersionNamesTheCompilerAndFlags) {
    TempDir dir;
    const ProcessResult result = runIn(dir.path().string(), {"--version"});
    EXPECT_EQ(result.status, 0);
    const std::string firstLine = "morvante 1.0\ncompiler: ";
    ASSERT_TRUE(result.out.starts_with(firstLine)) << result.out;
    const std::size_t flags = result.out.find("\nflags: ");
    ASSERT_NE(flags, std::string::npos) << result.out;
    // The compiler's name and a version number with at least one dot.
    const std::string compiler = result.out.substr(firstLine.size(), flags - firstLine.size());
    EXPECT_NE(compiler.find_first_of("0123456789"), std::string::npos) << compiler;
    EXPECT_NE(compiler.find('.'), std::string::npos) << compiler;
    EXPECT_NE(result.out.find("-ffp-contract=off", flags), std::string::npos) << result.out;
    EXPECT_TRUE(result.out.ends_with("\n"));
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

// Only as the only argument are they ours; anywhere else the system's rules read them.
TEST(HelpText, NotAloneTheyAreNoRequest) {
    TempDir dir;
    writeFile(dir.file("scene.nff"), kScene);
    const ProcessResult afterName = runMorvanteBinary({"scene.nff", "--help"}, dir.path());
    EXPECT_EQ(maskDurations(afterName.out), successTranscript({}));
    EXPECT_EQ(afterName.status, 0);
    EXPECT_EQ(afterName.err, "morvante: warning: \"--help\" is not a switch; ignored\n");
    const ProcessResult first = runMorvanteBinary({"--version", "scene.nff"}, dir.path().string());
    EXPECT_EQ(first.out, bannerText() + "File not found\r\n");
    EXPECT_EQ(first.status, 2);
    EXPECT_EQ(first.err,
              "morvante: warning: \"scene.nff\" is not a switch; ignored\n"
              "morvante: --version.NFF: No such file or directory; switches go after the scene "
              "name\n");
}

// The system's own usage text for an empty command line stays byte for byte.
TEST(HelpText, EmptyCommandLineStillGetsTheUsageText) {
    TempDir dir;
    const ProcessResult result = runIn(dir.path().string(), {});
    EXPECT_EQ(result.out, bannerText() + usageText());
    EXPECT_EQ(result.status, 0);
}

}  // namespace
}  // namespace morvante::testing
