// Number fields of a stored line: decimal values by the integer method, exponents, counts.
#include "input/number_parser.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "support/random.h"

namespace morvante::testing {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

std::uint64_t bits(double value) {
    return std::bit_cast<std::uint64_t>(value);
}

std::string shown(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.17g (%a)", value, value);
    return text;
}

// A line as the line reader stores it: the text and its LF.
class StoredLine {
   public:
    explicit StoredLine(std::string_view text) : bytes_(text.begin(), text.end()) {
        bytes_.push_back(0x0A);
    }
    FieldCursor cursor(std::size_t position = 0) const { return {bytes_, position}; }
    std::size_t size() const { return bytes_.size(); }

   private:
    std::vector<std::uint8_t> bytes_;
};

double parsedValue(std::string_view text) {
    const StoredLine line(text);
    FieldCursor cursor = line.cursor();
    return parseNumber(cursor);
}

// The value m * 2^-32 for a 32.32 fixed-point magnitude m below 2^53: exact in a double.
double fixedPoint(std::uint64_t m) {
    return std::ldexp(static_cast<double>(m), -32);
}

// floor(digits * 2^32 / scale): the kept fraction bits of "0.<digits>".
std::uint64_t fractionBits(std::uint64_t digits, std::uint64_t scale) {
    return (digits << 32) / scale;
}

// A 64-bit magnitude cut to its 53 leading bits: lower bits dropped, never rounded.
double truncated64(std::uint64_t fixed, int fractionBitCount) {
    const int width = 64 - std::countl_zero(fixed);
    const int drop = width > 53 ? width - 53 : 0;
    return std::ldexp(static_cast<double>(fixed >> drop), drop - fractionBitCount);
}

struct NumberCase {
    const char* name;  // letters and digits only: it becomes the test name
    const char* text;  // the stored line, without its LF
    double value;      // compared bit for bit
    std::size_t end;   // position just past the character that ended the field
};

void PrintTo(const NumberCase& c, std::ostream* os) {
    *os << c.name;
}

// Each value is derived by hand from the integer method: the integer part, plus
// floor(F * 2^32 / S) / 2^32 for the fraction digits F at scale S, truncated to 53 bits.
const NumberCase kNumberCases[] = {
    {"Half", "0.5", 0.5, 4},
    {"NegativeQuarterSum", "-2.25", -2.25, 6},
    // floor(2^32 / 10) = 429496729
    {"OneTenth", "0.1", 0.09999999986030161, 4},
    // floor(2^32 / 1000) = 4294967
    {"OneThousandth", "0.001", 0.0009999999310821295, 6},
    // 2^53 + 3 loses its last bit by truncation, not by rounding to even (which gives + 4).
    {"LastBitTruncated", "9007199254740995", 9007199254740994.0, 17},
    {"PlusAndBlanksThenMinus", "  +-7", -7.0, 6},
    {"PlusAfterMinusEndsField", "-+7", 0.0, 2},
    {"SecondMinusEndsField", "--5", 0.0, 2},
    {"MinusEndsField", "5-3", 5.0, 2},
    {"CommaEndsField", "1,2,3", 1.0, 2},
    {"PointWithoutDigits", "3.", 3.0, 3},
    {"NoIntegerDigits", ".5", 0.5, 3},
    {"LetterGivesZero", "abc", 0.0, 1},
    {"MinusZeroIsPositive", "-0", 0.0, 3},
    {"TenthFractionDigitSkipped", "-0.0000000009", 0.0, 14},
    {"CarriesPastThirtyTwoBits", "4294967296", 4294967296.0, 11},
    {"CommentEndsField", "7#", 7.0, 2},
    {"SecondPointEndsField", "1.2.3", fixedPoint((std::uint64_t{1} << 32) + 858993459), 4},
    {"AtLineEnd", "", 0.0, 1},
    // The exponent reads as the number written out: "1e-5" is "0.00001", floor(2^32 / 10^5).
    {"NegativeExponent", "1e-5", fixedPoint(42949), 5},
    {"ExponentBeyondNineDigits", "1.11022e-16", 0.0, 12},
    {"NegativeTinyIsPositiveZero", "-1.11022e-16", 0.0, 13},
    {"CapitalExponent", "2.5E3", 2500.0, 6},
    {"PositiveExponent", "1e5", 100000.0, 4},
    {"SignedPositiveExponent", "1E+2", 100.0, 5},
    {"ExponentAfterPoint", "3.e2", 300.0, 5},
    // "0.0015": floor(15 * 2^32 / 10^4) = 6442450
    {"ExponentKeepsFractionDigits", "1.5e-3", fixedPoint(6442450), 7},
    // "0.000000001": floor(2^32 / 10^9) = 4; one place further nothing is kept.
    {"ExponentToNinthDigit", "1e-9", fixedPoint(4), 5},
    {"ExponentPastNinthDigit", "1e-10", 0.0, 6},
    {"ExponentEndedByCharacter", "12e2.5", 1200.0, 5},
    {"LetterEAloneEndsField", "1e", 1.0, 2},
    {"ExponentSignWithoutDigit", "1e+", 1.0, 2},
    {"ExponentMinusWithoutDigit", "1e-x", 1.0, 2},
    {"ExponentWithoutMantissaDigit", ".e5", 0.0, 2},
    {"ExponentOfZero", "0e400", 0.0, 6},
    // Wider than 64 bits: 2^64 + 1 keeps 53 bits.
    {"PastSixtyFourBits", "18446744073709551617", 18446744073709551616.0, 21},
    {"FractionPastSixtyFourBits", "18446744073709551616.5", 18446744073709551616.0, 23},
    {"FractionPastThirtyTwoBits", "4294967296.5", 4294967296.5, 13},
    // 2^96 - 1 plus a fraction stays below 2^96: its 53 leading bits end at 2^43.
    {"JustBelowNinetySixBits", "79228162514264337593543950335.999999999",
     std::ldexp(9007199254740991.0, 43), 40},
    {"NinetySixBitsWithFraction", "79228162514264337593543950336.5", std::ldexp(1.0, 96), 32},
    // 2^128 - 1 is the largest magnitude; 2^128 no longer fits and reads as infinity.
    {"LargestMagnitude", "340282366920938463463374607431768211455",
     std::ldexp(9007199254740991.0, 75), 40},
    {"MagnitudeOverflows", "340282366920938463463374607431768211456", kInfinity, 40},
    {"NegativeOverflow", "-340282366920938463463374607431768211456", -kInfinity, 41},
    {"ExponentOverflows", "1e39", kInfinity, 5},
    {"NegativeExponentOverflows", "-1e39", -kInfinity, 6},
    {"HugeExponentOverflows", "1e99999", kInfinity, 8},
    {"HugeNegativeExponentVanishes", "7e-99999", 0.0, 9},
};

class NumberField : public ::testing::TestWithParam<NumberCase> {};

TEST_P(NumberField, ValueBitForBitAndWhereFieldEnds) {
    const NumberCase& c = GetParam();
    const StoredLine line(c.text);
    FieldCursor cursor = line.cursor();
    const double value = parseNumber(cursor);
    EXPECT_EQ(bits(value), bits(c.value)) << shown(value) << " expected " << shown(c.value);
    EXPECT_EQ(cursor.position, c.end);
}

INSTANTIATE_TEST_SUITE_P(Cases, NumberField, ::testing::ValuesIn(kNumberCases),
                         [](const auto& tested) { return std::string(tested.param.name); });

TEST(NumberParser, TenthAndLaterFractionDigitsAreSkipped) {
    // floor(234567890 * 2^32 / 10^9) = 1007461416
    const double expected = fixedPoint((std::uint64_t{1} << 32) + 1007461416);
    EXPECT_EQ(bits(parsedValue("1.23456789012")), bits(expected));
    EXPECT_EQ(bits(parsedValue("1.234567890")), bits(expected));
    EXPECT_EQ(bits(parsedValue("1.2345678909999")), bits(expected));
}

TEST(NumberParser, ExponentReadsAsTheNumberWrittenOut) {
    const struct {
        const char* exponent;
        const char* plain;
    } pairs[] = {
        {"1e-5", "0.00001"},
        {"1.11022e-16", "0.000000000000000111022"},
        {"2.5E3", "2500"},
        {"-3.75e1", "-37.5"},
        {"1.23456789012e2", "123.456789012"},
        {"123456e-3", "123.456"},
        {"0.0001e4", "1"},
        {"9007199254740995e0", "9007199254740995"},
        // Digits past the ninth written fraction digit count once the point has moved.
        {"0.1234567891234e5", "12345.67891234"},
        {"123456789012345678901234567890e-20", "1234567890.1234567890"},
    };
    for (const auto& p : pairs) {
        SCOPED_TRACE(p.exponent);
        EXPECT_EQ(bits(parsedValue(p.exponent)), bits(parsedValue(p.plain)));
    }
}

TEST(NumberParser, FractionAboveThirtyTwoIntegerBitsKeepsItsLeadingBits) {
    // 4294967295 + floor(999999999 * 2^32 / 10^9) / 2^32, a 64-bit magnitude cut to 53 bits.
    const std::uint64_t fraction = fractionBits(999999999, 1000000000);
    ASSERT_EQ(fraction, 4294967291u);
    const double expected = truncated64((std::uint64_t{4294967295} << 32) | fraction, 32);
    EXPECT_EQ(bits(parsedValue("4294967295.999999999")), bits(expected));
}

TEST(NumberParser, PowersOfTenUpToTheLimitTruncate) {
    // 10^38 = 5^38 * 2^38 and 5^38 has 89 bits: its 36 lowest are dropped.
    __extension__ typedef unsigned __int128 Uint128;
    Uint128 five = 1;
    for (int i = 0; i < 38; ++i) five *= 5;
    const double expected =
        std::ldexp(static_cast<double>(static_cast<std::uint64_t>(five >> 36)), 36 + 38);
    EXPECT_EQ(bits(parsedValue("1e38")), bits(expected));
    EXPECT_EQ(bits(parsedValue("1" + std::string(38, '0'))), bits(expected));
}

// Successive fields of one line: each starts right after the character that ended the last.
TEST(NumberParser, SuccessiveFieldsOfOneLine) {
    const struct {
        const char* text;
        std::vector<double> values;
    } lines[] = {
        {"5-3", {5.0, 3.0}},
        {"1,2,3", {1.0, 2.0, 3.0}},
        {"  1   2   3", {1.0, 2.0, 3.0}},
        {"1.2.3", {fixedPoint((std::uint64_t{1} << 32) + 858993459), 3.0}},
        {"1e5 2", {100000.0, 2.0}},
        {"1e 5", {1.0, 5.0}},
        {"-+7", {0.0, 7.0}},
        {"1 2", {1.0, 2.0, 0.0, 0.0}},  // past the line's end: +0.0, never stale bytes
    };
    for (const auto& l : lines) {
        SCOPED_TRACE(l.text);
        const StoredLine line(l.text);
        FieldCursor cursor = line.cursor();
        for (const double expected : l.values) {
            const double value = parseNumber(cursor);
            EXPECT_EQ(bits(value), bits(expected)) << shown(value);
        }
    }
}

TEST(NumberParser, LineEndIsConsumedAndNothingIsReadBeyond) {
    // Stale bytes lie past the stored line, as they do in the line buffer.
    const std::uint8_t bytes[] = {'4', 0x0A, '9', '9', 0x0A};
    FieldCursor cursor{std::span<const std::uint8_t>(bytes, 2), 0};
    EXPECT_EQ(parseNumber(cursor), 4.0);
    EXPECT_EQ(cursor.terminator, 0x0A);
    EXPECT_EQ(cursor.position, 2u);
    EXPECT_EQ(bits(parseNumber(cursor)), bits(0.0));
    EXPECT_EQ(cursor.position, 2u);
    EXPECT_EQ(parseCount(cursor), 0u);
    EXPECT_EQ(cursor.terminator, 0x0A);
}

TEST(NumberParser, TerminatorIsTheCharacterThatEndedTheField) {
    const StoredLine line("1 2#");
    FieldCursor cursor = line.cursor();
    EXPECT_EQ(parseNumber(cursor), 1.0);
    EXPECT_EQ(cursor.terminator, ' ');
    EXPECT_EQ(parseNumber(cursor), 2.0);
    EXPECT_EQ(cursor.terminator, '#');
    const StoredLine exponent("2e3\t");
    cursor = exponent.cursor();
    EXPECT_EQ(parseNumber(cursor), 2000.0);
    EXPECT_EQ(cursor.terminator, '\t');
    EXPECT_EQ(cursor.position, 4u);
}

// The fast path against the plain method: every field of a line, read one after another by
// both, must give the same bits, end in the same place, and say the same of its form.
// A line that ends in a byte other than a digit is also read padded, with digits after it
// that no field may take.
void expectSameAsPlainOnce(std::span<const std::uint8_t> line, bool padded);

void expectSameAsPlain(std::span<const std::uint8_t> line) {
    expectSameAsPlainOnce(line, false);
    if (line.empty() || (line.back() >= '0' && line.back() <= '9'))
        return;
    std::vector<std::uint8_t> padded(line.begin(), line.end());
    padded.insert(padded.end(), kLinePadding, '7');
    expectSameAsPlainOnce(std::span(padded).first(line.size()), true);
}

void expectSameAsPlainOnce(std::span<const std::uint8_t> line, bool padded) {
    SCOPED_TRACE(padded ? "padded" : "not padded");
    FieldCursor fast{.line = line, .paddedLine = padded};
    FieldCursor plain{line, 0};
    bool everyFieldFormed = true;
    for (int field = 0; field < 40 && !(fast.atLineEnd() && plain.atLineEnd()); ++field) {
        const std::size_t start = plain.position;
        bool fastDigits = false;
        bool plainDigits = false;
        const double fastValue = parseNumber(fast, fastDigits);
        const double plainValue = parseNumberPlain(plain, plainDigits);
        ASSERT_EQ(bits(fastValue), bits(plainValue))
            << "field " << field << ": " << shown(fastValue) << " against " << shown(plainValue);
        ASSERT_EQ(fast.position, plain.position) << "field " << field;
        ASSERT_EQ(fast.terminator, plain.terminator) << "field " << field;
        ASSERT_EQ(fastDigits, plainDigits) << "field " << field;
        ASSERT_EQ(fast.wellFormed, plain.wellFormed) << "field " << field;
        const std::size_t end = std::min(plain.position, line.size());
        everyFieldFormed &= start < end && isWellFormedField(line.subspan(start, end - start));
        ASSERT_EQ(plain.wellFormed, everyFieldFormed) << "field " << field;
    }
}

std::vector<std::uint8_t> bytesOf(std::string_view text, bool lineFeed = true) {
    std::vector<std::uint8_t> bytes(text.begin(), text.end());
    if (lineFeed)
        bytes.push_back(0x0A);
    return bytes;
}

TEST(NumberParserFastPath, AwkwardFieldsAsThePlainMethodReadsThem) {
    const char* const lines[] = {
        "0",
        "-0",
        "+0",
        "0.",
        ".0",
        ".",
        "-.",
        "+.",
        "-",
        "+",
        "",
        " ",
        "   7   ",
        "0.5 -2.25 0.1 0.001",
        "9007199254740993 9007199254740995 9007199254740997",
        "2097151.999999999 2097152 2097152.5 2097151.9999999999",  // either side of 2^21
        "4294967295.999999999 4294967296.000000001 18446744073709551615.5",
        "9999999999999999999 99999999999999999999 1000000000000000000.25",  // 19, 20 digits
        "0000000000000000000001.5 00000000000000000000000000",
        "1.000000000 1.0000000001 0.999999999 0.9999999999 1.123456789123456789",
        "1e5 1E5 1e+5 1e-5 1e 1e+ 1e- 1ex 3.e2 .e5 -e5 1.5e-3 1.5E 12e2.5",
        "5-3 1,2,3 1.2.3 -+7 +-7 --5 ++5 + 5 - 5 +5 -5 7# 7#8",
        "O.5 a b c d red 1x 2y3 0x1F 64.5 1/2 1:2 1;2 (1) [2]",
        "\x7F 1\1772 \xC3\xA9 1.\xFF",  // octal: a hex escape would take the 2 too
        "-0.0000000001 -0.000000001 0.0000000009 -1.11022e-16",
        "340282366920938463463374607431768211455 340282366920938463463374607431768211456",
        "  +  + 4  - 3 +- 2",
    };
    for (const std::string_view text : lines) {
        SCOPED_TRACE(std::string(text));
        expectSameAsPlain(bytesOf(text));
        expectSameAsPlain(bytesOf(text, false));  // a line cut short of its LF
        // Each field alone too: the form a line remembers is that of its first bad field.
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t blank = std::min(text.find(' ', at + 1), text.size());
            expectSameAsPlain(bytesOf(text.substr(at, blank - at)));
            at = blank;
        }
    }
}

