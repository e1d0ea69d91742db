// Bands of rows: every sample of a band is the whole picture's, and a band's file holds its
// rows' runs exactly as the image does, behind the band header.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "output/band_file.h"
#include "output/image_writer.h"
#include "render/camera.h"
#include "render/pixel_loop.h"
#include "render/render_probes.h"

namespace morvante::testing {
namespace {

// Forward is (-0.3, 0.3, 10) and up is tilted in x, so neither plane axis lines up with a
// coordinate axis and a wrong sample position reaches the direction's low bits.
void setView(Scene& scene, std::uint32_t columns, std::uint32_t rows) {
    ViewSetup& view = scene.view;
    view.from = {0.3, -0.2, -10};
    view.at = {0, 0.1, 0};
    view.up = {0.1, 1, 0};
    view.angle = 41.0;
    setPictureSize(view, columns, rows);
}

struct Size {
    std::uint32_t columns;
    std::uint32_t rows;
};

// Widths whose step 2 / width is inexact, so each row's start depends on the rows before.
constexpr Size kSizes[] = {{7, 9}, {1, 5}, {13, 4}, {300, 3}, {3, 11}};

// Returns the primary rays' directions in the order they were traced, as logged by the probe, the
// only object in the scene. Scene, log, buffer and context are new on each call, so one range
// can't inherit state from another. The picture's bytes are left in the buffer unflushed, because
// only the directions are read.
std::vector<Vec3> directionsOf(const Size& size, RowRange range) {
    TestScene scene;
    ProbeLog log;
    addProbe(scene, log);
    scene.close();
    setView(scene.scene(), size.columns, size.rows);
    ImageFileCapture file(512);
    TraceContext context;
    // A count of 0 stands for the whole picture, which callers ask for with {}. A real band
    // therefore needs a count of at least 1.
    if (range.count == 0)
        renderImage(scene.scene(), context, file.buffer());
    else
        traceRows(scene.scene(), context, file.buffer(), range);
    std::vector<Vec3> directions;
    for (const ProbeCall& call : log.calls) directions.push_back(call.direction);
    return directions;
}

// A row's start comes from repeated inexact additions, so a band must arrive at the same rounded
// values as a walk from row 0. Starting from a product such as first * step could differ in the
// last bit, hence the comparison of bits. The 9-row size alone gives 45 ranges.
TEST(TraceRows, EveryRangeSamplesExactlyAsTheWholePicture) {
    for (const Size& size : kSizes) {
        const std::vector<Vec3> whole = directionsOf(size, {});
        ASSERT_EQ(whole.size(), std::size_t{size.columns} * size.rows);
        for (std::uint32_t first = 0; first < size.rows; ++first) {
            for (std::uint32_t count = 1; first + count <= size.rows; ++count) {
                SCOPED_TRACE(::testing::Message() << size.columns << " x " << size.rows << ", rows "
                                                  << first << " + " << count);
                const std::vector<Vec3> band = directionsOf(size, {first, count});
                ASSERT_EQ(band.size(), std::size_t{size.columns} * count);
                // The whole picture's log is in scan order, so a band's first sample lies first *
                // columns entries in: with 7 columns and first = 2, band[0] is compared with
                // whole[14].
                for (std::size_t i = 0; i < band.size(); ++i)
                    expectSameBits(band[i], whole[std::size_t{first} * size.columns + i]);
            }
        }
    }
}

// Spheres in front of a light, so rows differ and runs break within them.
class ShadedRows : public ::testing::Test {
   protected:
    // Spheres take the material added before them: the first two share the matt one, the third has
    // the specular one.
    void SetUp() override {
        scene_.addMaterial({.diffuse = {0.8, 0.3, 0.2}, .ambient = {0.1, 0.0, 0.05}});
        scene_.addSphere({0, 0, 0}, 2.0);
        scene_.addSphere({1.5, 1.5, -1}, 0.7);
        scene_.addMaterial({.diffuse = {0.2, 0.6, 0.9}, .specular = 0.5, .shine = 20});
        scene_.addSphere({-2, -1, -1}, 1.0);
        scene_.addLight({5, 5, -10});
        scene_.close();
        scene_.scene().background = {0.1, 0.2, 0.3};
    }
    // Gives the bytes written for a picture or band. Only the whole picture starts with the image
    // header; a band from traceRows is bare records, so bands can be joined directly. The scene is
    // shared between calls, so the view is set again for each size.
    std::vector<std::uint8_t> render(const Size& size, RowRange range) {
        setView(scene_.scene(), size.columns, size.rows);
        ImageFileCapture file(512);
        TraceContext context;
        const std::uint32_t pending =
            range.count == 0 ? renderImage(scene_.scene(), context, file.buffer())
                             : traceRows(scene_.scene(), context, file.buffer(), range);
        // Records that haven't filled the 512-byte buffer are still pending when tracing ends;
        // without this flush the end of the picture would be lost from bytes().
        file.buffer().flushRest(pending);
        return file.bytes();
    }
    TestScene scene_;
};

TEST_F(ShadedRows, BandsAreTheImagesRecordsRowAfterRow) {
    for (const Size& size : {Size{37, 23}, Size{300, 7}, Size{1, 9}}) {
        SCOPED_TRACE(::testing::Message() << size.columns << " x " << size.rows);
        const std::vector<std::uint8_t> whole = render(size, {});
        std::vector<std::vector<std::uint8_t>> rows;
        // The header is borrowed from the whole picture, so the comparison below is about the
        // records alone.
        std::vector<std::uint8_t> joined(whole.begin(), whole.begin() + kImageHeaderBytes);
        for (std::uint32_t row = 0; row < size.rows; ++row) {
            rows.push_back(render(size, {row, 1}));
            joined.insert(joined.end(), rows.back().begin(), rows.back().end());
        }
        ASSERT_EQ(joined, whole) << "single rows joined differ from the whole picture";
        // A row of one colour, up to 255 wide, is a single 4-byte record. For 37 x 23 such rows
        // would take 92 bytes after the header, so anything more means some row holds two or more
        // records. A row one pixel wide can't break, so that size is left out.
        if (size.columns > 1) {
            ASSERT_GT(whole.size(), kImageHeaderBytes + 4u * size.rows) << "no row breaks a run";
        }
        // Longer bands are the same records as their rows'.
        for (const RowRange range : {RowRange{0, size.rows}, RowRange{size.rows - 1, 1},
                                     RowRange{size.rows / 3, size.rows / 2}}) {
            // Built from the single-row renders already matched to the whole picture. For 23 rows
            // the third range is {7, 11}, rows 7 to 17; a third plus a half never runs past the
            // last row.
            std::vector<std::uint8_t> expected;
            for (std::uint32_t row = range.first; row < range.first + range.count; ++row)
                expected.insert(expected.end(), rows[row].begin(), rows[row].end());
            EXPECT_EQ(render(size, range), expected) << "rows from " << range.first;
        }
    }
}

// Progress is relative to the band: rows 4 to 6 of a 9-row picture report 1, 2, 3 out of 3, not 5,
// 6, 7 out of 9.
TEST_F(ShadedRows, TheObserverCountsTheBandsRows) {
    setView(scene_.scene(), 5, 9);
    ImageFileCapture file(512);
    TraceContext context;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> seen;
    // The lambda captures nothing and gets the vector through the observer's second member as an
    // untyped pointer, so the cast must name exactly the type of seen.
    const RowObserver observer{[](void* list, std::uint32_t done, std::uint32_t rows) {
                                   static_cast<decltype(seen)*>(list)->push_back({done, rows});
                               },
                               &seen};
    traceRows(scene_.scene(), context, file.buffer(), {4, 3}, observer);
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> expected = {{1, 3}, {2, 3}, {3, 3}};
    EXPECT_EQ(seen, expected);
}

// Eight magic bytes, four 16-bit fields and two 64-bit ones make 32 bytes. The field bytes are all
// different, so a swapped field or byte order shows up.
TEST(BandHeader, BytesAreBigEndianAfterTheMagicWord) {
    const BandHeader header{
        0x0102, 0x0304, 0x0506, 0x0708, 0x1112131415161718u, 0x2122232425262728u};
    std::uint8_t bytes[kBandHeaderBytes];
    encodeBandHeader(header, bytes);
    const std::vector<std::uint8_t> expected = {'M',  'R',  'V',  'B',  'A',  'N',  'D',  '1',
                                                0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,
                                                0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18,
                                                0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28};
    EXPECT_EQ(std::vector<std::uint8_t>(bytes, bytes + kBandHeaderBytes), expected);

    BandHeader read;
    ASSERT_TRUE(decodeBandHeader(bytes, read));
    EXPECT_EQ(read, header);
}

TEST(BandHeader, AnythingWithoutTheMagicWordIsNoBand) {
    const BandHeader header{64, 64, 0, 64, 1, 2};
    for (std::size_t at = 0; at < sizeof kBandMagic; ++at) {
        std::uint8_t bytes[kBandHeaderBytes];
        // Encoded afresh on each pass, so exactly one byte is wrong at a time. Flipping 0x20 turns
        // 'M' into 'm', which means a match that ignores case would fail here.
        encodeBandHeader(header, bytes);
        bytes[at] ^= 0x20;
        BandHeader read{1, 1, 1, 1, 1, 1};
        EXPECT_FALSE(decodeBandHeader(bytes, read)) << "byte " << at;
        EXPECT_EQ(read, (BandHeader{1, 1, 1, 1, 1, 1})) << "a refused header changed the fields";
    }
}

// The header only becomes pending in the buffer, and runs follow it there. Header and one run come
// to 36 bytes, well under 512, so nothing reaches the file before flushRest.
TEST(BandHeader, WrittenAtTheBuffersStartBeforeTheRuns) {
    const BandHeader header{3, 2, 1, 1, 0xABCDEFu, 0x42u};
    ImageFileCapture file(512);
    writeBandHeader(file.buffer(), header);
    EXPECT_EQ(file.buffer().pending(), kBandHeaderBytes);
    emitRun(file.buffer(), 3, 0xFF, 0x80, 0x00);
    file.buffer().flushRest(file.buffer().pending());
    std::uint8_t expected[kBandHeaderBytes];
    encodeBandHeader(header, expected);
    std::vector<std::uint8_t> bytes(expected, expected + kBandHeaderBytes);
    // emitRun takes red, green, blue, but the record stores the count, then blue, green, red.
    bytes.insert(bytes.end(), {0x03, 0x00, 0x80, 0xFF});
    EXPECT_EQ(file.bytes(), bytes);
}

}  // namespace
}  // namespace morvante::testing
