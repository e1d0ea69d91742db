// The image file: a 10-byte header and 4-byte run records, in the 24-bit Alias PIX layout.
#pragma once

#include <cstdint>

#include "io/io_buffer.h"

namespace morvante {

inline constexpr std::uint32_t kImageHeaderBytes = 10;

// Big-endian width, height, x offset 0, y offset height − 1, 24 bits per pixel, written at
// the buffer's start; the buffer must be empty.
void writeImageHeader(IoBuffer& out, std::uint16_t width, std::uint16_t height);

// One record: count, blue with one putWord, then green, red with a second.
inline void emitRun(IoBuffer& out, std::uint8_t count, std::uint8_t red, std::uint8_t green,
                    std::uint8_t blue) {
    out.putWord(count, blue);
    out.putWord(green, red);
}

}  // namespace morvante
