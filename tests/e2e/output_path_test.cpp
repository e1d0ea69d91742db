// "-o PATH": the picture goes to PATH instead of beside the scene, as a PNG of the same pixels
// when PATH ends in ".png"; the console says exactly what it says without the switch.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "support/e2e_helpers.h"
#include "support/png_reading.h"

namespace morvante::testing {
namespace {

namespace fs = std::filesystem;

// Lit and shaded, so that the picture has many colours and its PNG a few kilobytes.
const std::string kScene = "b 0.1 0.2 0.3\n" + viewBlock(64, 48) +
                           "l -4 6 -8\nf 0.9 0.4 0.2 0.7 0.3 20 0 1\ns 0 0 0 1.4\ns 1.5 1 1 0.6\n";
const std::string kTranscript = successTranscript({true, true, 0, 0});
const std::string kAccessDenied = parsingShown() + "\rAccess denied!\r\n\a";
const std::string kDiskFull = tracingShown({true, true, 0, 0}) + "Disk full!\r\n\a";

std::set<std::string> filesUnder(const fs::path& root) {
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        files.insert(fs::relative(entry.path(), root).string());
    return files;
}

// The picture as the run without "-o" writes it beside the scene.
const std::string& defaultImage() {
    static const std::string image = [] {
        TempDir dir;
        writeFile(dir.file("scene.nff"), kScene);
        runMorvanteBinary({"scene.nff"}, dir.path().string());
        return readFile(dir.file("scene.IMG"));
    }();
    return image;
}

TEST(OutputPath, ImageFileGoesThereAndNowhereElse) {
    TempDir dir;
    writeFile(dir.file("scene.nff"), kScene);
    fs::create_directories(dir.file("out"));
    // The path is ours, not the system's: its "-bn" sets no mode.
    const ProcessResult result = runIn(dir.path().string(), {"scene.nff", "-o", "out/my-bnd.pic"});
    EXPECT_EQ(maskDurations(result.out), kTranscript);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(readFile(dir.file("out/my-bnd.pic")), defaultImage());
    EXPECT_EQ(filesUnder(dir.path()),
              (std::set<std::string>{"out", "out/my-bnd.pic", "scene.nff"}));
}

class PngOutput : public ::testing::TestWithParam<std::string> {};

TEST_P(PngOutput, SamePixelsAsTheImageFile) {
    const std::string& name = GetParam();
    TempDir dir;
    writeFile(dir.file("scene.nff"), kScene);
    writeFile(dir.file(name), "an older file of that name");
    const ProcessResult result = runIn(dir.path().string(), {"scene.nff", "-o", name, "-bs"});
    EXPECT_EQ(maskDurations(result.out), successTranscript({true, false, 0, 0}));
    EXPECT_EQ(result.status, 0);
    const DecodedImage image = decodeImage(defaultImage());
    ASSERT_EQ(image.fault, "");
    const std::string pngBytes = readFile(dir.file(name));
    const DecodedPng png = decodePng(pngBytes);
    ASSERT_EQ(png.fault, "");
    EXPECT_EQ(png.width, image.width);
    EXPECT_EQ(png.height, image.height);
    ASSERT_EQ(png.pixels.size(), image.pixels.size());
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
        const Rgb& p = image.pixels[i];
        ASSERT_EQ(png.pixels[i], (std::array<std::uint8_t, 3>{p.red, p.green, p.blue}))
            << "pixel " << i % image.width << ", " << i / image.width;
    }
    // No image file beside the scene, and no temporary file left.
    EXPECT_EQ(filesUnder(dir.path()), (std::set<std::string>{name, "scene.nff"}));
    // The converter makes the very same file from the image file.
    writeFile(dir.file("scene.IMG"), defaultImage());
    const ProcessResult converted =
        runPngBinary({"scene.IMG", "converted.png"}, dir.path().string());
    ASSERT_EQ(converted.status, 0) << converted.err;
    EXPECT_TRUE(readFile(dir.file("converted.png")) == pngBytes);
}

INSTANTIATE_TEST_SUITE_P(Names, PngOutput,
                         ::testing::Values("picture.png", "PICTURE.PNG", "Picture.Png"),
                         [](const auto& row) {
                             std::string name = row.param;
                             return name.replace(name.find('.'), 1, "_");
                         });

struct RefusedCase {
    const char* name;
    std::vector<std::string> setup;  // "d NAME" a directory, "s NAME" a link to the scene,
                                     // "h NAME" a hard link to it
    std::string output;
    int status;
    std::string reason;
};

const RefusedCase kRefusedCases[] = {
    {"TheSceneItself", {}, "scene.nff", 5, "names the scene itself, which is not written over"},
    {"TheSceneAsPng",
     {"s scene.png"},
     "scene.png",
     5,
     "names the scene itself, which is not written over"},
    {"LinkToTheScene",
     {"s link.IMG"},
     "link.IMG",
     5,
     "names the scene itself, which is not written over"},
    {"HardLinkToTheScene",
     {"h hard.png"},
     "hard.png",
     5,
     "names the scene itself, which is not written over"},
    {"MissingDirectory", {}, "nowhere/pic.IMG", 3, "No such file or directory"},
    {"MissingDirectoryPng", {}, "nowhere/pic.png", 3, "No such file or directory"},
    {"ADirectory", {"d folder"}, "folder", 5, "Is a directory"},
    {"ADirectoryPng", {"d folder.png"}, "folder.png", 5, "Is a directory"},
};

void PrintTo(const RefusedCase& c, std::ostream* out) {
    *out << c.name;
}

class RefusedOutput : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedOutput, AccessDeniedAndTheSceneUntouched) {
    const RefusedCase& c = GetParam();
    TempDir dir;
    writeFile(dir.file("scene.nff"), kScene);
    for (const std::string& entry : c.setup) {
        const std::string path = dir.file(entry.substr(2));
        if (entry[0] == 'd')
            fs::create_directories(path);
        else if (entry[0] == 's')
            fs::create_symlink("scene.nff", path);
        else
            fs::create_hard_link(dir.file("scene.nff"), path);
    }
    const std::set<std::string> before = filesUnder(dir.path());
    const ProcessResult result =
        runMorvanteBinary({"scene.nff", "-o", c.output}, dir.path().string());
    EXPECT_EQ(maskDurations(result.out), kAccessDenied);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.err, "morvante: " + c.output + ": " + c.reason + "\n");
    EXPECT_EQ(readFile(dir.file("scene.nff")), kScene);
    EXPECT_EQ(filesUnder(dir.path()), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedOutput, ::testing::ValuesIn(kRefusedCases),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(OutputPath, DiskFullOnThePath) {
    TempDir dir;
    writeFile(dir.file("scene.nff"), kScene);
    const ProcessResult result =
        runMorvanteBinary({"scene.nff", "-o", "/dev/full"}, dir.path().string());
    EXPECT_EQ(maskDurations(result.out), kDiskFull);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "morvante: /dev/full: No space left on device\n");
}

