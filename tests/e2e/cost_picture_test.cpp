// --cost PATH: a PNG of each pixel's work (object and volume tests of all its rays) beside the
// ordinary image, its scale in the PNG's text and on standard error; the image, the console
// and the status are those of the run without it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/e2e_helpers.h"
#include "support/png_reading.h"

namespace morvante::testing {
namespace {

namespace fs = std::filesystem;

// Three spheres on the plain chain walk, one in view, lit by one light behind the eye: a sky
// ray tests the three objects, a ray that meets the sphere (on its lit side, as every point the
// eye sees is) three more on its way to the light. No mirror, no glass: no ray of either kind
// spawns another.
const std::string kScene = "b 0 0 0\n" + viewBlock(8, 8) +
                           "l 0 0 -6\nf 1 1 1 1 0 0 0 1\ns 0 0 0 1\ns 100 0 0 1\ns 200 0 0 1\n";

using Pixel = std::array<std::uint8_t, 3>;
const Pixel kWhite{255, 255, 255};
const Pixel kOrange{255, 128, 0};  // half the most on the ramp black, red, yellow, white

std::string scaleLine(const std::string& path, int most) {
    return "morvante: " + path + ": object and volume tests per pixel, all its rays: black 0, " +
           "red " + std::to_string((most + 1) / 3) + ", yellow " +
           std::to_string((2 * most + 1) / 3) + ", white " + std::to_string(most) + "\n";
}

TEST(ThreadedCostPicture, EachPixelsTestsOnTheScaleAndTheRunAsWithoutIt) {
    TempDir dir;
    writeFile(dir.file("scene.nff"), kScene);
    const ProcessResult plain = runIn(dir.path(), {"scene.nff", "-bn", "--chain-walk"});
    const std::string image = readFile(dir.file("scene.IMG"));
    struct Case {
        std::vector<std::string> words;
        int sky;  // the tests of a sky pixel; a sphere's are twice as many
    };
    const Case cases[] = {{{"-j1"}, 3}, {{"-j5"}, 3}, {{"-a2", "-j3"}, 12}};
    const DecodedImage decoded = decodeImage(image);
    ASSERT_EQ(decoded.fault, "");
    std::string firstPng;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words[0]);
        std::vector<std::string> args{"scene.nff", "-bn", "--chain-walk", "--cost", "cost.png"};
        args.insert(args.end(), c.words.begin(), c.words.end());
        const ProcessResult result = runMorvanteBinary(args, dir.path().string());
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(maskDurations(result.out), maskDurations(plain.out));
        EXPECT_EQ(result.err, scaleLine("cost.png", 2 * c.sky));
        if (c.words[0] != "-a2") {
            EXPECT_TRUE(readFile(dir.file("scene.IMG")) == image) << "the image changed";
        }
        const std::string bytes = readFile(dir.file("cost.png"));
        const DecodedPng png = decodePng(bytes);
        ASSERT_EQ(png.fault, "");
        EXPECT_EQ(png.width, 8u);
        EXPECT_EQ(png.height, 8u);
        const std::string scale = scaleLine("cost.png", 2 * c.sky);
        EXPECT_EQ(png.texts, (std::vector<std::pair<std::string, std::string>>{
                                 {"Description", scale.substr(20, scale.size() - 21)}}));
        // Where the image shows the sphere the cost is the most; elsewhere half of it.
        ASSERT_EQ(png.pixels.size(), decoded.pixels.size());
        for (std::size_t i = 0; i < png.pixels.size() && c.words[0] != "-a2"; ++i) {
            const bool sky = decoded.pixels[i] == Rgb{0, 0, 0};
            EXPECT_EQ(png.pixels[i], sky ? kOrange : kWhite) << "pixel " << i;
        }
        if (firstPng.empty()) {
            firstPng = bytes;
        } else if (c.words[0] == "-j5") {
            EXPECT_TRUE(bytes == firstPng) << "the cost picture depends on the thread count";
        }
    }
    EXPECT_FALSE(fs::exists(dir.file(".cost.png")));
}

// A wall lit from far to the left, through a row of slats out of view: each band of rows lies
// in the shadow of its own slat. The accelerated walks try the object that last blocked a
// probe from a light first, so where a row starts the cost depends on that object, which must
// not be left by whatever row the thread traced before.
std::string slattedWall() {
    std::string scene = "b 0 0 0\n" + viewBlock(48, 48) + "l -20 0 -2\nf 1 1 1 1 0 0 0 1\n" +
                        "p 4\n-3 -3 2\n3 -3 2\n3 3 2\n-3 3 2\n";
    for (int slat = -6; slat < 6; ++slat) {
        const std::string low = std::to_string(slat * 0.25);
        const std::string high = std::to_string(slat * 0.25 + 0.15);
        scene +=
            "p 4\n-10 " + low + " -3\n-10 " + low + " 3\n-10 " + high + " 3\n-10 " + high + " -3\n";
    }
    return scene;
}

