// Successful runs of the binary: transcripts in every bounding mode, image bytes, image names.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/e2e_helpers.h"

namespace morvante::testing {
namespace {

namespace fs = std::filesystem;

// Two groups. The red one holds three spheres (cost 327): worth a bounding sphere, too cheap
// for a box. The green one holds five spheres in a row (cost 545): in mode both its box
// (surface 120, weighted 25440) beats its sphere (R = 7, 4π·49 weighted about 61575).
const std::string kGroupedScene =
    "b 0.1 0.2 0.3\n"
    "v\n"
    "from 6 -14 4\n"
    "at 6 0 0\n"
    "up 0 0 1\n"
    "angle 60\n"
    "hither 1\n"
    "resolution 32 24\n"
    "l -10 -20 20\n"
    "l 20 -10 10 0.6 0.6 0.9\n"
    "f 0.9 0.2 0.2 0.7 0.3 20 0 1\n"
    "s 2 4 3 1\n"
    "s 6 4 3 1\n"
    "s 10 4 3 1\n"
    "f 0.2 0.8 0.3 0.8 0 0 0 1\n"
    "s 0 0 0 1\n"
    "s 3 0 0 1\n"
    "s 6 0 0 1\n"
    "s 9 0 0 1\n"
    "s 12 0 0 1\n";

struct ModeCase {
    const char* name;
    const char* switchText;  // nullptr: no switch
    BoundingLines lines;
};

const ModeCase kModeCases[] = {
    {"NoBounding", "-bn", {false, false, 0, 0}},
    {"SpheresOnly", "-bs", {true, false, 2, 0}},
    {"BoxesOnly", "-bb", {false, true, 0, 1}},
    {"BothByDefault", nullptr, {true, true, 1, 1}},
};

// Every mode prints its own report around one and the same picture.
TEST(SuccessfulRun, TranscriptOfEveryModeAndOnePicture) {
    std::string firstImage;
    for (const ModeCase& c : kModeCases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeFile(dir.file("grouped.nff"), kGroupedScene);
        std::vector<std::string> args{"grouped.nff"};
        if (c.switchText != nullptr)
            args.emplace_back(c.switchText);
        const ProcessResult result = runIn(dir.path().string(), args);
        EXPECT_EQ(maskDurations(result.out), successTranscript(c.lines));
        EXPECT_EQ(result.status, 0);
        const std::string image = readFile(dir.file("grouped.IMG"));
        const DecodedImage decoded = decodeImage(image);
        ASSERT_EQ(decoded.fault, "");
        EXPECT_EQ(decoded.width, 32u);
        EXPECT_EQ(decoded.height, 24u);
        if (firstImage.empty()) {
            firstImage = image;
        } else {
            EXPECT_EQ(image, firstImage) << "bounding volumes changed the picture";
        }
    }
}

// ---- Pictures worked out by hand ------------------------------------------------------------
//
// The 2×2 view looks from (0, 0, -5) at a unit sphere in the origin with a 90° field. Samples
// lie on the pixels' top-left corners, so only the last pixel (sample 0, 0) looks straight at
// the sphere; the others look 45° aside and miss it. Background (0, 0.25, 1) quantises to
// (0, 64, 255): 0.25 × 255 = 63.75. The material "f 1 0.5 0 1 0 0 0 1" has no highlight,
// reflection or refraction and there are no lights, so the sphere shows its ambient colour
// (1, 0.5, 0) × 0.1f: 25.5000004 and 12.7500002 round to 26 and 13.

constexpr Rgb kSkyBlue{0, 64, 255};
constexpr Rgb kAmbientOrange{26, 13, 0};

const std::string kCentreSphereImage = imageHeader(2, 2) + runRecord(2, kSkyBlue) +
                                       runRecord(1, kSkyBlue) + runRecord(1, kAmbientOrange);

std::string centreSphereScene(const std::string& objectLines) {
    return "b 0 0.25 1\n" + viewBlock(2, 2, "90") + "f 1 0.5 0 1 0 0 0 1\n" + objectLines;
}

struct HandImageCase {
    const char* name;
    std::string scene;
    std::string image;
};

std::vector<HandImageCase> handImageCases() {
    return {
        // Nothing but the background: (0.5, 1, 0.25) gives 128 (127.5, ties to even), 255, 64.
        {"BackgroundOnlySinglePixel", "b 0.5 1 0.25\n" + viewBlock(1, 1),
         imageHeader(1, 1) + runRecord(1, {128, 255, 64})},
        // Negative channels quantise to 0 (-0.2 × 255 rounds to -51), too bright ones to 255.
        {"NegativeChannelsBlackBrightOnesFull", "b -0.2 -0.001 1.2\n" + viewBlock(1, 1),
         imageHeader(1, 1) + runRecord(1, {0, 0, 255})},
        // The one sample looks 27° off the axis; a sphere of radius 3 at distance 5 spans 37°.
        {"SphereFillsSinglePixel", viewBlock(1, 1) + "f 1 0.5 0 1 0 0 0 1\ns 0 0 0 3\n",
         imageHeader(1, 1) + runRecord(1, kAmbientOrange)},
        {"SphereInLastOfFour", centreSphereScene("s 0 0 0 1\n"), kCentreSphereImage},
        // A one-line cone is passed over alone: the sphere right after it is drawn.
        {"OneLineConeKeepsNextLine", centreSphereScene("c 0 0 0 0.15 0 0 1 0.1\ns 0 0 0 1\n"),
         kCentreSphereImage},
        // The three-line form still takes its two lines along.
        {"ThreeLineConeTakesTwoLines",
         centreSphereScene("cone\n0 0 0 0.15\n0 0 1 0.1\ns 0 0 0 1\n"), kCentreSphereImage},
        {"CylinderWordTakesTwoLines",
         centreSphereScene("cylinder\n0 0 0 0.15\n0 0 1 0.1\ns 0 0 0 1\n"), kCentreSphereImage},
        // Read as 1.11022 then -16, the radius would be -16 and the sphere would hold the eye.
        {"ExponentNearZero", centreSphereScene("s 0 0 1.11022e-16 1\n"), kCentreSphereImage},
        // Read as -1 then -5, the sphere of radius -5 would hold the eye.
        {"NegativeExponent", centreSphereScene("s 0 0 -1e-5 1\n"), kCentreSphereImage},
        // Read as 0.5 then +0, the radius would be 0 and nothing would be hit.
        {"ExponentWithSignAndCapital", centreSphereScene("s 0 0 0.5E+0 1\n"), kCentreSphereImage},
    };
}

// The case name, instead of the bytes of the whole row, in test listings.
void PrintTo(const HandImageCase& c, std::ostream* out) {
    *out << c.name;
}

class HandImage : public ::testing::TestWithParam<HandImageCase> {};

TEST_P(HandImage, BytesAsWorkedOut) {
    const HandImageCase& c = GetParam();
    TempDir dir;
    writeFile(dir.file("hand.nff"), c.scene);
    const ProcessResult result = runIn(dir.path().string(), {"hand.nff"});
    EXPECT_EQ(maskDurations(result.out), successTranscript({}));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(hexBytes(readFile(dir.file("hand.IMG"))), hexBytes(c.image));
}

INSTANTIATE_TEST_SUITE_P(Cases, HandImage, ::testing::ValuesIn(handImageCases()),
                         [](const auto& row) { return std::string(row.param.name); });

// ---- Where the image goes -----------------------------------------------------------------

struct ImageNameCase {
    const char* name;
    std::string sceneFile;  // under the test's directory
    std::string argument;   // as typed in "work/"; "@" stands for the test's directory
    std::string imageFile;  // under the test's directory
    std::string err = {};   // what standard error says
};

// The names themselves are output/image_names_test's table; these show that the run opens the
// scene and writes the image by the names it derives, wherever the scene lies, and nothing else.
const ImageNameCase kImageNameCases[] = {
    {"ParentDirectory", "x/a.nff", "../x/a.nff", "x/a.IMG"},
    {"AbsoluteWithDottedDirectory", "v1.2/scene.nff", "@/v1.2/scene.nff", "v1.2/scene.IMG"},
    {"LeadingDotWithoutExtension", "work/.scene.NFF", ".scene", "work/.IMG",
     "morvante: .scene.NFF: warning: the image is named .IMG: the name is cut at its first "
     "\".\"\n"},
};

// All files the run left, relative to the test's directory.
std::set<std::string> filesUnder(const fs::path& root) {
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file())
            files.insert(fs::relative(entry.path(), root).string());
    }
    return files;
}