// Random lines from the characters numbers are made of, each field also on its own.
TEST(NumberParserFastPath, RandomLinesAsThePlainMethodReadsThem) {
    constexpr std::uint64_t kSeed = 18;
    Random random(kSeed);
    SCOPED_TRACE("seed " + std::to_string(kSeed));
    static constexpr char kAlphabet[] = "0123456789012345678901234567890123456789....  ++--eE#x,";
    for (int round = 0; round < 200000; ++round) {
        std::string text;
        const std::size_t fields = 1 + random.below(6);
        for (std::size_t f = 0; f < fields; ++f) {
            if (random.chance(0.3)) {
                // Any mix of the characters.
                const std::size_t length = random.below(30);
                for (std::size_t i = 0; i < length; ++i)
                    text += kAlphabet[random.below(sizeof kAlphabet - 1)];
            } else {
                // A number written as a writer would, now and then bent.
                if (random.chance(0.3))
                    text += random.chance(0.5) ? '-' : '+';
                const std::size_t whole = random.below(random.chance(0.1) ? 24 : 8);
                for (std::size_t i = 0; i < whole; ++i)
                    text += static_cast<char>('0' + random.below(10));
                if (random.chance(0.7)) {
                    text += '.';
                    const std::size_t fraction = random.below(random.chance(0.1) ? 16 : 10);
                    for (std::size_t i = 0; i < fraction; ++i)
                        text += static_cast<char>('0' + random.below(10));
                }
                if (random.chance(0.1))
                    text += "e" + std::to_string(static_cast<int>(random.below(40)) - 20);
            }
            text += random.chance(0.9)
                        ? " "
                        : std::string(1, kAlphabet[random.below(sizeof kAlphabet - 1)]);
        }
        SCOPED_TRACE(text);
        const bool lineFeed = random.chance(0.9);
        expectSameAsPlain(bytesOf(text, lineFeed));
        if (::testing::Test::HasFatalFailure())
            return;
    }
}

