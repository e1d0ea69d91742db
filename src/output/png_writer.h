// An 8-bit RGB PNG, written row by row from the top through libpng into a sink. This is the
// library morvante_png, which the programs link; the core never does.
#pragma once

#include <png.h>

#include <cstdint>
#include <string>

#include "io/byte_sink.h"

namespace morvante {

class PngWriter {
   public:
    // Every call after a failure fails at once.
    explicit PngWriter(ByteSink out);
    ~PngWriter();
    PngWriter(const PngWriter&) = delete;
    PngWriter& operator=(const PngWriter&) = delete;

    // `description`, when not empty, goes into a text chunk under the keyword "Description".
    [[nodiscard]] bool start(std::uint32_t width, std::uint32_t height,
                             const std::string& description = {});
    // `rgb` holds width × 3 bytes: red, green, blue of each pixel.
    [[nodiscard]] bool writeRow(const std::uint8_t* rgb);
    [[nodiscard]] bool finish();

    // What failed: the sink took fewer bytes than it was given, or libpng refused (message).
    bool sinkFellShort() const { return state_.sinkFellShort; }
    std::string message() const { return state_.message; }

    // The part of the writer that libpng's callbacks reach; plain, since libpng leaves them
    // by longjmp.
    struct State {
        ByteSink out;
        bool sinkFellShort = false;
        bool failed = false;
        char message[256] = {};
    };

   private:
    State state_;
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
};

}  // namespace morvante
