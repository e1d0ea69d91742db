// A band file: the runs of some rows of a picture, exactly as its image file holds them,
// behind a header that says which picture and which rows.
#pragma once

#include <cstdint>
#include <span>

#include "io/io_buffer.h"

namespace morvante {

// All big-endian, 32 bytes: the magic word, then width, height, first row and row count as
// 16-bit words, then the checksum of the scene file's bytes and that of the switches that
// decide pixels, 64 bits each. An even length, so the runs after it keep their byte pairs.
struct BandHeader {
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint16_t firstRow = 0;
    std::uint16_t rowCount = 0;
    std::uint64_t sceneChecksum = 0;
    std::uint64_t switchesChecksum = 0;
    bool operator==(const BandHeader&) const = default;
};

inline constexpr std::uint32_t kBandHeaderBytes = 32;
inline constexpr unsigned char kBandMagic[8] = {'M', 'R', 'V', 'B', 'A', 'N', 'D', '1'};

// Written at the buffer's start; the buffer must be empty.
void writeBandHeader(IoBuffer& out, const BandHeader& header);

// The same 32 bytes, for a file of its own or a test.
void encodeBandHeader(const BandHeader& header, std::span<std::uint8_t, kBandHeaderBytes> bytes);

// false when the bytes do not start with the magic word; the fields are then untouched.
bool decodeBandHeader(std::span<const std::uint8_t, kBandHeaderBytes> bytes, BandHeader& header);

}  // namespace morvante