TEST(NumberParser, WellFormedFields) {
    const struct {
        const char* consumed;  // what one field took, its terminator included
        bool number;
        bool count;
    } cases[] = {
        {"5 ", true, true},     {"  5\n", true, true},  {"5#", true, true},
        {"5", true, true},      {"-5 ", true, false},   {"+5 ", true, false},
        {"5. ", true, false},   {".5 ", true, false},   {"-.5\n", true, false},
        {"1e5 ", true, false},  {"1E-5 ", true, false}, {"2.5e+3#", true, false},
        {"3.e2 ", true, false}, {". ", false, false},   {"- ", false, false},
        {"+ ", false, false},   {"\n", false, false},   {" ", false, false},
        {"", false, false},     {"O", false, false},    {"1x", false, false},
        {"5-", false, false},   {"1,", false, false},   {"1.2.", false, false},
        {"+-7 ", false, false}, {"++5 ", false, false}, {"+ 5 ", false, false},
        {"1e ", false, false},  {"1e+ ", false, false}, {"1e5x", false, false},
        {".e5 ", false, false}, {"5\t", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.consumed);
        const std::string_view text(c.consumed);
        const std::vector<std::uint8_t> bytes(text.begin(), text.end());
        EXPECT_EQ(isWellFormedField(bytes), c.number);
        EXPECT_EQ(isWellFormedCount(bytes), c.count);
    }
}

