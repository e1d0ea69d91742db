// Number fields of a scene line: decimal numbers read by integer arithmetic, and counts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace morvante {

inline constexpr std::size_t kLinePadding = 8;

// Successive fields of one stored line. Each field starts right after the character that
// ended the previous one; that character is consumed and kept in `terminator`.
struct FieldCursor {
    std::span<const std::uint8_t> line;
    std::size_t position = 0;
    std::uint8_t terminator = 0x0A;  // LF once the line is used up
    // Cleared by the first field that is not well formed (see isWellFormedField); the value
    // is read all the same, so this only tells the parser that the line needs a closer look.
    bool wellFormed = true;
    // kLinePadding bytes after the line may be read, whatever they hold, and the line ends in
    // its LF, "#" or another byte that is no digit: digits are then taken in blocks.
    bool paddedLine = false;

    bool atLineEnd() const { return position >= line.size(); }
};

// A decimal field with optional sign, point and exponent. The value is the quotient of the
// digits taken (at most nine after the point) truncated to a multiple of 2^-32, then to 53
// significant bits: never rounded. A field without digits gives +0.0; past the line's end
// every field gives +0.0 and consumes nothing.
double parseNumber(FieldCursor& cursor);

// The same, and whether the field held a digit: a missing number reads as +0.0 too.
double parseNumber(FieldCursor& cursor, bool& hasDigits);

// Successive fields into `values`, as as many calls of parseNumber would read them.
void parseNumbers(FieldCursor& cursor, std::span<double> values);

// The same field taken character by character, with no shortcut for the common forms: the
// reference that parseNumber's fast path is tested against, bit for bit.
double parseNumberPlain(FieldCursor& cursor, bool& hasDigits);

// Blanks, then decimal digits kept modulo 2^32; no sign is recognised.
std::uint32_t parseCount(FieldCursor& cursor);

// What a well-formed number field is: blanks, then at most one sign, digits with an optional
// point and fraction (".5" and "3." too), an optional exponent ("e" or "E", an optional sign,
// digits), and then a blank, LF or "#", or the line's end. `consumed` is what one parseNumber
// took (its terminator included). A well-formed count is blanks, digits and the same ending.
bool isWellFormedField(std::span<const std::uint8_t> consumed);
bool isWellFormedCount(std::span<const std::uint8_t> consumed);

}  // namespace morvante
