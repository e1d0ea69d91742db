// The image file's bytes become a PNG of the same pixels, one row at a time.
#include "output/png_encoder.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "output/image_writer.h"
#include "output/png_writer.h"

namespace morvante {

namespace {

constexpr std::size_t kRecordBytes = 4;  // count, blue, green, red
constexpr unsigned kBitsPerPixel = 24;

// Reads the header and the run records as the image writer lays them out, whatever the
// pieces the buffer hands over, and gives libpng each row once its runs are in.
class PngEncoder final : public ImageEncoder {
   public:
    explicit PngEncoder(ByteSink out) : writer_(out) {}

    std::size_t take(const std::byte* from, std::size_t count) override {
        for (std::size_t i = 0; i < count; ++i) {
            // The byte that fails is not counted, so the result is below count even when the last
            // byte fails. After a failure no further byte is looked at.
            if (failed_ || !takeByte(static_cast<std::uint8_t>(from[i]))) {
                failed_ = true;
                return i;
            }
        }
        return count;
    }

    bool finish() override {
        if (failed_)
            return false;
        // The header needs its own test: until it is complete height_ is 0, and the row test alone
        // would pass. A row begun but not filled is caught too, since row_ rises only when a row
        // is full.
        if (headerBytes_ < kImageHeaderBytes || row_ < height_ || recordBytes_ != 0)
            return fail("the image ends before its last row");
        failed_ = !writer_.finish();
        return !failed_;
    }

    std::string failure() const override {
        // Left empty because the reason lies with the file: TemporaryFile::failWrite puts the
        // host's error there instead.
        if (writer_.sinkFellShort())
            return {};
        return failure_.empty() ? "PNG: " + writer_.message() : failure_;
    }

   private:
    bool fail(std::string why) {
        failure_ = std::move(why);
        failed_ = true;
        return false;
    }

    static unsigned word(const std::uint8_t* bytes) { return unsigned{bytes[0]} << 8 | bytes[1]; }

    bool takeByte(std::uint8_t byte) {
        if (headerBytes_ < kImageHeaderBytes) {
            header_[headerBytes_++] = byte;
            // The first nine bytes are just stored; the tenth completes the header and has
            // startPicture judge it.
            return headerBytes_ < kImageHeaderBytes || startPicture();
        }
        record_[recordBytes_++] = byte;
        if (recordBytes_ < kRecordBytes)
            return true;
        // Cleared before the run is taken, so that between records it is 0, which finish requires.
        recordBytes_ = 0;
        return takeRun();
    }

    bool startPicture() {
        width_ = word(&header_[0]);
        height_ = word(&header_[2]);
        if (word(&header_[8]) != kBitsPerPixel || width_ == 0 || height_ == 0)
            return fail("the image header is not one of 24 bits per pixel");
        // One row's buffer serves the whole picture, each row overwriting the last: 640 pixels
        // take 1920 bytes.
        pixels_.resize(std::size_t{width_} * 3);
        return writer_.start(width_, height_);
    }

    bool takeRun() {
        const unsigned count = record_[0];
        if (row_ == height_)
            return fail("bytes after the last row");
        // column_ is below width_ here, so the subtraction cannot wrap. At column 600 of 640 a run
        // may be 1 to 40 long; one of 41 would write past pixels_.
        if (count == 0 || count > width_ - column_)
            return fail("a run crosses the end of row " + std::to_string(row_ + 1));
        for (unsigned i = 0; i < count; ++i, ++column_) {
            std::uint8_t* pixel = &pixels_[std::size_t{column_} * 3];
            // The record holds blue, green, red after the count, and the PNG row wants red first,
            // so the bytes are taken backwards.
            pixel[0] = record_[3];
            pixel[1] = record_[2];
            pixel[2] = record_[1];
        }
        if (column_ < width_)
            return true;
        // A run may not cross the row's end, so column_ equals width_ exactly here and nothing
        // carries over to the next row.
        column_ = 0;
        ++row_;
        return writer_.writeRow(pixels_.data());
    }

    PngWriter writer_;
    std::array<std::uint8_t, kImageHeaderBytes> header_{};
    std::size_t headerBytes_ = 0;
    std::array<std::uint8_t, kRecordBytes> record_{};
    std::size_t recordBytes_ = 0;
    unsigned width_ = 0;
    unsigned height_ = 0;
    unsigned row_ = 0;
    unsigned column_ = 0;
    std::vector<std::uint8_t> pixels_;  // the row being gathered, red, green, blue
    std::string failure_;
    bool failed_ = false;
};

}  // namespace

std::unique_ptr<ImageEncoder> makePngEncoder(ByteSink out) {
    return std::make_unique<PngEncoder>(out);
}

}  // namespace morvante