TEST(ImageName, WrittenWhereTheNameSaysAndNowhereElse) {
    for (const ImageNameCase& c : kImageNameCases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        fs::create_directories(dir.file("work"));
        fs::create_directories(fs::path(dir.file(c.sceneFile)).parent_path());
        const std::string scene = "b 0.5 1 0.25\n" + viewBlock(1, 1);
        writeFile(dir.file(c.sceneFile), scene);
        std::string argument = c.argument;
        if (argument.starts_with('@'))
            argument.replace(0, 1, dir.path().string());
        const ProcessResult result = runMorvanteBinary({argument}, dir.file("work"));
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(maskDurations(result.out), successTranscript({}));
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(filesUnder(dir.path()), (std::set<std::string>{c.sceneFile, c.imageFile}));
        EXPECT_EQ(hexBytes(readFile(dir.file(c.imageFile))),
                  hexBytes(imageHeader(1, 1) + runRecord(1, {128, 255, 64})));
    }
}

// ---- An independent reader ------------------------------------------------------------------

std::string programOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    if (path == nullptr)
        return {};
    std::stringstream folders(path);
    for (std::string folder; std::getline(folders, folder, ':');) {
        const fs::path candidate = fs::path(folder) / name;
        if (!folder.empty() && access(candidate.c_str(), X_OK) == 0)
            return candidate.string();
    }
    return {};
}

