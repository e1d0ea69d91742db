// Runs of the binary with -c (cones drawn) and -aN (N × N samples per pixel): image bytes,
// console text, refused values, and the same picture in every bounding mode.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "output/band_file.h"
#include "output/image_writer.h"
#include "run/pixel_switches.h"
#include "support/e2e_helpers.h"
#include "support/shared_scenes.h"

namespace morvante::testing {
namespace {

namespace fs = std::filesystem;

// A long cylinder along x through the middle of a 2 × 2 view, lit by nothing, on blue. The top
// row's samples (at the image plane's top edge, 20° up) pass 1.71 from the axis and miss it;
// the bottom row's look straight ahead and hit it. The material shows its ambient colour
// alone: 0.1 × (1, 0.5, 0), quantised (26, 13, 0).
const std::string kCylinderScene =
    "b 0 0 1\n" + viewBlock(2, 2) + "f 1 0.5 0 0 0 0 0 1\nc -100 0 0 1 100 0 0 1\n";

constexpr Rgb kBlue{0, 0, 255};
constexpr Rgb kAmbient{26, 13, 0};
// Two of a top pixel's four samples (those at a quarter of the plane's height, 10° up) meet
// the cylinder: (0.1 + 0.1) / 4 × 255 = 12.75, (0.05 + 0.05) / 4 × 255 = 6.375,
// (1 + 1) / 4 × 255 = 127.5 (ties to even).
constexpr Rgb kHalfAndHalf{13, 6, 128};

struct ImageCase {
    const char* name;
    std::vector<std::string> switches;
    Rgb top;
    Rgb bottom;
};

const ImageCase kImageCases[] = {
    {"PassedOverByDefault", {}, kBlue, kBlue},
    {"PassedOverWithSamples", {"-a2"}, kBlue, kBlue},
    {"Drawn", {"-c"}, kBlue, kAmbient},
    {"DrawnWithOneSample", {"-a1", "-c"}, kBlue, kAmbient},
    {"DrawnWithFourSamples", {"-c", "-a2"}, kHalfAndHalf, kAmbient},
    {"DrawnWithoutBoundingVolumes", {"-c", "-bn"}, kBlue, kAmbient},
};

class CylinderPicture : public ::testing::TestWithParam<ImageCase> {};

TEST_P(CylinderPicture, FileBytesAndTranscript) {
    const ImageCase& c = GetParam();
    TempDir dir;
    writeFile(dir.file("rod.nff"), kCylinderScene);
    std::vector<std::string> args{"rod.nff"};
    args.insert(args.end(), c.switches.begin(), c.switches.end());
    const ProcessResult result = runIn(dir.path().string(), args);
    EXPECT_EQ(result.status, 0);
    // Our switches print nothing of their own: the system's transcript, one group without a
    // volume (a cone alone costs too little for one).
    const bool unbounded = c.switches.size() == 2 && c.switches[1] == "-bn";
    const BoundingLines lines = unbounded ? BoundingLines{false, false, 0, 0} : BoundingLines{};
    EXPECT_EQ(maskDurations(result.out), successTranscript(lines));
    EXPECT_EQ(hexBytes(readFile(dir.file("rod.IMG"))),
              hexBytes(imageHeader(2, 2) + runRecord(2, c.top) + runRecord(2, c.bottom)));
}

INSTANTIATE_TEST_SUITE_P(Cases, CylinderPicture, ::testing::ValuesIn(kImageCases),
                         [](const auto& row) { return std::string(row.param.name); });

// A refused value ends the program before the banner, with status 64 and the reason on
// standard error, and no image.
TEST(SamplesSwitch, RefusedValues) {
    for (const char* word : {"-a0", "-a17", "-a", "-ax", "-a-1", "-a2.5"}) {
        SCOPED_TRACE(word);
        TempDir dir;
        writeFile(dir.file("rod.nff"), kCylinderScene);
        const ProcessResult result = runMorvanteBinary({"rod.nff", word}, dir.path().string());
        EXPECT_EQ(result.status, 64);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, std::string("morvante: -a takes a whole number of samples per side "
                                          "from 1 to 16, as in -a4 (got \"") +
                                  word + "\")\n");
        EXPECT_FALSE(fs::exists(dir.file("rod.IMG")));
    }
}

// A scene whose cone lines break the format only once they are read: refused with -c, drawn
// without the cone by default.
TEST(ConesSwitch, ConeWithMissingNumbersIsAnErrorOnlyWhenDrawn) {
    TempDir dir;
    writeFile(dir.file("short.nff"), kCylinderScene + "c 0 0 0 1 0 0\n");
    const ProcessResult drawn = runMorvanteBinary({"short.nff", "-c"}, dir.path().string());
    EXPECT_EQ(drawn.status, 1);
    EXPECT_EQ(drawn.out, parsingShown() + "error in line 11\r\n");
    EXPECT_EQ(drawn.err,
              "morvante: short.nff: line 11: \"c 0 0 0 1 0 0\": expected eight numbers after "
              "\"c\": base x y z and radius, apex x y z and radius\n");
    const ProcessResult passed = runIn(dir.path().string(), {"short.nff"});
    EXPECT_EQ(passed.status, 0);
}

// Cones of every kind seen from inside and out, through glass and in a mirror: every bounding
// mode gives one picture, with one sample per pixel and with nine.
const std::string kConeScene =
    "b 0.3 0.4 0.6\n"
    "v\nfrom 0 -9 3\nat 0 0 0.8\nup 0 0 1\nangle 40\nhither 0.01\nresolution 40 40\n"
    "l 6 -6 9\nl -6 -4 5 0.5 0.5 0.6\n"
    "f 0.8 0.8 0.7 0.8 0.1 10 0 1\n"
    "p 4\n-6 -6 0\n6 -6 0\n6 6 0\n-6 6 0\n"
    "f 0.9 0.3 0.2 0.7 0.3 30 0 1\n"
    "c -2 0 0 0.6 -2 0 2 0.6\n"         // an upright cylinder
    "c\n2 0 0 1\n2 0 2.5 0\n"           // a pointed cone, three-line form
    "c 0 2 0.5 0.3 0 -1 0.5 0.3\n"      // lying along y, open ends toward the eye
    "f 0.9 0.9 1 0.1 0.1 50 0.8 1.5\n"  // glass
    "c 0 -2 0.2 0.7 0 -2 1.4 0.4\n"
    "c 0 -2 1.4 0.4 1 -3 2.4 0.1\n"
    "f 0.2 0.2 0.2 0.2 0.8 80 0 1\n"  // a mirror cone, negative radii
    "c -3.5 2 0 -1.2 -3.5 2 1.5 -0.2\n"
    "s -2 0 2 0.6\n";

TEST(ConesSwitch, SamePictureInEveryBoundingMode) {
    for (const char* samples : {"-a1", "-a3"}) {
        SCOPED_TRACE(samples);
        TempDir dir;
        writeFile(dir.file("cones.nff"), kConeScene);
        std::string unbounded;
        for (const char* mode : {"-bn", "-bs", "-bb", ""}) {
            SCOPED_TRACE(mode);
            std::vector<std::string> args{"cones.nff", "-c", samples};
            if (*mode != '\0')
                args.emplace_back(mode);
            const ProcessResult result = runIn(dir.path().string(), args);
            ASSERT_EQ(result.status, 0) << result.out;
            const std::string image = readFile(dir.file("cones.IMG"));
            const DecodedImage decoded = decodeImage(image);
            ASSERT_EQ(decoded.fault, "");
            if (unbounded.empty())
                unbounded = image;
            else
                EXPECT_TRUE(image == unbounded) << "bounding volumes changed the picture";
        }
        // The cones are in the picture: it differs from the one without them.
        const ProcessResult plain = runIn(dir.path().string(), {"cones.nff", samples});
        ASSERT_EQ(plain.status, 0);
        EXPECT_FALSE(readFile(dir.file("cones.IMG")) == unbounded);
    }
}

// Every thread count gives the one-thread bytes and transcript with cones and samples too
// ("Threaded" in the name: the ThreadSanitizer preset runs it).
TEST(ConesSwitch, ThreadedSameBytesForEveryThreadCount) {
    TempDir dir;
    writeFile(dir.file("cones.nff"), kConeScene);
    for (const char* samples : {"-a1", "-a3"}) {
        SCOPED_TRACE(samples);
        const ProcessResult one = runIn(dir.path().string(), {"cones.nff", "-c", samples, "-j1"});
        ASSERT_EQ(one.status, 0);
        const std::string image = readFile(dir.file("cones.IMG"));
        for (const char* threads : {"-j2", "-j3", "-j8", "-j64", ""}) {
            SCOPED_TRACE(*threads == '\0' ? "default threads" : threads);
            std::vector<std::string> args{"cones.nff", "-c", samples};
            if (*threads != '\0')
                args.emplace_back(threads);
            const ProcessResult many = runIn(dir.path().string(), args);
            EXPECT_EQ(many.status, 0);
            EXPECT_EQ(maskDurations(many.out), maskDurations(one.out));
            EXPECT_TRUE(readFile(dir.file("cones.IMG")) == image) << "the image differs";
        }
    }
}

// A band of a picture with cones and samples holds that picture's rows, and its header the
// checksum of those switches, so that only bands rendered alike are joined.
TEST(ConesSwitch, BandsHoldTheWholePicturesRows) {
    TempDir dir;
    writeFile(dir.file("cones.nff"), kConeScene);
    ASSERT_EQ(runIn(dir.path().string(), {"cones.nff", "-c", "-a2"}).status, 0);
    const std::string whole = readFile(dir.file("cones.IMG"));
    ASSERT_EQ(runIn(dir.path().string(), {"cones.nff", "-r10:5", "-a2", "-c"}).status, 0);
    const std::string band = readFile(dir.file("cones.r00010-00014.IMG"));
    ASSERT_GT(band.size(), kBandHeaderBytes);
    // The rows' records: those of rows 10 to 14 of the whole picture.
    std::size_t at = kImageHeaderBytes;
    std::string rows;
    for (std::uint32_t row = 0; row < 15; ++row) {
        const std::size_t start = at;
        for (std::uint32_t filled = 0; filled < 40; at += 4)
            filled += static_cast<std::uint8_t>(whole[at]);
        if (row >= 10)
            rows += whole.substr(start, at - start);
    }
    EXPECT_TRUE(band.substr(kBandHeaderBytes) == rows);
    Options options;
    options.cones = true;
    options.samplesPerSide = 2;
    std::uint8_t header[kBandHeaderBytes];
    encodeBandHeader({0, 0, 0, 0, 0, pixelSwitchesChecksum(BoundingMode::both, options)}, header);
    EXPECT_EQ(band.substr(24, 8), std::string(reinterpret_cast<const char*>(header) + 24, 8));
}

// ---- The shared scenes with cones: accelerated walks against the chain walk ------------------

const fs::path kSceneFolder = MORVANTE_SHARED_SCENES;

struct ConeSceneCase {
    const char* file;
    int side;
};

const ConeSceneCase kSmallConeScenes[] = {
    {"rings-s1", 32},
    {"tree-s5", 32},
    {"jacks-s2", 32},
    {"lattice-s2", 32},
};

// Minutes of chain walks: make test-long runs these.
const ConeSceneCase kLargeConeScenes[] = {
    {"rings-s3", 64},  {"tree-s8", 64},   {"jacks-s3", 64},  {"lattice-s6", 64},
    {"rings-s7", 128}, {"tree-s11", 128}, {"jacks-s4", 128}, {"lattice-s12", 128},
};

void PrintTo(const ConeSceneCase& c, std::ostream* os) {
    *os << c.file;
}

// With -c, in every bounding mode and with 2 × 2 samples too, the accelerated walks give the
// chain walk's bytes.
void expectConeSceneWalksAgree(const ConeSceneCase& c) {
    const fs::path path = kSceneFolder / (std::string(c.file) + ".nff");
    if (!fs::is_regular_file(path))
        GTEST_SKIP() << "no shared scene at " << path;
    TempDir dir;
    const std::string name = std::string(c.file) + ".nff";
    writeFile(dir.file(name), withResolution(readFile(path.string()), c.side, c.side));
    const std::string image = dir.file(std::string(c.file) + ".IMG");
    for (const char* mode : {"-bn", "-bs", "-bb", ""}) {
        for (const char* samples : {"-a1", "-a2"}) {
            if (std::string(samples) == "-a2" && *mode != '\0')
                continue;  // the samples change which rays are traced, not how
            SCOPED_TRACE(std::string(mode) + " " + samples);
            std::vector<std::string> args{name, "-c", samples};
            if (*mode != '\0')
                args.emplace_back(mode);
            ASSERT_EQ(runIn(dir.path().string(), args).status, 0);
            const std::string accelerated = readFile(image);
            args.emplace_back("--chain-walk");
            ASSERT_EQ(runIn(dir.path().string(), args).status, 0);
            EXPECT_TRUE(readFile(image) == accelerated) << "the walks differ";
            EXPECT_EQ(decodeImage(accelerated).fault, "");
        }
    }
}

std::string coneSceneTestName(const ::testing::TestParamInfo<ConeSceneCase>& row) {
    std::string name;
    for (const char ch : std::string(row.param.file))
        if (ch != '-')
            name += ch;
    return name;
}

class SmallConeScene : public ::testing::TestWithParam<ConeSceneCase> {};

TEST_P(SmallConeScene, AcceleratedWalksGiveTheChainWalksBytes) {
    expectConeSceneWalksAgree(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Files, SmallConeScene, ::testing::ValuesIn(kSmallConeScenes),
                         coneSceneTestName);

class LargeConeScene : public ::testing::TestWithParam<ConeSceneCase> {};

TEST_P(LargeConeScene, AcceleratedWalksGiveTheChainWalksBytesLong) {
    if (std::getenv("MORVANTE_LONG_TESTS") == nullptr)
        GTEST_SKIP() << "a long check: make test-long runs it";
    expectConeSceneWalksAgree(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Files, LargeConeScene, ::testing::ValuesIn(kLargeConeScenes),
                         coneSceneTestName);

}  // namespace
}  // namespace morvante::testing
