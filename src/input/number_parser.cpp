// Number fields of a scene line: decimal numbers read by integer arithmetic, and counts.
#include "input/number_parser.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace morvante {

namespace {

__extension__ typedef unsigned __int128 Uint128;

constexpr unsigned kMaxFractionDigits = 9;  // the scale stops at 10^9
// An exponent shift beyond any line's length changes nothing more: it only moves digits
// wholly out of the kept fraction or far past 128 bits.
constexpr long kExponentLimit = 1000;

bool isDigit(std::uint8_t c) {
    return c >= '0' && c <= '9';
}

// The digits of one field as they stand in the line: integer digits, then fraction digits.
struct DecimalField {
    std::span<const std::uint8_t> integerDigits;
    std::span<const std::uint8_t> fractionDigits;
    long exponent = 0;
    bool negative = false;
};

// Takes the next character, or reports the line's end.
bool next(FieldCursor& cursor, std::uint8_t& c) {
    if (cursor.atLineEnd()) {
        cursor.terminator = 0x0A;
        return false;
    }
    c = cursor.line[cursor.position++];
    return true;
}

// "e" or "E", an optional sign and at least one digit, right at the cursor.
bool exponentFollows(const FieldCursor& cursor) {
    std::size_t at = cursor.position;
    const auto line = cursor.line;
    if (at >= line.size() || (line[at] != 'e' && line[at] != 'E'))
        return false;
    ++at;
    if (at < line.size() && (line[at] == '+' || line[at] == '-'))
        ++at;
    return at < line.size() && isDigit(line[at]);
}

long readExponent(FieldCursor& cursor) {
    ++cursor.position;  // the "e"
    bool negative = false;
    if (cursor.line[cursor.position] == '+' || cursor.line[cursor.position] == '-')
        negative = cursor.line[cursor.position++] == '-';
    long value = 0;
    std::uint8_t c = 0;
    while (next(cursor, c)) {
        if (!isDigit(c)) {
            cursor.terminator = c;
            break;
        }
        value = std::min(value * 10 + (c - '0'), kExponentLimit);
    }
    return negative ? -value : value;
}

// Reads the field's characters; the cursor ends past its terminator.
DecimalField scanField(FieldCursor& cursor) {
    DecimalField field;
    std::uint8_t c = 0;
    do {
        if (!next(cursor, c))
            return field;
    } while (c == ' ' || c == '+');
    if (c == '-') {
        field.negative = true;
        if (!next(cursor, c))
            return field;
    }
    const std::uint8_t* integerStart = &cursor.line[cursor.position - 1];
    const std::uint8_t* fractionStart = nullptr;
    for (;;) {
        if (isDigit(c)) {
            // A field's digits run unbroken, so each span grows by one in place.
            if (fractionStart == nullptr)
                field.integerDigits = {integerStart, field.integerDigits.size() + 1};
            else
                field.fractionDigits = {fractionStart, field.fractionDigits.size() + 1};
        } else if (c == '.' && fractionStart == nullptr) {
            fractionStart = &cursor.line[cursor.position];
        } else {
            cursor.terminator = c;  // anything else ends the field, a second "." too
            return field;
        }
        const bool anyDigit = !field.integerDigits.empty() || !field.fractionDigits.empty();
        if (anyDigit && exponentFollows(cursor)) {
            field.exponent = readExponent(cursor);
            return field;
        }
        if (!next(cursor, c))
            return field;
    }
}

// The digit at position `index` of the field written out in plain decimal, counted from the
// decimal point moved by the exponent; zeros outside the written digits.
class ShiftedDigits {
   public:
    explicit ShiftedDigits(const DecimalField& field)
        : field_(field), pointAt_(static_cast<long>(field.integerDigits.size()) + field.exponent) {}

    long pointAt() const { return pointAt_; }
    long digitCount() const {
        return static_cast<long>(field_.integerDigits.size() + field_.fractionDigits.size());
    }
    unsigned digit(long index) const {
        if (index < 0 || index >= digitCount())
            return 0;
        const auto whole = static_cast<long>(field_.integerDigits.size());
        const std::uint8_t c =
            index < whole ? field_.integerDigits[index] : field_.fractionDigits[index - whole];
        return c - '0';
    }

