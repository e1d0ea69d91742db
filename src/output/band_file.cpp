// A band file's header.
#include "output/band_file.h"

#include <algorithm>

namespace morvante {

namespace {

// Fills from the last byte back, so the low byte gets the highest address: 640 (0x0280) in 2 bytes
// becomes 02 80. Bits above the given width are dropped.
void putBigEndian(std::uint8_t* at, std::uint64_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) {
        at[i] = static_cast<std::uint8_t>(value & 0xFF);
        value >>= 8;
    }
}

// The inverse of putBigEndian: each step moves the earlier bytes up by 8 bits, so 02 80 gives 2 *
// 256 + 128 = 640. Eight bytes just fill the result.
std::uint64_t getBigEndian(const std::uint8_t* at, int bytes) {
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) value = value << 8 | at[i];
    return value;
}

}  // namespace

// The fields leave no gap (8 + 4 * 2 + 2 * 8 = 32), so the caller's array need not be cleared
// first. The offsets must stay in step with decodeBandHeader.
void encodeBandHeader(const BandHeader& header, std::span<std::uint8_t, kBandHeaderBytes> bytes) {
    std::uint8_t* at = bytes.data();
    std::copy(std::begin(kBandMagic), std::end(kBandMagic), at);
    putBigEndian(at + 8, header.width, 2);
    putBigEndian(at + 10, header.height, 2);
    putBigEndian(at + 12, header.firstRow, 2);
    putBigEndian(at + 14, header.rowCount, 2);
    putBigEndian(at + 16, header.sceneChecksum, 8);
    putBigEndian(at + 24, header.switchesChecksum, 8);
}

bool decodeBandHeader(std::span<const std::uint8_t, kBandHeaderBytes> bytes, BandHeader& header) {
    const std::uint8_t* at = bytes.data();
    if (!std::equal(std::begin(kBandMagic), std::end(kBandMagic), at))
        return false;
    header.width = static_cast<std::uint16_t>(getBigEndian(at + 8, 2));
    header.height = static_cast<std::uint16_t>(getBigEndian(at + 10, 2));
    header.firstRow = static_cast<std::uint16_t>(getBigEndian(at + 12, 2));
    header.rowCount = static_cast<std::uint16_t>(getBigEndian(at + 14, 2));
    header.sceneChecksum = getBigEndian(at + 16, 8);
    header.switchesChecksum = getBigEndian(at + 24, 8);
    return true;
}

void writeBandHeader(IoBuffer& out, const BandHeader& header) {
    std::uint8_t bytes[kBandHeaderBytes];
    encodeBandHeader(header, bytes);
    std::byte* at = out.start();
    for (const std::uint8_t byte : bytes) *at++ = static_cast<std::byte>(byte);
    // The bytes above went in without moving the cursor. Placing it after them makes pending()
    // count the header, which then leaves with the first flush. 32 is even, so putWord's steps of
    // two still land exactly on the buffer's end.
    out.skipHeader(kBandHeaderBytes);
}

}  // namespace morvante
