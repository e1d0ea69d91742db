// The image file's byte stream turned into a PNG: the same pixels whatever the pieces the
// buffer hands over, and a stream that is no whole image refused.
#include "output/png_encoder.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "support/png_reading.h"

namespace morvante::testing {
namespace {

using Pixel = std::array<std::uint8_t, 3>;

// Everything written, or only the first `room` bytes of it, as a full disk would.
struct Collected {
    std::string bytes;
    std::size_t room = SIZE_MAX;

    static std::size_t write(void* self, const std::byte* from, std::size_t count) {
        auto& sink = *static_cast<Collected*>(self);
        const std::size_t taken = std::min(count, sink.room - sink.bytes.size());
        sink.bytes.append(reinterpret_cast<const char*>(from), taken);
        return taken;
    }
    ByteSink sink() { return {write, this}; }
};

std::string word(unsigned value) {
    return {static_cast<char>(value >> 8), static_cast<char>(value & 0xFF)};
}

std::string header(unsigned width, unsigned height, unsigned bits = 24) {
    return word(width) + word(height) + word(0) + word(height - 1) + word(bits);
}

std::string run(unsigned count, Pixel rgb) {
    return {static_cast<char>(count), static_cast<char>(rgb[2]), static_cast<char>(rgb[1]),
            static_cast<char>(rgb[0])};
}

// 300 × 3: a row of two runs (255 + 45), a row of many short runs, a row of one colour.
struct Picture {
    std::string image;
    std::vector<Pixel> pixels;
};

Picture testPicture() {
    Picture p;
    p.image = header(300, 3);
    const auto add = [&](unsigned count, Pixel rgb) {
        p.image += run(count, rgb);
        p.pixels.insert(p.pixels.end(), count, rgb);
    };
    add(255, {10, 20, 30});
    add(45, {200, 100, 0});
    for (unsigned i = 0; i < 100; ++i)
        add(3, {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i), 7});
    add(255, {1, 2, 3});
    add(45, {1, 2, 3});
    return p;
}

// Hands the stream over in pieces of `piece` bytes; the encoder's output.
std::string encode(const std::string& image, std::size_t piece, Collected& out, bool& done) {
    const std::unique_ptr<ImageEncoder> encoder = makePngEncoder(out.sink());
    done = false;
    for (std::size_t at = 0; at < image.size(); at += piece) {
        const std::size_t count = std::min(piece, image.size() - at);
        if (encoder->take(reinterpret_cast<const std::byte*>(image.data() + at), count) != count)
            return encoder->failure();
    }
    done = encoder->finish();
    return encoder->failure();
}

TEST(PngEncoder, SamePixelsWhateverThePieces) {
    const Picture picture = testPicture();
    std::string first;
    for (const std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7},
                                    std::size_t{512}, picture.image.size()}) {
        SCOPED_TRACE(piece);
        Collected out;
        bool done = false;
        encode(picture.image, piece, out, done);
        ASSERT_TRUE(done);
        const DecodedPng png = decodePng(out.bytes);
        ASSERT_EQ(png.fault, "");
        EXPECT_EQ(png.width, 300u);
        EXPECT_EQ(png.height, 3u);
        EXPECT_TRUE(png.pixels == picture.pixels);
        if (first.empty())
            first = out.bytes;
        EXPECT_TRUE(out.bytes == first) << "the pieces changed the file";
    }
}

TEST(PngEncoder, StreamThatIsNoWholeImageIsRefused) {
    const Pixel grey{90, 90, 90};
    struct Case {
        const char* name;
        std::string image;
        std::string failure;
    };
    const Case cases[] = {
        {"ThirtyTwoBits", header(3, 1, 32) + run(3, grey),
         "the image header is not one of 24 bits per pixel"},
        {"ZeroWidth", header(0, 1), "the image header is not one of 24 bits per pixel"},
        {"RunOfNothing", header(3, 1) + run(0, grey), "a run crosses the end of row 1"},
        {"RunAcrossRows", header(3, 2) + run(2, grey) + run(2, grey),
         "a run crosses the end of row 1"},
        {"RecordAfterLastRow", header(3, 1) + run(3, grey) + run(1, grey),
         "bytes after the last row"},
        {"EndsInsideARow", header(3, 2) + run(3, grey) + run(1, grey),
         "the image ends before its last row"},
        {"EndsInsideARecord", header(3, 1) + run(3, grey).substr(0, 2),
         "the image ends before its last row"},
        {"EndsInsideTheHeader", header(3, 1).substr(0, 9), "the image ends before its last row"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Collected out;
        bool done = true;
        EXPECT_EQ(encode(c.image, 5, out, done), c.failure);
        EXPECT_FALSE(done);
    }
}

// A sink that falls short makes the encoder take fewer bytes, and the failure is the sink's
// (the caller knows why), not the encoder's.
TEST(PngEncoder, ShortSinkIsTheSinksFailure) {
    const Picture picture = testPicture();
    Collected whole;
    bool done = false;
    encode(picture.image, 512, whole, done);
    ASSERT_TRUE(done);
    for (const std::size_t room : {std::size_t{0}, std::size_t{40}, whole.bytes.size() - 1}) {
        SCOPED_TRACE(room);
        Collected out;
        out.room = room;
        EXPECT_EQ(encode(picture.image, 512, out, done), "");
        EXPECT_FALSE(done);
        EXPECT_EQ(out.bytes, whole.bytes.substr(0, room));
    }
}

}  // namespace
}  // namespace morvante::testing
