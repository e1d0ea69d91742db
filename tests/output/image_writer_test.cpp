// The image file writer: the header's big-endian words and run records through the file buffer.
#include "output/image_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "render/render_probes.h"

namespace morvante::testing {
namespace {

TEST(WriteImageHeader, FiveBigEndianWordsAtTheBufferStart) {
    struct Case {
        const char* name;
        std::uint16_t width;
        std::uint16_t height;
        std::vector<std::uint8_t> bytes;
    };
    const Case cases[] = {
        {"OneByOne", 1, 1, {0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x18}},
        {"ThreeByTwo", 3, 2, {0x00, 0x03, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x00, 0x18}},
        {"HighBytes", 300, 258, {0x01, 0x2C, 0x01, 0x02, 0x00, 0x00, 0x01, 0x01, 0x00, 0x18}},
        {"Largest", 65535, 65535, {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFE, 0x00, 0x18}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageFileCapture file(512);
        writeImageHeader(file.buffer(), c.width, c.height);
        EXPECT_EQ(file.buffer().pending(), kImageHeaderBytes);
        EXPECT_TRUE(file.writes().empty());
        file.buffer().flushRest(file.buffer().pending());
        EXPECT_EQ(file.bytes(), c.bytes);
    }
}

TEST(EmitRun, CountThenBlueGreenRed) {
    ImageFileCapture file(512);
    writeImageHeader(file.buffer(), 2, 1);
    emitRun(file.buffer(), 0x2D, 0x11, 0x22, 0x33);
    emitRun(file.buffer(), 0xFF, 0xA0, 0xB0, 0xC0);
    EXPECT_EQ(file.buffer().pending(), 18u);
    file.buffer().flushRest(file.buffer().pending());
    const std::vector<std::uint8_t> records(file.bytes().begin() + 10, file.bytes().end());
    EXPECT_EQ(records, (std::vector<std::uint8_t>{0x2D, 0x33, 0x22, 0x11, 0xFF, 0xC0, 0xB0, 0xA0}));
}

// Record i has count i + 1 and red, green, blue i, i + 2, i + 4, so any record out of place
// or out of order shows.
void emitNumbered(IoBuffer& out, int index) {
    const auto i = static_cast<std::uint8_t>(index);
    emitRun(out, static_cast<std::uint8_t>(i + 1), i, static_cast<std::uint8_t>(i + 2),
            static_cast<std::uint8_t>(i + 4));
}

TEST(EmitRun, RecordStraddlingTheBufferEndStaysWholeInTheFile) {
    ImageFileCapture file(512);
    IoBuffer& out = file.buffer();
    writeImageHeader(out, 126, 1);
    for (int i = 0; i < 125; ++i) emitNumbered(out, i);
    EXPECT_TRUE(file.writes().empty());
    EXPECT_EQ(out.pending(), 510u);
    // The 126th record's first half fills the buffer; its second half starts the next one.
    emitNumbered(out, 125);
    EXPECT_EQ(file.writes(), std::vector<std::size_t>{512});
    EXPECT_EQ(out.pending(), 2u);
    out.flushRest(out.pending());
    EXPECT_EQ(file.writes(), (std::vector<std::size_t>{512, 2}));

    const std::vector<std::uint8_t>& bytes = file.bytes();
    ASSERT_EQ(bytes.size(), 10u + 4u * 126u);
    for (int i = 0; i < 126; ++i) {
        SCOPED_TRACE(i);
        const std::size_t at = 10 + 4 * static_cast<std::size_t>(i);
        EXPECT_EQ(bytes[at], i + 1);
        EXPECT_EQ(bytes[at + 1], i + 4);  // blue
        EXPECT_EQ(bytes[at + 2], i + 2);  // green
        EXPECT_EQ(bytes[at + 3], i);      // red
    }
}

TEST(EmitRun, BufferFilledExactlyLeavesNothingPending) {
    // 10 + 4 × 126 = 514: an even capacity that the header and 126 records fill exactly.
    ImageFileCapture file(514);
    IoBuffer& out = file.buffer();
    writeImageHeader(out, 126, 1);
    for (int i = 0; i < 126; ++i) emitNumbered(out, i);
    EXPECT_EQ(file.writes(), std::vector<std::size_t>{514});
    EXPECT_EQ(out.pending(), 0u);
    out.flushRest(out.pending());
    EXPECT_EQ(file.writes(), std::vector<std::size_t>{514});
    // The next record starts the buffer afresh.
    emitNumbered(out, 126);
    EXPECT_EQ(out.pending(), 4u);
    out.flushRest(out.pending());
    ASSERT_EQ(file.bytes().size(), 518u);
    EXPECT_EQ(file.bytes()[514], 127);
}

}  // namespace
}  // namespace morvante::testing
