// --check: the run read as far as its last refusal before tracing; the same status and the same
// reason on standard error as the run gives, nothing on standard output, no file made or changed.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "support/e2e_helpers.h"

namespace morvante::testing {
namespace {

namespace fs = std::filesystem;

// 15 rows: a band past row 14 is refused once the scene is read.
const std::string kScene = "b 0.1 0.2 0.3\n" + viewBlock(8, 15) + "f 1 0 0 1 0 0 0 1\ns 0 0 0 1\n";

struct CheckCase {
    const char* name;
    std::vector<std::string> args;  // --check is added at the end
    int status;
    std::string err;  // what both runs say on standard error, or how it starts ("...")
};

void PrintTo(const CheckCase& c, std::ostream* out) {
    *out << c.name;
}

const CheckCase kCheckCases[] = {
    {"WholePicture", {"scene.nff"}, 0, ""},
    {"ImageThatExists", {"old.nff"}, 0, ""},
    {"Band", {"scene.nff", "-r3:12"}, 0, ""},
    {"Png", {"scene.nff", "-o", "pic.png"}, 0, ""},
    {"MissingScene", {"missing"}, 2, "morvante: missing.NFF: No such file or directory\n"},
    {"SyntaxError",
     {"broken.nff"},
     1,
     "morvante: broken.nff: line 8: \"sphere 0 0 0 1\": expected ..."},
    {"BandPastTheLastRow",
     {"scene.nff", "-r10:6"},
     64,
     "morvante: -r10:6: goes past the last row: the picture has 15 rows, 0 to 14\n"},
    {"BandPastTheLastRowOfTheSize",
     {"scene.nff", "-s8x4", "-r2:3"},
     64,
     "morvante: -r2:3: goes past the last row: the picture has 4 rows, 0 to 3\n"},
    {"ImageInAMissingDirectory",
     {"scene.nff", "-o", "nodir/x.IMG"},
     3,
     "morvante: nodir/x.IMG: No such file or directory\n"},
    {"PngInAMissingDirectory",
     {"scene.nff", "-o", "nodir/x.png"},
     3,
     "morvante: nodir/x.png: No such file or directory\n"},
    {"ImageThroughADanglingLink", {"scene.nff", "-o", "link.IMG"}, 0, ""},
    {"ImageThroughADanglingLinkIntoNoDirectory",
     {"scene.nff", "-o", "lost.IMG"},
     2,
     "morvante: lost.IMG: No such file or directory\n"},
    {"ImageIsADirectory", {"scene.nff", "-o", "folder"}, 5, "morvante: folder: Is a directory\n"},
    {"ImageIsTheScene",
     {"scene.nff", "-o", "scene.nff"},
     5,
     "morvante: scene.nff: names the scene itself, which is not written over\n"},
    {"CutInput",
     {"cut.nff"},
     0,
     "morvante: cut.nff: line 11: warning: the control byte 0x05 ends the input there; the "
     "rest of the file is not read\n"},
};

// Every file under `root` with its bytes: what a check must leave as it was.
std::map<std::string, std::string> contentsOf(const fs::path& root) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string name = fs::relative(entry.path(), root).string();
        if (entry.is_symlink())
            files[name] = "(link to " + fs::read_symlink(entry.path()).string() + ")";
        else
            files[name] = entry.is_directory() ? "(directory)" : readFile(entry.path().string());
    }
    return files;
}

class Check : public ::testing::TestWithParam<CheckCase> {
   protected:
    void SetUp() override {
        writeFile(dir_.file("scene.nff"), kScene);
        writeFile(dir_.file("old.nff"), kScene);
        writeFile(dir_.file("old.IMG"), "an older picture");
        writeFile(dir_.file("broken.nff"), viewBlock(2, 2) + "sphere 0 0 0 1\n");
        writeFile(dir_.file("cut.nff"), kScene + "\x05s 2 2 2 1\n");
        fs::create_directory(dir_.file("folder"));
        // A create goes through a dangling link and makes its target.
        fs::create_symlink("made.IMG", dir_.file("link.IMG"));
        fs::create_symlink("nodir/made.IMG", dir_.file("lost.IMG"));
    }
    TempDir dir_;
};

TEST_P(Check, TheRunsStatusAndReasonWithNothingWritten) {
    const CheckCase& c = GetParam();
    const auto before = contentsOf(dir_.path());
    std::vector<std::string> args = c.args;
    args.push_back("--check");
    const ProcessResult checked = runMorvanteBinary(args, dir_.path().string());
    EXPECT_EQ(checked.out, "");
    EXPECT_EQ(checked.status, c.status);
    if (c.err.ends_with("..."))
        EXPECT_TRUE(checked.err.starts_with(c.err.substr(0, c.err.size() - 3))) << checked.err;
    else
        EXPECT_EQ(checked.err, c.err);
    EXPECT_EQ(contentsOf(dir_.path()), before) << "the check changed the directory";

    const ProcessResult ran = runMorvanteBinary(c.args, dir_.path().string());
    EXPECT_EQ(ran.status, checked.status);
    EXPECT_EQ(ran.err, checked.err);
}

INSTANTIATE_TEST_SUITE_P(Cases, Check, ::testing::ValuesIn(kCheckCases),
                         [](const auto& row) { return std::string(row.param.name); });

// The switch may stand anywhere after the scene name; a refused switch is refused before it.
TEST(CheckSwitch, AnywhereAfterTheNameAndAfterTheSwitchesRefusals) {
    TempDir dir;
    writeFile(dir.file("scene.nff"), kScene);
    const ProcessResult first = runMorvanteBinary({"scene.nff", "--check", "-bs"}, dir.path());
    EXPECT_EQ(first.status, 0);
    EXPECT_EQ(first.out, "");
    const ProcessResult refused = runMorvanteBinary({"scene.nff", "--check", "-j0"}, dir.path());
    EXPECT_EQ(refused.status, 64);
    EXPECT_EQ(refused.out, "");
    EXPECT_NE(refused.err.find("-j takes"), std::string::npos) << refused.err;
    // As the first word it is the scene's name, as every switch is there.
    const ProcessResult named = runMorvanteBinary({"--check"}, dir.path());
    EXPECT_EQ(named.status, 2);
    EXPECT_EQ(named.out, bannerText() + "File not found\r\n");
    EXPECT_EQ(contentsOf(dir.path()), (std::map<std::string, std::string>{{"scene.nff", kScene}}));
}

}  // namespace
}  // namespace morvante::testing
