// The console's bytes and the decimal printing of unsigned 32-bit values.
#include "run/console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>

#include "run/decimal.h"

namespace morvante::testing {
namespace {

std::string printed(std::uint32_t value) {
    std::string captured;
    Console console(&captured);
    console.printDecimal(value);
    return captured;
}

TEST(PrintDecimal, DigitsOnlyForEveryDigitCount) {
    struct Case {
        std::uint32_t value;
        const char* digits;
    };
    const Case cases[] = {
        {0, "0"},
        {7, "7"},
        {9, "9"},
        {10, "10"},
        {99, "99"},
        {100, "100"},
        {101, "101"},
        {999, "999"},
        {1000, "1000"},
        {1005, "1005"},
        {9999, "9999"},
        {10000, "10000"},
        {10001, "10001"},
        {99999, "99999"},
        {100000, "100000"},
        {123456, "123456"},
        {1000000, "1000000"},
        {9999999, "9999999"},
        {10000000, "10000000"},
        {99999999, "99999999"},
        {100000000, "100000000"},
        {999999999, "999999999"},
        {1000000000, "1000000000"},
        {1000000001, "1000000001"},
        {4000000000, "4000000000"},
        {4294967294, "4294967294"},
        {4294967295, "4294967295"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(printed(c.value), c.digits);  // no blank, no sign, no line end
    }
}

TEST(PrintDecimal, MatchesPlainDecimalOverRangesAndSamples) {
    // Every value up to 100000 covers each pair position with every remainder, leading
    // zeros included; the samples reach the ten-digit values.
    DecimalDigits digits;
    for (std::uint32_t value = 0; value <= 100000; ++value)
        ASSERT_EQ(digits.of(value), std::to_string(value)) << value;
    std::mt19937 generator(20240601u);
    for (int i = 0; i < 20000; ++i) {
        const std::uint32_t value = generator();
        ASSERT_EQ(digits.of(value), std::to_string(value)) << "seed 20240601, sample " << i;
    }
}

TEST(PrintDecimal, OneDigitsObjectServesManyValues) {
    // A long value first must leave nothing of itself in a later, shorter one.
    DecimalDigits digits;
    EXPECT_EQ(digits.of(4294967295u), "4294967295");
    EXPECT_EQ(digits.of(5), "5");
    EXPECT_EQ(digits.of(40), "40");
    EXPECT_EQ(digits.of(0), "0");
}

TEST(Console, CaptureKeepsEveryByteUnchanged) {
    // Code page 437 text: the rule byte, BEL, lone CRs and NUL go out exactly as given.
    std::string all;
    for (int byte = 0; byte < 256; ++byte) all += static_cast<char>(byte);
    std::string captured;
    Console console(&captured);
    console.write(all);
    console.write("");
    console.write("\rNot enough memory!\r\n\a");
    EXPECT_EQ(captured, all + "\rNot enough memory!\r\n\a");
}

TEST(Console, LineAndRuleEndWithCarriageReturnLineFeed) {
    std::string captured;
    Console console(&captured);
    console.line("MORVANTE 1.0");
    console.line("");
    console.rule(kDotRule);
    console.rule(',');
    console.write("Parsing ");
    console.printDecimal(12);
    EXPECT_EQ(captured, "MORVANTE 1.0\r\n\r\n" + std::string(31, '\xF9') + "\r\n" +
                            std::string(31, ',') + "\r\nParsing 12");
}

// In a child process: standard output made a raw terminal (or a pipe), the locale's character
// set given by LC_ALL, one rule byte written; ends with 0 when `expected` came out.
[[noreturn]] void writeThroughStandardOutput(bool terminal, const char* locale,
                                             const std::string& expected) {
    int reader = -1;
    int writer = -1;
    if (terminal) {
        reader = posix_openpt(O_RDWR | O_NOCTTY);
        if (reader < 0 || grantpt(reader) != 0 || unlockpt(reader) != 0)
            std::_Exit(2);
        writer = open(ptsname(reader), O_RDWR | O_NOCTTY);
        termios settings{};
        if (writer < 0 || tcgetattr(writer, &settings) != 0)
            std::_Exit(2);
        cfmakeraw(&settings);  // no CR added before LF
        tcsetattr(writer, TCSANOW, &settings);
    } else {
        int ends[2];
        if (pipe(ends) != 0)
            std::_Exit(2);
        reader = ends[0];
        writer = ends[1];
    }
    dup2(writer, STDOUT_FILENO);
    setenv("LC_ALL", locale, 1);
    Console console = Console::standardOutput();
    console.write(
        "a\xF9"
        "b\r\n\a");
    std::string got;
    pollfd ready{reader, POLLIN, 0};
    while (got.size() < expected.size() && poll(&ready, 1, 2000) > 0) {
        char chunk[64];
        const ssize_t n = read(reader, chunk, sizeof chunk);
        if (n <= 0)
            break;
        got.append(chunk, static_cast<std::size_t>(n));
    }
    std::_Exit(got == expected ? 0 : 1);
}

TEST(ConsoleDeathTest, RuleByteIsShownAsBulletOnUtf8TerminalOnly) {
    if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr)
        GTEST_SKIP() << "no C.UTF-8 locale";
    std::setlocale(LC_CTYPE, "C");
    EXPECT_EXIT(writeThroughStandardOutput(true, "C.UTF-8", "a\u2219b\r\n\a"),
                ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(writeThroughStandardOutput(true, "C",
                                           "a\xF9"
                                           "b\r\n\a"),
                ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(writeThroughStandardOutput(false, "C.UTF-8",
                                           "a\xF9"
                                           "b\r\n\a"),
                ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace morvante::testing