struct Netpbm {
    std::uint32_t width = 0, height = 0;
    std::vector<Rgb> pixels;
    std::string fault;
};

// Binary PPM ("P6") with 8 or 16 bits a sample; 16-bit samples must be 8-bit ones scaled.
Netpbm decodePpm(const std::string& bytes) {
    Netpbm image;
    std::size_t at = 0;
    const auto nextNumber = [&]() -> std::uint32_t {
        while (at < bytes.size()) {
            if (bytes[at] == '#') {
                while (at < bytes.size() && bytes[at] != '\n') ++at;
            } else if (std::isspace(static_cast<unsigned char>(bytes[at]))) {
                ++at;
            } else {
                break;
            }
        }
        std::uint32_t value = 0;
        while (at < bytes.size() && bytes[at] >= '0' && bytes[at] <= '9') {
            value = value * 10 + static_cast<std::uint32_t>(bytes[at++] - '0');
        }
        return value;
    };
    if (!bytes.starts_with("P6")) {
        image.fault = "not a binary PPM";
        return image;
    }
    at = 2;
    image.width = nextNumber();
    image.height = nextNumber();
    const std::uint32_t maxValue = nextNumber();
    ++at;  // the one whitespace byte before the samples
    const std::size_t sampleBytes = maxValue == 255 ? 1 : maxValue == 65535 ? 2 : 0;
    if (sampleBytes == 0) {
        image.fault = "maximum sample value " + std::to_string(maxValue);
        return image;
    }
    const std::size_t count = std::size_t{image.width} * image.height;
    if (bytes.size() - at != count * 3 * sampleBytes) {
        image.fault = "sample data of the wrong size";
        return image;
    }
    const auto sample = [&]() -> std::uint8_t {
        std::uint32_t value = static_cast<std::uint8_t>(bytes[at++]);
        if (sampleBytes == 2) {
            value = value << 8 | static_cast<std::uint8_t>(bytes[at++]);
            if (value % 257 != 0)
                image.fault = "a 16-bit sample that no 8-bit one gives";
            value /= 257;
        }
        return static_cast<std::uint8_t>(value);
    };
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t red = sample();
        const std::uint8_t green = sample();
        const std::uint8_t blue = sample();
        image.pixels.push_back({red, green, blue});
    }
    return image;
}

TEST(IndependentReader, GraphicsMagickSeesOurPixels) {
    const std::string gm = programOnPath("gm");
    if (gm.empty())
        GTEST_SKIP() << "GraphicsMagick's gm is not on PATH; install graphicsmagick to compare";
    TempDir dir;
    writeFile(dir.file("grouped.nff"), kGroupedScene);
    ASSERT_EQ(runIn(dir.path().string(), {"grouped.nff"}).status, 0);
    const DecodedImage ours = decodeImage(readFile(dir.file("grouped.IMG")));
    ASSERT_EQ(ours.fault, "");
    // A picture of a few colours would prove little: the scene shades, lights and mirrors.
    std::set<std::uint32_t> colours;
    for (const Rgb& p : ours.pixels)
        colours.insert(std::uint32_t{p.red} << 16 | p.green << 8 | p.blue);
    ASSERT_GT(colours.size(), 20u);
    const ProcessResult converted =
        runProcess({gm, "convert", "pix:grouped.IMG", "grouped.ppm"}, dir.path().string());
    ASSERT_EQ(converted.status, 0) << converted.err;
    const Netpbm theirs = decodePpm(readFile(dir.file("grouped.ppm")));
    ASSERT_EQ(theirs.fault, "");
    EXPECT_EQ(theirs.width, ours.width);
    EXPECT_EQ(theirs.height, ours.height);
    EXPECT_EQ(theirs.pixels, ours.pixels);
}

}  // namespace
}  // namespace morvante::testing
