// The console lines around the phases: banner, usage text, bounding report, closing report.
#include "run/reports.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "run/clock.h"

namespace morvante::testing {
namespace {

const std::string kDots(31, '\xF9');

// The unsigned decimal that starts at `at` in `text`, and moves `at` past it.
std::uint32_t numberAt(const std::string& text, std::size_t& at) {
    std::uint64_t value = 0;
    const std::size_t first = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9')
        value = value * 10 + static_cast<std::uint64_t>(text[at++] - '0');
    EXPECT_GT(at, first) << "no digits at " << first << " in " << text;
    return static_cast<std::uint32_t>(value);
}

TEST(Reports, BannerBytes) {
    std::string captured;
    Console console(&captured);
    printBanner(console);
    EXPECT_EQ(captured,
              std::string(31, ',') + "\r\nMORVANTE 1.0\r\n" + std::string(31, '\'') + "\r\n");
}

TEST(Reports, UsageTextBytes) {
    std::string captured;
    Console console(&captured);
    printUsage(console);
    EXPECT_EQ(captured, "Usage: MORVANTE file[.NFF] [-?]\r\n" + kDots +
                            "\r\n"
                            "Ops: -bn = No bounding volumes\r\n"
                            "     -bs = Use bounding spheres\r\n"
                            "     -bb = Use bounding boxes\r\n");
}

struct BoundingReportCase {
    const char* name;
    BoundingMode mode;
    BoundingCounts counts;
    const char* lines;  // what follows "time: N s"
};

const BoundingReportCase kBoundingReportCases[] = {
    {"NoneShowsNoCount", BoundingMode::none, {14, 6}, ""},
    {"SpheresShowsSphereCount", BoundingMode::spheres, {14, 6}, "\r\nBounding spheres: 14"},
    {"BoxesShowsBoxCount", BoundingMode::boxes, {14, 6}, "\r\nBounding boxes: 6"},
    {"BothShowsBothCounts",
     BoundingMode::both,
     {14, 6},
     "\r\nBounding spheres: 14\r\nBounding boxes: 6"},
    {"ZeroCountsAreShown",
     BoundingMode::both,
     {0, 0},
     "\r\nBounding spheres: 0\r\nBounding boxes: 0"},
    {"LargestCounts",
     BoundingMode::both,
     {4294967295u, 1000000000u},
     "\r\nBounding spheres: 4294967295\r\nBounding boxes: 1000000000"},
};

// The case name, instead of the bytes of the whole row, in test listings.
void PrintTo(const BoundingReportCase& c, std::ostream* out) {
    *out << c.name;
}

class BoundingReport : public ::testing::TestWithParam<BoundingReportCase> {};

TEST_P(BoundingReport, TimeThenTheCountsTheModeAllows) {
    const BoundingReportCase& c = GetParam();
    std::string captured = "Parsing ";
    Console console(&captured);
    // Seven seconds before now, so the printed duration is a difference and not a reading.
    const std::uint32_t before = readClock();
    const std::uint32_t startTime = before - 7;
    const std::uint32_t boundedTime = printBoundingReport(console, startTime, c.mode, c.counts);
    const std::uint32_t after = readClock();
    EXPECT_LE(before, boundedTime);
    EXPECT_LE(boundedTime, after);

    const std::string prefix = "Parsing time: ";
    ASSERT_EQ(captured.compare(0, prefix.size(), prefix), 0) << captured;
    std::size_t at = prefix.size();
    EXPECT_EQ(numberAt(captured, at), boundedTime - startTime);
    EXPECT_EQ(captured.substr(at), std::string(" s") + c.lines);
}

INSTANTIATE_TEST_SUITE_P(Cases, BoundingReport, ::testing::ValuesIn(kBoundingReportCases),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(Reports, ClosingReportDurationsAreDifferencesOfOneReading) {
    std::string captured = "Tracing ";
    Console console(&captured);
    const std::uint32_t before = readClock();
    // Parsing began 100 s ago and tracing 40 s ago: the total is 60 s more than tracing.
    const std::uint32_t startTime = before - 100;
    const std::uint32_t boundedTime = before - 40;
    printClosingReport(console, startTime, boundedTime);
    const std::uint32_t after = readClock();

    const std::string prefix = "Tracing time: ";
    ASSERT_EQ(captured.compare(0, prefix.size(), prefix), 0) << captured;
    std::size_t at = prefix.size();
    const std::uint32_t tracing = numberAt(captured, at);
    const std::string middle = " s\r\nTotal time: ";
    ASSERT_EQ(captured.compare(at, middle.size(), middle), 0) << captured;
    at += middle.size();
    const std::uint32_t total = numberAt(captured, at);
    EXPECT_EQ(captured.substr(at), " s\r\n" + kDots + "\r\n");

    const std::uint32_t finishTime = boundedTime + tracing;
    EXPECT_LE(before, finishTime);
    EXPECT_LE(finishTime, after);
    EXPECT_EQ(total, finishTime - startTime);
    EXPECT_EQ(total - tracing, 60u);
}

TEST(Reports, DurationsWrapAsUnsignedDifferences) {
    // A start reading later than the clock's value gives the 32-bit difference, never a sign.
    std::string captured;
    Console console(&captured);
    const std::uint32_t startTime = readClock() + 2;
    const std::uint32_t boundedTime =
        printBoundingReport(console, startTime, BoundingMode::none, {});
    std::size_t at = std::string_view("time: ").size();
    const std::uint32_t shown = numberAt(captured, at);
    EXPECT_EQ(shown, static_cast<std::uint32_t>(boundedTime - startTime));
    EXPECT_GE(shown, 4294967294u);  // 2^32 - 2 plus the seconds that passed, if any
    EXPECT_EQ(captured.substr(at), " s");
}

}  // namespace
}  // namespace morvante::testing