// Past the size a process may write, the write fails: the image file stays as far as it was
// written, the PNG is not left at all, neither under its name nor as a temporary file.
TEST(OutputPath, FileTooLargeLeavesNoPartialPng) {
    ASSERT_GT(defaultImage().size(), 4096u);
    for (const std::string name : {"picture.png", "picture.IMG"}) {
        SCOPED_TRACE(name);
        TempDir dir;
        writeFile(dir.file("scene.nff"), kScene);
        const ProcessResult result =
            runMorvanteBinary({"scene.nff", "-o", name}, dir.path().string(), {{}, 2048});
        EXPECT_EQ(maskDurations(result.out), kDiskFull);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, "morvante: " + name + ": File too large\n");
        if (name.ends_with(".png")) {
            EXPECT_EQ(filesUnder(dir.path()), std::set<std::string>{"scene.nff"});
        } else {
            EXPECT_EQ(readFile(dir.file(name)), defaultImage().substr(0, 2048));
        }
    }
}

// The picture's file is made only once the whole scene has been read: a scene that fails
// leaves an older file of the name as it was.
TEST(OutputPath, FailedParseKeepsAnOlderFile) {
    TempDir dir;
    writeFile(dir.file("scene.nff"), viewBlock(1, 1) + "x\n");
    writeFile(dir.file("old.png"), "older picture");
    const ProcessResult result =
        runMorvanteBinary({"scene.nff", "-o", "old.png"}, dir.path().string());
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(readFile(dir.file("old.png")), "older picture");
    EXPECT_EQ(filesUnder(dir.path()), (std::set<std::string>{"old.png", "scene.nff"}));
}

TEST(OutputPath, WithoutAPathIsRefused) {
    TempDir dir;
    writeFile(dir.file("scene.nff"), kScene);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"scene.nff", "-o"}, {"scene.nff", "-o", ""}}) {
        const ProcessResult result = runMorvanteBinary(args, dir.path().string());
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.status, 64);
        EXPECT_EQ(result.err, "morvante: -o takes the path of the picture, as in -o picture.png\n");
        EXPECT_EQ(filesUnder(dir.path()), std::set<std::string>{"scene.nff"});
    }
}

}  // namespace
}  // namespace morvante::testing
