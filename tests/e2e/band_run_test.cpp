// Band runs of the binary (-rFIRST:COUNT): the ordinary console, the band file's every byte,
// and the refusals of a band that is malformed or goes past the last row.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "io/byte_digest.h"
#include "output/band_file.h"
#include "output/image_writer.h"
#include "run/pixel_switches.h"
#include "support/e2e_helpers.h"

namespace morvante::testing {
namespace {

namespace fs = std::filesystem;

// A ball in front of a tilted square, lit from the side: rows of many runs.
const std::string kScene =
    "b 0.1 0.2 0.3\n"
    "v\n"
    "from 0 -8 2\n"
    "at 0 0 0.5\n"
    "up 0 0 1\n"
    "angle 45\n"
    "hither 1\n"
    "resolution 23 15\n"
    "l -5 -10 10\n"
    "f 0.9 0.3 0.2 0.7 0.3 20 0 1\n"
    "s 0 0 1 1.2\n"
    "f 0.3 0.8 0.4 0.8 0 0 0 1\n"
    "p 4\n"
    "-3 -3 0\n"
    "3 -3 0\n"
    "3 3 -1\n"
    "-3 3 -1\n";

// The digest is taken over the whole string in a single add(), so expected checksums come from the
// same ByteDigest the project has and not from a table of constants.
std::uint64_t digestOf(const std::string& bytes) {
    ByteDigest digest;
    digest.add(bytes);
    return digest.value();
}

// The length is passed to the string explicitly because the header is binary: a band starting at
// row 0 has zero bytes in it, and a string built from the pointer alone would end at the first of
// them.
std::string bandHeaderBytes(const BandHeader& header) {
    std::uint8_t bytes[kBandHeaderBytes];
    encodeBandHeader(header, bytes);
    return std::string(reinterpret_cast<const char*>(bytes), kBandHeaderBytes);
}

// The records of each row of a whole image, in order.
std::vector<std::string> rowRecords(const std::string& image) {
    const DecodedImage decoded = decodeImage(image);
    // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function returning
    // a vector cannot do.
    EXPECT_EQ(decoded.fault, "");
    std::vector<std::string> rows;
    std::size_t at = kImageHeaderBytes;
    // A record is 4 bytes and its first byte is the number of pixels it fills, so a row ends where
    // those counts add up to the width. At width 23, records of 10 and 13 pixels make a row of 8
    // bytes. This relies on no run crossing from one row into the next.
    for (std::uint32_t row = 0; row < decoded.height; ++row) {
        const std::size_t start = at;
        for (std::uint32_t filled = 0; filled < decoded.width; at += 4)
            filled += static_cast<std::uint8_t>(image[at]);
        rows.push_back(image.substr(start, at - start));
    }
    return rows;
}

// Renders the whole picture once per test, then builds the band files the tests expect by cutting
// rows out of it. A band is thereby held to the bytes of the ordinary run, not to stored ones.
class BandRun : public ::testing::Test {
   protected:
    void SetUp() override {
        writeFile(dir_.file("scene.nff"), kScene);
        const ProcessResult whole = runIn(dir_.path(), {"scene.nff"});
        ASSERT_EQ(whole.status, 0) << whole.out;
        wholeConsole_ = maskDurations(whole.out);
        wholeImage_ = readFile(dir_.file("scene.IMG"));
        // Removed so that a later scene.IMG can come only from the band run under test, and so
        // that the directory listings start without it.
        fs::remove(dir_.file("scene.IMG"));
        rows_ = rowRecords(wholeImage_);
        // expectedBand() indexes rows_ unchecked; a fatal failure here keeps the test body from
        // running on too few rows.
        ASSERT_EQ(rows_.size(), 15u);
    }
    // The band file as it must be: the header, then the records of rows `first` to `first + count
    // - 1` unchanged. The band must lie within the 15 rows. The mode goes into the checksum alone;
    // the rows are those of the run without switches.
    std::string expectedBand(std::uint32_t first, std::uint32_t count,
                             BoundingMode mode = BoundingMode::both) const {
        // 23 and 15 repeat the "resolution" line of kScene and must change with it.
        const BandHeader header{23,
                                15,
                                static_cast<std::uint16_t>(first),
                                static_cast<std::uint16_t>(count),
                                digestOf(kScene),
                                pixelSwitchesChecksum(mode, Options{})};
        std::string bytes = bandHeaderBytes(header);
        for (std::uint32_t row = first; row < first + count; ++row) bytes += rows_[row];
        return bytes;
    }

