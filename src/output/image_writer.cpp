// The image file header.
#include "output/image_writer.h"

namespace morvante {

void writeImageHeader(IoBuffer& out, std::uint16_t width, std::uint16_t height) {
    const std::uint16_t words[5] = {width, height, 0, static_cast<std::uint16_t>(height - 1), 24};
    std::byte* at = out.start();
    // Five words of two bytes, high byte first, fill the ten bytes that skipHeader then counts: a
    // width of 640 becomes 0x02, 0x80.
    for (const std::uint16_t word : words) {
        *at++ = static_cast<std::byte>(word >> 8);
        *at++ = static_cast<std::byte>(word & 0xFF);
    }
    out.skipHeader(kImageHeaderBytes);
}

}  // namespace morvante