   private:
    const DecimalField& field_;
    long pointAt_;  // digits before this index form the integer part
};

// Truncates integer + fraction / 2^32 to the 53 leading bits of a double.
double truncatedDouble(Uint128 integer, std::uint32_t fraction) {
    if (integer >> 96 != 0) {
        const int bits = 128 - std::countl_zero(static_cast<std::uint64_t>(integer >> 64));
        const int drop = bits - 53;
        return std::ldexp(static_cast<double>(static_cast<std::uint64_t>(integer >> drop)), drop);
    }
    const Uint128 fixed = (integer << 32) | fraction;
    const auto high = static_cast<std::uint64_t>(fixed >> 64);
    const auto low = static_cast<std::uint64_t>(fixed);
    const int bits = high != 0 ? 128 - std::countl_zero(high) : 64 - std::countl_zero(low);
    const int drop = std::max(bits - 53, 0);
    const auto kept = static_cast<std::uint64_t>(fixed >> drop);
    return std::ldexp(static_cast<double>(kept), drop - 32);
}

double fieldValue(const DecimalField& field) {
    const ShiftedDigits digits(field);
    constexpr Uint128 kMax = ~Uint128{0};
    Uint128 integer = 0;
    bool overflow = false;
    for (long i = 0; i < digits.pointAt() && !overflow; ++i) {
        const unsigned d = digits.digit(i);
        // Past the written digits only zeros follow: a zero integer stays zero.
        if (integer == 0 && d == 0 && i >= digits.digitCount())
            break;
        if (integer > (kMax - d) / 10)
            overflow = true;
        integer = integer * 10 + d;
    }
    if (overflow) {
        constexpr double inf = std::numeric_limits<double>::infinity();
        return field.negative ? -inf : inf;
    }
    // At most nine fraction digits count; the scale S is 10 to their number.
    std::uint64_t fractionDigits = 0;
    std::uint64_t scale = 1;
    for (long i = digits.pointAt(); i < digits.pointAt() + long{kMaxFractionDigits}; ++i) {
        if (i >= digits.digitCount())
            break;
        fractionDigits = fractionDigits * 10 + digits.digit(i);
        scale *= 10;
    }
    const auto fraction = static_cast<std::uint32_t>((fractionDigits << 32) / scale);
    if (integer == 0 && fraction == 0)
        return 0.0;  // +0.0, also after "-"
    const double magnitude = truncatedDouble(integer, fraction);
    return field.negative ? -magnitude : magnitude;
}

constexpr std::uint64_t kPowersOfTen[] = {1,      10,      100,      1000,      10000,
                                          100000, 1000000, 10000000, 100000000, 1000000000};

// The decimal digits that open the 8 bytes at `at` (the first byte the most significant):
// how many there are, 0 to 8, and their value. No byte is compared on its own: each byte's
// high nibble must be 3 and its low nibble below 10, which adding 6 tells without a carry.
struct DigitBlock {
    unsigned count;
    std::uint64_t value;
};

[[gnu::always_inline]] inline DigitBlock leadingDigits(const std::uint8_t* at) {
    constexpr std::uint64_t kEach = 0x0101010101010101;
    std::uint64_t bytes = 0;
    std::memcpy(&bytes, at, sizeof bytes);
    const std::uint64_t notDigit = ((bytes ^ (kEach * '0')) & (kEach * 0xF0)) |
                                   (((bytes & (kEach * 0x0F)) + kEach * 6) & (kEach * 0x10));
    const unsigned count =
        notDigit == 0 ? 8 : static_cast<unsigned>(std::countr_zero(notDigit)) / 8;
    if (count == 0)
        return {0, 0};
    // The digits to the top, zeros (leading zeros of the number) below them; a borrow from a
    // byte past the digits only reaches bytes that the shift drops.
    std::uint64_t digits = (bytes - kEach * '0') << (8 * (8 - count));
    digits = (digits * 10 + (digits >> 8)) & 0x00FF00FF00FF00FF;
    digits = (digits * 100 + (digits >> 16)) & 0x0000FFFF0000FFFF;
    digits = (digits * 10000 + (digits >> 32)) & 0xFFFFFFFF;
    return {count, digits};
}

// The characters after which a field is well formed: a blank, the line end, a comment.
constexpr std::array<bool, 256> kEndsField = [] {
    std::array<bool, 256> ends{};
    ends[' '] = ends[0x0A] = ends['#'] = true;
    return ends;
}();

constexpr bool kDigitBlocks = std::endian::native == std::endian::little;

// The common field, read in one pass: blanks, at most a "-", at most 19 integer digits, a point
// and fraction digits, ended by anything but an exponent's letter. Its value is that of the
// plain method: the integer part exact in 64 bits, floor(F * 2^32 / 10^k) for the first k <= 9
// fraction digits F (as floor(F * 10^(9-k) * 2^32 / 10^9), the same quotient), truncated to 53
// bits. Anything else (the line's end inside the field, an exponent, more digits) answers
// false with the cursor untouched, for the plain method. Digits are taken eight at a time
// where eight bytes may be read.
[[gnu::always_inline]] inline bool fastNumber(FieldCursor& cursor, double& value, bool& hasDigits,
                                              bool& wellFormed) {
    const std::uint8_t* const line = cursor.line.data();
    const std::size_t size = cursor.line.size();
    // A padded line ends in a byte that is no digit, so no count runs past it.
    const std::size_t readable = size + (cursor.paddedLine ? kLinePadding : 0);
    std::size_t at = cursor.position;
    while (at < size && line[at] == ' ') ++at;
    // A "+" is rare, and its rules (any mix with blanks, no second sign) are the plain method's.
    if (at >= size || line[at] == '+')
        return false;
    const bool negative = line[at] == '-';
    if (negative)
        ++at;
    std::uint64_t integer = 0;
    std::size_t integerDigits = 0;
    for (;;) {
        if (kDigitBlocks && at + 8 <= readable) {
            const auto [n, block] = leadingDigits(line + at);
            integer = integer * kPowersOfTen[n] + block;  // wraps only past 19 digits
            at += n;
            integerDigits += n;
            if (n < 8 || integerDigits > 19)
                break;
        } else {
            while (at < size && isDigit(line[at])) {
                integer = integer * 10 + (line[at++] - '0');
                ++integerDigits;
            }
            break;
        }
    }
    if (integerDigits > 19)
        return false;  // past 64 bits
    std::uint64_t fraction = 0;
    std::size_t fractionDigits = 0;
    if (at < size && line[at] == '.') {
        ++at;
        if (kDigitBlocks && at + 8 <= readable) {
            const DigitBlock block = leadingDigits(line + at);
            fraction = block.value;
            fractionDigits = block.count;
            at += fractionDigits;
            if (fractionDigits == 8 && at < size && isDigit(line[at])) {
                fraction = fraction * 10 + (line[at++] - '0');
                ++fractionDigits;
            }
        } else {
            while (at < size && isDigit(line[at]) && fractionDigits < kMaxFractionDigits) {
                fraction = fraction * 10 + (line[at++] - '0');
                ++fractionDigits;
            }
        }
        while (at < size && isDigit(line[at])) ++at;  // past the ninth, digits are skipped
    }
    if (at >= size)
        return false;
    const std::uint8_t terminator = line[at];
    hasDigits = integerDigits + fractionDigits > 0;
    if (hasDigits && (terminator == 'e' || terminator == 'E'))
        return false;
    const std::uint64_t nineDigits = fraction * kPowersOfTen[kMaxFractionDigits - fractionDigits];
    const auto fractionBits = static_cast<std::uint32_t>((nineDigits << 32) / 1000000000u);
    if (integer == 0 && fractionBits == 0) {
        value = 0.0;  // +0.0, also after "-"
    } else if (integer < (std::uint64_t{1} << 21)) {
        // Below 2^53 in 32.32 fixed point: exact as a double, and so is the scaling.
        value = static_cast<double>((integer << 32) | fractionBits) * 0x1p-32;
        if (negative)
            value = -value;
    } else {
        value = truncatedDouble(integer, fractionBits);
        if (negative)
            value = -value;
    }
    cursor.position = at + 1;
    cursor.terminator = terminator;
    wellFormed = wellFormed & hasDigits & kEndsField[terminator];
    return true;
}

bool isBlank(std::uint8_t c) {
    return c == ' ';
}

// The field's characters after its blanks, without the terminator that ended it: a blank, an
// LF or "#"; any other last character is a field that ran to the line's end.
bool splitTerminator(std::span<const std::uint8_t>& consumed) {
    std::size_t from = 0;
    while (from < consumed.size() && isBlank(consumed[from])) ++from;
    consumed = consumed.subspan(from);
    if (consumed.empty())
        return false;
    const std::uint8_t last = consumed.back();
    if (last == ' ' || last == 0x0A || last == '#')
        consumed = consumed.first(consumed.size() - 1);
    else if (!isDigit(last) && last != '.')
        return false;  // ended by some other character
    return true;
}

std::uint32_t plainCount(FieldCursor& cursor) {
    std::uint8_t c = 0;
    do {
        if (!next(cursor, c))
            return 0;
    } while (c == ' ');
    std::uint32_t value = 0;
    while (isDigit(c)) {
        value = value * 10 + (c - '0');  // modulo 2^32
        if (!next(cursor, c))
            return value;
    }
    cursor.terminator = c;
    return value;
}

std::size_t digitsAt(std::span<const std::uint8_t> text, std::size_t at) {
    const std::size_t from = at;
    while (at < text.size() && isDigit(text[at])) ++at;
    return at - from;
}

}  // namespace