TEST(ThreadedCostPicture, TheSameAtEveryThreadCountWithTheAcceleratedWalks) {
    TempDir dir;
    writeFile(dir.file("scene.nff"), slattedWall());
    std::string first;
    for (const char* threads : {"-j1", "-j3", "-j7", "-j3"}) {
        SCOPED_TRACE(threads);
        const ProcessResult result =
            runMorvanteBinary({"scene.nff", "--cost", "cost.png", threads}, dir.path().string());
        ASSERT_EQ(result.status, 0);
        const std::string bytes = readFile(dir.file("cost.png"));
        if (first.empty())
            first = bytes;
        else
            EXPECT_TRUE(bytes == first) << "the cost picture depends on the threads";
    }
}

struct RefusalCase {
    const char* name;
    std::vector<std::string> words;  // after "scene.nff"
    int status;
    std::string out;  // the console: "" before anything, or "parsing" over "Parsing "
    std::string err;
};

void PrintTo(const RefusalCase& c, std::ostream* out) {
    *out << c.name;
}

const RefusalCase kRefusalCases[] = {
    {"NoPath",
     {"--cost"},
     64,
     "",
     "morvante: --cost takes the path of the cost picture, as in --cost cost.png\n"},
    {"StandardOutput",
     {"--cost", "-"},
     64,
     "",
     "morvante: --cost -: standard output carries the console; name a file, as in --cost "
     "cost.png\n"},
    {"WithABand",
     {"--cost", "c.png", "-r0:2"},
     64,
     "",
     "morvante: --cost draws the whole picture's work; it does not go with -r\n"},
    {"TheScene",
     {"--cost", "scene.nff"},
     5,
     "parsing",
     "morvante: scene.nff: names the scene or the picture itself, which the cost picture does "
     "not replace\n"},
    {"TheImage",
     {"--cost", "scene.IMG"},
     5,
     "parsing",
     "morvante: scene.IMG: names the scene or the picture itself, which the cost picture does "
     "not replace\n"},
    {"MissingDirectory",
     {"--cost", "nodir/c.png"},
     3,
     "parsing",
     "morvante: nodir/c.png: No such file or directory\n"},
};

class CostRefused : public ::testing::TestWithParam<RefusalCase> {};

// Refused as the run refuses a path for its picture, and --check refuses it alike.
TEST_P(CostRefused, BeforeTracingAndLeavingNoFile) {
    const RefusalCase& c = GetParam();
    for (const bool check : {false, true}) {
        SCOPED_TRACE(check ? "--check" : "run");
        TempDir dir;
        writeFile(dir.file("scene.nff"), kScene);
        std::vector<std::string> args{"scene.nff"};
        if (check)
            args.push_back("--check");
        args.insert(args.end(), c.words.begin(), c.words.end());
        const ProcessResult result = runMorvanteBinary(args, dir.path().string());
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.err, c.err);
        const std::string expected =
            check || c.out.empty() ? "" : parsingShown() + "\rAccess denied!\r\n\a";
        EXPECT_EQ(result.out, expected);
        EXPECT_EQ(fileNamesIn(dir.path()), std::vector<std::string>{"scene.nff"});
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, CostRefused, ::testing::ValuesIn(kRefusalCases),
                         [](const auto& row) { return std::string(row.param.name); });

// A cost picture that cannot be written whole is "Disk full!" after the image is whole: the
// image stays, and no cost picture nor its temporary file is left.
TEST(CostPicture, AShortWriteLeavesNoCostFile) {
    TempDir dir;
    writeFile(dir.file("scene.nff"), "b 0 0 0\n" + viewBlock(2, 2));
    ChildSetup limited;
    limited.fileSizeLimit = 100;  // the 18 bytes of the image, not the PNG with its text
    const ProcessResult result =
        runMorvanteBinary({"scene.nff", "--cost", "cost.png"}, dir.path().string(), limited);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(maskDurations(result.out), tracingShown({}) + "Disk full!\r\n\a");
    EXPECT_EQ(result.err, "morvante: cost.png: File too large\n");
    EXPECT_EQ(fileNamesIn(dir.path()), (std::vector<std::string>{"scene.IMG", "scene.nff"}));
    EXPECT_EQ(readFile(dir.file("scene.IMG")).size(), 18u);
}

}  // namespace
}  // namespace morvante::testing
