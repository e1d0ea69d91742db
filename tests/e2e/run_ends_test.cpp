// Every failing end of a run of the binary, and the usage text: console bytes, status, files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "support/e2e_helpers.h"

namespace morvante::testing {
namespace {

namespace fs = std::filesystem;

// A scene that parses: one material, one sphere, a single pixel.
const std::string kTinyScene = viewBlock(1, 1) + "f 1 0.5 0 1 0 0 0 1\ns 0 0 0 1\n";

// What the test puts in the fresh directory before the run.
struct Entry {
    enum Kind { file, directory, symlink, hardlink } kind;
    std::string path;
    std::string text;  // a file's bytes, or what a link leads to
};

struct RunEndCase {
    const char* name;
    std::vector<Entry> entries;
    std::vector<std::string> args;
    std::string expectedOut;  // durations masked
    int expectedStatus;
    std::string expectedErr;     // the line that says why, on standard error
    std::string unchanged = {};  // a file that must keep the bytes it was made with
    std::string absent = {};     // a path that must not exist after the run
    std::string stillDirectory = {};
};

void lay(const TempDir& dir, const std::vector<Entry>& entries) {
    for (const Entry& entry : entries) {
        const std::string path = dir.file(entry.path);
        switch (entry.kind) {
            case Entry::file:
                writeFile(path, entry.text);
                break;
            case Entry::directory:
                fs::create_directories(path);
                break;
            case Entry::symlink:
                fs::create_symlink(entry.text, path);
                break;
            case Entry::hardlink:
                fs::create_hard_link(dir.file(entry.text), path);
                break;
        }
    }
}

std::string parseError(unsigned line) {
    return parsingShown() + "error in line " + std::to_string(line) + "\r\n";
}

const std::string kAccessDenied = parsingShown() + "\rAccess denied!\r\n\a";

const std::string kDiskFull = tracingShown({true, true, 0, 0}) + "Disk full!\r\n\a";

const std::string kObjectLines = R"(one of "f", "l", "s", "p", "pp" or "c")";
const std::string kIsTheScene = "names the scene itself, which is not written over\n";

std::vector<RunEndCase> runEndCases() {
    const std::string material = "f 1 1 1 1 0 0 0 1\n";
    return {
        {"EmptyCommandLine", {}, {}, bannerText() + usageText(), 0, ""},
        {"BlankCommandLine", {}, {"   "}, bannerText() + usageText(), 0, ""},
        {"MissingFile",
         {},
         {"absent"},
         bannerText() + "File not found\r\n",
         2,
         "morvante: absent.NFF: No such file or directory\n"},
        {"MissingDirectory",
         {},
         {"nowhere/scene.nff"},
         bannerText() + "File not found\r\n",
         3,
         "morvante: nowhere/scene.nff: No such file or directory\n"},
        {"DirectoryAsScene",
         {{Entry::directory, "folder.nff", ""}},
         {"folder.nff"},
         bannerText() + "File not found\r\n",
         5,
         "morvante: folder.nff: Is a directory\n"},
        {"EmptyFile",
         {{Entry::file, "empty.nff", ""}},
         {"empty.nff"},
         parseError(1),
         1,
         "morvante: empty.nff: line 1: the input ends: expected the view block's \"v\" line\n",
         "",
         "empty.IMG"},
        // The input ends after the "at" line's LF: the end marker's LF makes it line 4.
        {"ViewBlockCutOff",
         {{Entry::file, "cut.nff", "v\nfrom 0 0 -5\nat 0 0 0\n"}},
         {"cut.nff"},
         parseError(4),
         1,
         "morvante: cut.nff: line 4: the input ends: expected the view block's \"up\" line\n",
         "",
         "cut.IMG"},
        {"BackgroundAfterView",
         {{Entry::file, "late.nff", "v\nb 0 0 0\n"}},
         {"late.nff"},
         parseError(2),
         1,
         "morvante: late.nff: line 2: \"b 0 0 0\": expected the view block's \"from\" line\n"},
        {"SphereSpelledOut",
         {{Entry::file, "word.nff", viewBlock(1, 1) + material + "sphere 0 0 0 1\n"}},
         {"word.nff"},
         parseError(9),
         1,
         "morvante: word.nff: line 9: \"sphere 0 0 0 1\": expected " + kObjectLines + "\n"},
        // Blank and comment lines count: the "t" line is the eleventh of the file.
        {"UnknownKeyword",
         {{Entry::file, "key.nff", viewBlock(1, 1) + "# note\n\n" + material + "t 1 2 3\n"}},
         {"key.nff"},
         parseError(11),
         1,
         "morvante: key.nff: line 11: \"t 1 2 3\": expected " + kObjectLines + "\n",
         "",
         "key.IMG"},
        {"ImageNameIsDirectory",
         {{Entry::file, "scene.nff", kTinyScene}, {Entry::directory, "scene.IMG", ""}},
         {"scene.nff"},
         kAccessDenied,
         5,
         "morvante: scene.IMG: Is a directory\n",
         "",
         "",
         "scene.IMG"},
        {"ImageIsTheScene",
         {{Entry::file, "pic.IMG", kTinyScene}},
         {"pic.IMG"},
         kAccessDenied,
         5,
         "morvante: pic.IMG: " + kIsTheScene,
         "pic.IMG"},
        {"ImageIsTheSceneByRelativePath",
         {{Entry::file, "pic.IMG", kTinyScene}},
         {"./pic.IMG"},
         kAccessDenied,
         5,
         "morvante: ./pic.IMG: " + kIsTheScene,
         "pic.IMG"},
        {"ImageNameLinksToScene",
         {{Entry::file, "scene.nff", kTinyScene}, {Entry::symlink, "scene.IMG", "scene.nff"}},
         {"scene.nff"},
         kAccessDenied,
         5,
         "morvante: scene.IMG: " + kIsTheScene,
         "scene.nff"},
        {"ImageNameHardLinkedToScene",
         {{Entry::file, "scene.nff", kTinyScene}, {Entry::hardlink, "scene.IMG", "scene.nff"}},
         {"scene.nff"},
         kAccessDenied,
         5,
         "morvante: scene.IMG: " + kIsTheScene,
         "scene.nff"},
        // The last, partial buffer is the only write.
        {"DiskFullAtLastWrite",
         {{Entry::file, "scene.nff", kTinyScene}, {Entry::symlink, "scene.IMG", "/dev/full"}},
         {"scene.nff"},
         kDiskFull,
         1,
         "morvante: scene.IMG: No space left on device\n"},
        // 3000 records fill the buffer several times: the first full buffer fails.
        {"DiskFullWhileTracing",
         {{Entry::file, "tall.nff", viewBlock(1, 3000)}, {Entry::symlink, "tall.IMG", "/dev/full"}},
         {"tall.nff"},
         kDiskFull,
         1,
         "morvante: tall.IMG: No space left on device\n"},
    };
}

// The case name, instead of the bytes of the whole row, in test listings.
void PrintTo(const RunEndCase& c, std::ostream* out) {
    *out << c.name;
}

class RunEnd : public ::testing::TestWithParam<RunEndCase> {};

TEST_P(RunEnd, PrintsItsTextAndLeavesWithItsStatus) {
    const RunEndCase& c = GetParam();
    TempDir dir;
    lay(dir, c.entries);
    const ProcessResult result = runMorvanteBinary(c.args, dir.path().string());
    EXPECT_EQ(maskDurations(result.out), c.expectedOut);
    EXPECT_EQ(result.status, c.expectedStatus);
    EXPECT_EQ(result.err, c.expectedErr);
    if (!c.unchanged.empty()) {
        EXPECT_EQ(readFile(dir.file(c.unchanged)), kTinyScene);
    }
    if (!c.absent.empty()) {
        EXPECT_FALSE(fs::exists(fs::symlink_status(dir.file(c.absent))));
    }
    if (!c.stillDirectory.empty()) {
        EXPECT_TRUE(fs::is_directory(dir.file(c.stillDirectory)));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, RunEnd, ::testing::ValuesIn(runEndCases()),
                         [](const auto& row) { return std::string(row.param.name); });

// A syntax error after an existing image must leave that image alone: the image is made only
// once the whole scene has been read.
TEST(RunEnds, SyntaxErrorKeepsAnOlderImage) {
    TempDir dir;
    writeFile(dir.file("scene.nff"), viewBlock(1, 1) + "x\n");
    writeFile(dir.file("scene.IMG"), "older picture");
    const ProcessResult result = runMorvanteBinary({"scene.nff"}, dir.path().string());
    EXPECT_EQ(result.out, parseError(8));
    EXPECT_EQ(result.err, "morvante: scene.nff: line 8: \"x\": expected " + kObjectLines + "\n");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(readFile(dir.file("scene.IMG")), "older picture");
}

}  // namespace
}  // namespace morvante::testing