bool isWellFormedField(std::span<const std::uint8_t> consumed) {
    if (!splitTerminator(consumed))
        return false;
    std::size_t at = 0;
    if (at < consumed.size() && (consumed[at] == '+' || consumed[at] == '-'))
        ++at;
    const std::size_t whole = digitsAt(consumed, at);
    at += whole;
    std::size_t fraction = 0;
    if (at < consumed.size() && consumed[at] == '.') {
        fraction = digitsAt(consumed, ++at);
        at += fraction;
    }
    if (whole + fraction == 0)
        return false;
    if (at < consumed.size() && (consumed[at] == 'e' || consumed[at] == 'E')) {
        ++at;
        if (at < consumed.size() && (consumed[at] == '+' || consumed[at] == '-'))
            ++at;
        const std::size_t exponent = digitsAt(consumed, at);
        if (exponent == 0)
            return false;
        at += exponent;
    }
    return at == consumed.size();
}

bool isWellFormedCount(std::span<const std::uint8_t> consumed) {
    if (!splitTerminator(consumed))
        return false;
    const std::size_t digits = digitsAt(consumed, 0);
    return digits > 0 && digits == consumed.size();
}

double parseNumberPlain(FieldCursor& cursor, bool& hasDigits) {
    const std::size_t start = cursor.position;
    const DecimalField field = scanField(cursor);
    hasDigits = !field.integerDigits.empty() || !field.fractionDigits.empty();
    const std::size_t end = std::min(cursor.position, cursor.line.size());
    cursor.wellFormed &= start < end && isWellFormedField(cursor.line.subspan(start, end - start));
    return fieldValue(field);
}

double parseNumber(FieldCursor& cursor, bool& hasDigits) {
    double value = 0.0;
    if (fastNumber(cursor, value, hasDigits, cursor.wellFormed))
        return value;
    return parseNumberPlain(cursor, hasDigits);
}

double parseNumber(FieldCursor& cursor) {
    bool hasDigits = false;
    return parseNumber(cursor, hasDigits);
}

void parseNumbers(FieldCursor& cursor, std::span<double> values) {
    bool wellFormed = cursor.wellFormed;  // in a register across the fields
    for (double& value : values) {
        bool hasDigits = false;
        if (fastNumber(cursor, value, hasDigits, wellFormed))
            continue;
        cursor.wellFormed = wellFormed;
        value = parseNumberPlain(cursor, hasDigits);
        wellFormed = cursor.wellFormed;
    }
    cursor.wellFormed = wellFormed;
}

std::uint32_t parseCount(FieldCursor& cursor) {
    const std::size_t start = cursor.position;
    const std::uint32_t value = plainCount(cursor);
    const std::size_t end = std::min(cursor.position, cursor.line.size());
    cursor.wellFormed &= start < end && isWellFormedCount(cursor.line.subspan(start, end - start));
    return value;
}

}  // namespace morvante