// A line's cursor remembers the first field that was not well formed, for numbers and counts.
TEST(NumberParser, CursorTellsALineThatNeedsACloserLook) {
    const struct {
        const char* text;
        int numbers;  // read with parseNumber, then one count
        bool wellFormed;
    } cases[] = {
        {"1 2 3 4", 4, true},  {"1 2 3", 4, false},    {"1 2 3 O.5", 4, false},
        {"1,2,3,4", 4, false}, {"1 2 3 4 5", 4, true}, {"1 2 3 4#", 4, true},
        {"3", 0, true},        {"3x", 0, false},       {"", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const StoredLine line(c.text);
        FieldCursor cursor = line.cursor();
        if (c.numbers == 0)
            parseCount(cursor);
        for (int i = 0; i < c.numbers; ++i) parseNumber(cursor);
        EXPECT_EQ(cursor.wellFormed, c.wellFormed);
    }
}

struct CountCase {
    const char* name;
    const char* text;
    std::vector<std::uint32_t> counts;
};

void PrintTo(const CountCase& c, std::ostream* os) {
    *os << c.name;
}

const CountCase kCountCases[] = {
    {"TwoCounts", "320 200", {320, 200}},
    {"LeadingBlanks", "   4", {4}},
    {"PlusEndsAtOnce", "+5", {0, 5}},
    {"MinusEndsAtOnce", "-5", {0, 5}},
    {"LargestCount", "4294967295", {4294967295u}},
    {"KeptModulo", "4294967301", {5}},
    {"WrapsToZero", "4294967296", {0}},
    {"PointEndsCount", "320.0 200.0", {320, 0, 200, 0}},
    {"NoDigits", "x", {0, 0}},
};

class CountField : public ::testing::TestWithParam<CountCase> {};

TEST_P(CountField, SuccessiveCounts) {
    const CountCase& c = GetParam();
    const StoredLine line(c.text);
    FieldCursor cursor = line.cursor();
    for (const std::uint32_t expected : c.counts) EXPECT_EQ(parseCount(cursor), expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, CountField, ::testing::ValuesIn(kCountCases),
                         [](const auto& tested) { return std::string(tested.param.name); });

}  // namespace
}  // namespace morvante::testing
