// The progress line on a terminal's standard error, and standard output untouched by it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iomanip>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "support/e2e_helpers.h"

namespace morvante::testing {
namespace {

constexpr int kRows = 300;
constexpr std::string_view kSaveCursor = "\0337";
constexpr std::string_view kErase = "\0338\033[K";

// Small spheres in one group, traced without bounding volumes: every ray walks them all; 4000
// take over a second on one thread.
std::string slowScene(int spheres) {
    std::ostringstream text;
    text << "v\nfrom 0 0 -10\nat 0 0 0\nup 0 1 0\nangle 40\nhither 1\nresolution " << kRows << " "
         << kRows << "\nl 5 5 -10\nf 0.8 0.6 0.2 0.8 0 0 0 1\n";
    text << std::fixed << std::setprecision(2);
    for (int i = 0; i < spheres; ++i) {
        text << "s " << (i % 40) * 0.1 - 2 << " " << (i / 40) * 0.04 - 2 << " " << i * 0.01
             << " 0.04\n";
    }
    return text.str();
}

// The updates between the saved cursor and the final erase, each after its own erase.
std::vector<std::string> progressUpdates(std::string_view terminal) {
    std::vector<std::string> updates;
    if (!terminal.starts_with(kSaveCursor) || !terminal.ends_with(kErase)) {
        ADD_FAILURE() << "the terminal got " << ::testing::PrintToString(std::string(terminal));
        return updates;
    }
    terminal.remove_prefix(kSaveCursor.size());
    terminal.remove_suffix(kErase.size());
    while (!terminal.empty()) {
        if (!terminal.starts_with(kErase)) {
            ADD_FAILURE() << "an update does not start by erasing the last one: "
                          << ::testing::PrintToString(std::string(terminal));
            break;
        }
        terminal.remove_prefix(kErase.size());
        const std::size_t next = terminal.find(kErase);
        updates.emplace_back(terminal.substr(0, next));
        terminal.remove_prefix(next == std::string_view::npos ? terminal.size() : next);
    }
    return updates;
}

// The digit runs of `text` where `form` has "#"; every other byte must be as in `form`.
// Empty when the text does not have that form.
std::vector<std::string> digitFields(std::string_view text, std::string_view form) {
    std::vector<std::string> fields;
    std::size_t at = 0;
    for (const char expected : form) {
        if (expected != '#') {
            if (at >= text.size() || text[at] != expected)
                return {};
            ++at;
            continue;
        }
        const std::size_t first = at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
        if (at == first)
            return {};
        fields.emplace_back(text.substr(first, at - first));
    }
    if (at != text.size())
        return {};
    return fields;
}

struct ProgressCase {
    const char* name;
    const char* threads;  // the -j switch
    int spheres;          // enough for a second or more of tracing on those threads
};

void PrintTo(const ProgressCase& c, std::ostream* out) {
    *out << c.name;
}

class Progress : public ::testing::TestWithParam<ProgressCase> {};

// With threads the line counts rows written, which come in row order, as with one thread.
TEST_P(Progress, ShownOnTerminalAndErasedWhileOutputStaysTheSame) {
    const ProgressCase& c = GetParam();
    TempDir dir;
    writeFile(dir.file("slow.nff"), slowScene(c.spheres));
    // The plain chain walk keeps the scene slow enough for the line to show.
    const ProcessResult piped =
        runIn(dir.path().string(), {"slow.nff", "-bn", "--chain-walk", c.threads});
    ASSERT_EQ(piped.status, 0);
    const std::string pipedImage = readFile(dir.file("slow.IMG"));
    std::remove(dir.file("slow.IMG").c_str());

    ChildSetup onTerminal;
    onTerminal.errorOnTerminal = true;
    const ProcessResult run = runMorvanteBinary({"slow.nff", "-bn", "--chain-walk", c.threads},
                                                dir.path().string(), onTerminal);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(maskDurations(run.out), successTranscript({false, false, 0, 0}));
    EXPECT_EQ(maskDurations(run.out), maskDurations(piped.out));
    EXPECT_TRUE(readFile(dir.file("slow.IMG")) == pipedImage) << "the picture changed";

    const std::vector<std::string> updates = progressUpdates(run.err);
    ASSERT_FALSE(updates.empty()) << "no progress in " << run.seconds << " s";
    EXPECT_LE(updates.size(), static_cast<std::size_t>(10 * run.seconds) + 1)
        << "updated more than a few times a second";
    int lastRow = 0;
    for (const std::string& update : updates) {
        SCOPED_TRACE(update);
        const std::vector<std::string> fields =
            digitFields(update, "[row # of #, #%, elapsed #:#:#, about #:#:# left]");
        ASSERT_EQ(fields.size(), 9u);
        for (const std::size_t twoDigits : {4u, 5u, 7u, 8u})
            EXPECT_EQ(fields[twoDigits].size(), 2u);
        const int row = std::stoi(fields[0]);
        const int percent = std::stoi(fields[2]);
        EXPECT_EQ(std::stoi(fields[1]), kRows);
        EXPECT_GT(row, lastRow);
        EXPECT_LT(row, kRows);
        EXPECT_GE(percent, row * 100 / kRows);
        EXPECT_LE(percent, (row * 100 + kRows - 1) / kRows);
        lastRow = row;
    }
}

// On a narrow terminal the line takes a shorter form, never more columns than the line has
// left after "Tracing " (less one, where a terminal would wrap): nothing is left behind.
TEST(ProgressOnANarrowTerminal, ShorterFormsThatNeverWrap) {
    TempDir dir;
    writeFile(dir.file("slow.nff"), slowScene(4000));
    const char* const forms[] = {"[row # of #, #%, elapsed #:#:#, about #:#:# left]",
                                 "[row # of #, #%, about #:#:# left]", "[#%, about #:#:# left]",
                                 "[#%]"};
    for (const unsigned short columns : {40, 16}) {
        SCOPED_TRACE(columns);
        ChildSetup narrow;
        narrow.errorOnTerminal = true;
        narrow.terminalColumns = columns;
        const ProcessResult run = runMorvanteBinary({"slow.nff", "-bn", "--chain-walk", "-j1"},
                                                    dir.path().string(), narrow);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(maskDurations(run.out), successTranscript({false, false, 0, 0}));
        const std::vector<std::string> updates = progressUpdates(run.err);
        ASSERT_FALSE(updates.empty()) << "no progress in " << run.seconds << " s";
        for (const std::string& update : updates) {
            SCOPED_TRACE(update);
            EXPECT_LE(update.size(), columns - std::string("Tracing ").size() - 1u);
            const bool formed = std::any_of(std::begin(forms), std::end(forms), [&](auto form) {
                return !digitFields(update, form).empty();
            });
            EXPECT_TRUE(formed);
        }
    }
}

// Under ThreadSanitizer the binary traces many times slower: fewer spheres fill the second.
#if defined(__SANITIZE_THREAD__)
constexpr int kThreadedSpheres = 1000;
#else
constexpr int kThreadedSpheres = 8000;
#endif

const auto kCaseName = [](const auto& row) { return std::string(row.param.name); };
INSTANTIATE_TEST_SUITE_P(OneThread, Progress, ::testing::Values(ProgressCase{"J1", "-j1", 4000}),
                         kCaseName);
INSTANTIATE_TEST_SUITE_P(Threaded, Progress,
                         ::testing::Values(ProgressCase{"J2", "-j2", kThreadedSpheres}), kCaseName);

}  // namespace
}  // namespace morvante::testing