    TempDir dir_;
    std::string wholeConsole_;
    std::string wholeImage_;
    std::vector<std::string> rows_;
};

// File names carry the first and the last row, not the count: "-r3:5" covers rows 3 to 7 and gives
// r00003-00007.
TEST_F(BandRun, TheConsoleIsTheOrdinaryOneAndTheFileTheHeaderAndTheRowsRuns) {
    struct Case {
        const char* word;
        std::uint32_t first;
        std::uint32_t count;
        const char* file;
    };
    const Case cases[] = {
        {"-r0:15", 0, 15, "scene.r00000-00014.IMG"},  // all rows
        {"-r0:1", 0, 1, "scene.r00000-00000.IMG"},
        {"-r14:1", 14, 1, "scene.r00014-00014.IMG"},  // the last row alone
        {"-r3:5", 3, 5, "scene.r00003-00007.IMG"},
        {"-r7:8", 7, 8, "scene.r00007-00014.IMG"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        const ProcessResult band = runIn(dir_.path(), {"scene.nff", c.word});
        EXPECT_EQ(band.status, 0);
        EXPECT_EQ(maskDurations(band.out), wholeConsole_);
        EXPECT_EQ(readFile(dir_.file(c.file)), expectedBand(c.first, c.count));
        EXPECT_FALSE(fs::exists(dir_.file("scene.IMG"))) << "a band run wrote the image";
        fs::remove(dir_.file(c.file));
    }
}

// The row numbers go in before the extension, and the directory and the lower-case "img" stay as
// given. A PNG name is refused before anything is printed.
TEST_F(BandRun, WithMinusOTheBandGoesWhereThatImageWould) {
    fs::create_directory(dir_.file("out"));
    const ProcessResult band = runIn(dir_.path(), {"scene.nff", "-o", "out/poster.img", "-r3:5"});
    EXPECT_EQ(band.status, 0);
    EXPECT_EQ(maskDurations(band.out), wholeConsole_);
    EXPECT_EQ(readFile(dir_.file("out/poster.r00003-00007.img")), expectedBand(3, 5));
    const ProcessResult png = runMorvanteBinary({"scene.nff", "-o", "p.png", "-r3:5"}, dir_.path());
    EXPECT_EQ(png.status, kExitUsage);
    EXPECT_EQ(png.out, "");
    EXPECT_NE(png.err.find("a PNG is none"), std::string::npos) << png.err;
}

// "Threaded" in the name: the ThreadSanitizer preset runs the tests so named.
TEST_F(BandRun, ThreadedBandsAreTheOneThreadBand) {
    // The 9 rows are shared out among 1, 3 and 16 threads; the last is more threads than rows.
    const std::string expected = expectedBand(2, 9);
    for (const char* word : {"-j1", "-j3", "-j16"}) {
        SCOPED_TRACE(word);
        const ProcessResult band = runIn(dir_.path(), {"scene.nff", word, "-r2:9"});
        EXPECT_EQ(band.status, 0);
        EXPECT_EQ(readFile(dir_.file("scene.r00002-00010.IMG")), expected);
    }
}

TEST_F(BandRun, TheChainWalkChangesOnlyTheSwitchesChecksum) {
    const ProcessResult band = runIn(dir_.path(), {"scene.nff", "--chain-walk", "-r2:9"});
    EXPECT_EQ(band.status, 0);
    std::string expected = expectedBand(2, 9);
    Options chain;
    chain.chainWalk = true;
    // The other fields are zero because this header is encoded just for bytes 24 to 31, where the
    // switches checksum lies; they are then put over the same bytes of the ordinary band.
    const std::string checksum =
        bandHeaderBytes({0, 0, 0, 0, 0, pixelSwitchesChecksum(BoundingMode::both, chain)});
    expected.replace(24, 8, checksum.substr(24, 8));
    EXPECT_EQ(readFile(dir_.file("scene.r00002-00010.IMG")), expected);
}

TEST_F(BandRun, ABoundingSwitchChangesOnlyTheSwitchesChecksum) {
    for (const auto& [word, mode] :
         {std::pair{"-bn", BoundingMode::none}, std::pair{"-bs", BoundingMode::spheres},
          std::pair{"-bb", BoundingMode::boxes}}) {
        SCOPED_TRACE(word);
        const ProcessResult band = runIn(dir_.path(), {"scene.nff", "-r4:4", word});
        EXPECT_EQ(band.status, 0);
        const std::string bytes = readFile(dir_.file("scene.r00004-00007.IMG"));
        EXPECT_EQ(bytes, expectedBand(4, 4, mode));
        // The comparison above takes its checksum from the same function as the header, so it
        // would hold even if the mode were left out of it. This line shows that the mode counts.
        EXPECT_NE(bytes.substr(24, 8), expectedBand(4, 4).substr(24, 8));
    }
}

// The height is known once the scene is parsed, hence the parsing text on the console. "-r14:2"
// starts on the last row and needs a row 15; "-r15:1" starts just past the end; "-r0:16" is one
// row too long.
TEST_F(BandRun, PastTheLastRowIsRefusedOnceTheSceneIsRead) {
    const std::vector<std::string> before = fileNamesIn(dir_.path());
    for (const char* word : {"-r14:2", "-r15:1", "-r0:16", "-r100:5"}) {
        SCOPED_TRACE(word);
        const ProcessResult refused = runMorvanteBinary({"scene.nff", word}, dir_.path());
        EXPECT_EQ(refused.status, kExitUsage);
        EXPECT_EQ(refused.out, parsingShown() + "\r\n");
        EXPECT_EQ(refused.err, "morvante: " + std::string(word) +
                                   ": goes past the last row: the picture has 15 rows, 0 to 14\n");
        EXPECT_EQ(fileNamesIn(dir_.path()), before) << "a refused band left a file";
    }
}

TEST_F(BandRun, MalformedBandsAreRefusedBeforeAnything) {
    const std::vector<std::string> before = fileNamesIn(dir_.path());
    // No rows, no colon, nothing at all, a letter, a sum out of range and a minus sign. In
    // "-r1:65535" both numbers fit 16 bits, but first plus count is 65536. These need no scene to
    // be judged, so standard output stays empty.
    for (const char* word : {"-r0:0", "-r5", "-r", "-rx:1", "-r1:65535", "-r-1:3"}) {
        SCOPED_TRACE(word);
        const ProcessResult refused = runMorvanteBinary({"scene.nff", word}, dir_.path());
        EXPECT_EQ(refused.status, kExitUsage);
        EXPECT_EQ(refused.out, "");
        EXPECT_EQ(refused.err.rfind("morvante: -r takes ", 0), 0u) << refused.err;
        EXPECT_NE(refused.err.find(word), std::string::npos) << refused.err;
        EXPECT_EQ(fileNamesIn(dir_.path()), before);
    }
}

// The reader stops at the first control byte; the checksum is of every byte of the file.
TEST_F(BandRun, TheSceneChecksumCoversTheWholeFile) {
    // The first two tails differ only after the control byte, in bytes the reader never reaches;
    // the third is far longer than the scene itself.
    for (const std::string& tail : {std::string("\x01 one"), std::string("\x01 two"),
                                    std::string("\x1A") + std::string(70000, 'z')}) {
        const std::string text = kScene + tail;
        writeFile(dir_.file("tail.nff"), text);
        // A control byte other than 0x1A ends the input with a warning on standard error.
        const ProcessResult whole = runMorvanteBinary({"tail.nff"}, dir_.path());
        ASSERT_EQ(whole.status, 0);
        EXPECT_EQ(readFile(dir_.file("tail.IMG")), wholeImage_) << "the tail changed the picture";
        const ProcessResult band = runMorvanteBinary({"tail.nff", "-r0:2"}, dir_.path());
        ASSERT_EQ(band.status, 0);
        // The band run must give the same warning about the cut input as the whole run, or the
        // same silence.
        EXPECT_EQ(band.err, whole.err);
        const std::string bytes = readFile(dir_.file("tail.r00000-00001.IMG"));
        BandHeader header;
        // The span below has a fixed length and does not check it against the string, so a shorter
        // file must stop the test here.
        ASSERT_GE(bytes.size(), kBandHeaderBytes);
        ASSERT_TRUE(decodeBandHeader(
            std::span<const std::uint8_t, kBandHeaderBytes>(
                reinterpret_cast<const std::uint8_t*>(bytes.data()), kBandHeaderBytes),
            header));
        EXPECT_EQ(header.sceneChecksum, digestOf(text));
        // Guards against a checksum taken over just the part that was read, which would equal that
        // of kScene.
        EXPECT_NE(header.sceneChecksum, digestOf(kScene));
    }
}

TEST_F(BandRun, TheSystemsFailuresEndABandRunAsTheyEndAnyRun) {
    writeFile(dir_.file("broken.nff"), "v\nfrom 0 0 0\nbogus\n");
    const ProcessResult syntax = runMorvanteBinary({"broken.nff", "-r0:1"}, dir_.path());
    EXPECT_EQ(syntax.status, 1);
    EXPECT_EQ(syntax.out, parsingShown() + "error in line 3\r\n");
    const ProcessResult missing = runMorvanteBinary({"absent.nff", "-r0:1"}, dir_.path());
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.out, bannerText() + "File not found\r\n");
    // Row numbers are padded to five digits, so the name of a band starting at row 0 contains
    // ".r0"; finding it nowhere shows that neither failed run left a band file.
    for (const std::string& name : fileNamesIn(dir_.path()))
        EXPECT_EQ(name.find(".r0"), std::string::npos) << name;
}

}  // namespace
}  // namespace morvante::testing
