// Number fields of a scene line: decimal numbers read by integer arithmetic, and counts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace morvante {

// Successive fields of one stored line. Each field starts right after the character that
// ended the previous one; that character is consumed and kept in `terminator`.
struct FieldCursor {
    std::span<const std::uint8_t> line;
    std::size_t position = 0;
    std::uint8_t terminator = 0x0A;  // LF once the line is used up

    bool atLineEnd() const { return position >= line.size(); }
};

// A decimal field with optional sign, point and exponent. The value is the quotient of the
// digits taken (at most nine after the point) truncated to a multiple of 2^-32, then to 53
// significant bits: never rounded. A field without digits gives +0.0; past the line's end
// every field gives +0.0 and consumes nothing.
double parseNumber(FieldCursor& cursor);

// The same, and whether the field held a digit: a missing number reads as +0.0 too.
double parseNumber(FieldCursor& cursor, bool& hasDigits);

// Blanks, then decimal digits kept modulo 2^32; no sign is recognised.
std::uint32_t parseCount(FieldCursor& cursor);

}  // namespace morvante
