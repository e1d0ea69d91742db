// -sWIDTHxHEIGHT: the picture of that size in place of the "resolution" line's, byte for byte
// the picture of a scene whose line gives that size; bands take it, and morvante-join joins
// them into that picture.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "output/band_file.h"
#include "support/e2e_helpers.h"

namespace morvante::testing {
namespace {

// A lit ball before a tilted square: rows of many runs.
const std::string kView =
    "b 0.1 0.2 0.3\nv\nfrom 0 -8 2\nat 0 0 0.5\nup 0 0 1\nangle 45\nhither 1\n";
const std::string kObjects =
    "l -5 -10 10\nf 0.9 0.3 0.2 0.7 0.3 20 0 1\ns 0 0 1 1.2\n"
    "f 0.3 0.8 0.4 0.8 0 0 0 1\np 4\n-3 -3 0\n3 -3 0\n3 3 -1\n-3 3 -1\n";

std::string sceneOfSize(const std::string& resolution) {
    return kView + "resolution " + resolution + "\n" + kObjects;
}

std::string sizeWord(std::uint32_t width, std::uint32_t height) {
    return "-s" + std::to_string(width) + "x" + std::to_string(height);
}

struct SizeCase {
    const char* name;
    const char* resolution;  // the scene's own line
    std::uint32_t width;
    std::uint32_t height;
};

const SizeCase kSizeCases[] = {
    {"Larger", "12 9", 37, 23},
    {"Smaller", "40 30", 5, 3},
    {"OnePixel", "40 30", 1, 1},
    {"OneRowWide", "8 8", 300, 1},
    // A line the number parser reads as a picture of 64 x 5 and 64.5 in the plane's
    // division: -s sets both.
    {"OverAFractionalLine", "64.5 64", 16, 16},
};

void PrintTo(const SizeCase& c, std::ostream* out) {
    *out << c.name;
}

class PictureSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(PictureSize, TheSameBytesAsAResolutionLineOfThatSize) {
    const SizeCase& c = GetParam();
    TempDir dir;
    writeFile(dir.file("given.nff"),
              sceneOfSize(std::to_string(c.width) + " " + std::to_string(c.height)));
    writeFile(dir.file("sized.nff"), sceneOfSize(c.resolution));
    const ProcessResult given = runIn(dir.path(), {"given.nff", "-j3"});
    // Standard error is the parser's to use for the line it reads in its own way.
    const ProcessResult sized =
        runMorvanteBinary({"sized.nff", sizeWord(c.width, c.height)}, dir.path().string());
    EXPECT_EQ(sized.status, 0);
    EXPECT_EQ(maskDurations(sized.out), maskDurations(given.out));
    EXPECT_EQ(maskDurations(sized.out), successTranscript({true, true, 0, 0}));
    const std::string image = readFile(dir.file("sized.IMG"));
    EXPECT_EQ(hexBytes(image.substr(0, 10)), hexBytes(imageHeader(c.width, c.height)));
    EXPECT_TRUE(image == readFile(dir.file("given.IMG"))) << "the pictures differ";
}

INSTANTIATE_TEST_SUITE_P(Cases, PictureSize, ::testing::ValuesIn(kSizeCases),
                         [](const auto& row) { return std::string(row.param.name); });

std::string bandName(std::uint32_t first, std::uint32_t count) {
    char rows[32];
    std::snprintf(rows, sizeof rows, ".r%05u-%05u.IMG", first, first + count - 1);
    return std::string("scene") + rows;
}

ProcessResult runJoin(const TempDir& dir, std::vector<std::string> args) {
    args.insert(args.begin(), MORVANTE_JOIN_BINARY);
    return runProcess(args, dir.path().string());
}

TEST(PictureSizeBands, TakeTheSizeAndJoinIntoItsPicture) {
    TempDir dir;
    writeFile(dir.file("scene.nff"), sceneOfSize("10 10"));
    const std::string size = sizeWord(31, 17);
    ASSERT_EQ(runIn(dir.path(), {"scene.nff", size}).status, 0);
    const std::string whole = readFile(dir.file("scene.IMG"));
    std::remove(dir.file("scene.IMG").c_str());

    // Rows 10 to 16 lie past the scene's own 10 rows: only the new size has them.
    const std::uint32_t splits[][2] = {{0, 6}, {6, 5}, {11, 6}};
    std::vector<std::string> bands;
    for (const auto& [first, count] : splits) {
        const std::string band = "-r" + std::to_string(first) + ":" + std::to_string(count);
        const ProcessResult result = runIn(dir.path(), {"scene.nff", band, size, "-j2"});
        ASSERT_EQ(result.status, 0) << band;
        bands.push_back(bandName(first, count));
        const std::string bytes = readFile(dir.file(bands.back()));
        ASSERT_GE(bytes.size(), kBandHeaderBytes);
        BandHeader header;
        ASSERT_TRUE(decodeBandHeader(
            std::span<const std::uint8_t, kBandHeaderBytes>(
                reinterpret_cast<const std::uint8_t*>(bytes.data()), kBandHeaderBytes),
            header));
        EXPECT_EQ(header.width, 31u);
        EXPECT_EQ(header.height, 17u);
    }
    const ProcessResult joined = runJoin(dir, bands);
    ASSERT_EQ(joined.status, 0) << joined.err;
    EXPECT_TRUE(readFile(dir.file("scene.IMG")) == whole) << "the joined picture differs";
}

TEST(PictureSizeBands, ABandPastTheNewLastRowIsRefused) {
    TempDir dir;
    writeFile(dir.file("scene.nff"), sceneOfSize("40 40"));
    const ProcessResult result =
        runMorvanteBinary({"scene.nff", "-s8x12", "-r10:3"}, dir.path().string());
    EXPECT_EQ(result.status, 64);
    EXPECT_EQ(result.out, parsingShown() + "\r\n");
    EXPECT_EQ(result.err,
              "morvante: -r10:3: goes past the last row: the picture has 12 rows, 0 to 11\n");
}

// The size is among the switches a band vouches for: bands with and without it never join,
// even where the sizes agree.
TEST(PictureSizeBands, OnlyBandsOfTheSameSizeSwitchJoin) {
    TempDir dir;
    writeFile(dir.file("scene.nff"), sceneOfSize("6 4"));
    ASSERT_EQ(runIn(dir.path(), {"scene.nff", "-r0:2"}).status, 0);
    ASSERT_EQ(runIn(dir.path(), {"scene.nff", "-r2:2", "-s6x4"}).status, 0);
    const ProcessResult joined = runJoin(dir, {bandName(0, 2), bandName(2, 2)});
    EXPECT_NE(joined.status, 0);
    EXPECT_NE(joined.err.find("rendered with other switches"), std::string::npos) << joined.err;
    EXPECT_FALSE(std::filesystem::exists(dir.file("scene.IMG")));
}

TEST(PictureSizeRefused, OutsideOneTo65535BeforeAnythingIsPrinted) {
    TempDir dir;
    writeFile(dir.file("scene.nff"), sceneOfSize("6 4"));
    for (const char* word : {"-s0x4", "-s6x0", "-s65536x4", "-s6x65536", "-s6", "-s6X4"}) {
        SCOPED_TRACE(word);
        const ProcessResult result = runMorvanteBinary({"scene.nff", word}, dir.path().string());
        EXPECT_EQ(result.status, 64);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err,
                  "morvante: -s takes the picture's width and height in pixels, each from 1 to "
                  "65535, as in -s1024x768 (got \"" +
                      std::string(word) + "\")\n");
        EXPECT_FALSE(std::filesystem::exists(dir.file("scene.IMG")));
    }
}

}  // namespace
}  // namespace morvante::testing
