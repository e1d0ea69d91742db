// Our own switches: taken out of the command line, values checked, every other word kept.
#include "run/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace morvante::testing {
namespace {

Arguments read(const std::vector<const char*>& words) {
    return readArguments(std::span<const char* const>(words.data(), words.size()));
}

TEST(Options, OursAreTakenOutAndTheRestJoinedAsTyped) {
    const Arguments a = read({"scene", "-j4", "-bs", "-v", "x", "--chain-walk"});
    EXPECT_EQ(a.error, "");
    EXPECT_EQ(a.commandLine, "scene -bs x");
    EXPECT_EQ(a.options.threads, 4u);
    EXPECT_TRUE(a.options.statistics);
    EXPECT_TRUE(a.options.chainWalk);
}

TEST(Options, NoneGivenLeavesTheDefaults) {
    const Arguments a = read({"  scene", "-bb"});
    EXPECT_EQ(a.commandLine, "  scene -bb");
    EXPECT_EQ(a.options.threads, 0u);
    EXPECT_FALSE(a.options.statistics);
    EXPECT_FALSE(a.options.chainWalk);
}

TEST(Options, TheFirstWordIsAlwaysTheSceneName) {
    const Arguments a = read({"-j4", "-v"});
    EXPECT_EQ(a.error, "");
    EXPECT_EQ(a.commandLine, "-j4");
    EXPECT_EQ(a.options.threads, 0u);
    EXPECT_TRUE(a.options.statistics);
}

TEST(Options, LookalikesAreLeftToTheSystemsRules) {
    const Arguments a = read({"scene", "-V", "-J4", "-vv", "--chain", "-x"});
    EXPECT_EQ(a.error, "");
    EXPECT_EQ(a.commandLine, "scene -V -J4 -vv --chain -x");
}

TEST(Options, ThreadCountsFromOneTo1024) {
    struct Case {
        const char* word;
        std::uint32_t threads;  // 0: refused
    };
    const Case cases[] = {
        {"-j1", 1},  {"-j64", 64}, {"-j1024", 1024}, {"-j0", 0},     {"-j", 0},    {"-j-3", 0},
        {"-j2x", 0}, {"-j+2", 0},  {"-j 2", 0},      {"-j99999", 0}, {"-j1025", 0},
        {"-j4294967297", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        const Arguments a = read({"scene", c.word});
        if (c.threads == 0) {
            EXPECT_NE(a.error.find(c.word), std::string::npos) << a.error;
        } else {
            EXPECT_EQ(a.error, "");
            EXPECT_EQ(a.options.threads, c.threads);
        }
    }
}

}  // namespace
}  // namespace morvante::testing
