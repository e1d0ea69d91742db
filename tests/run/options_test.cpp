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
        {"-j1", 1},  {"-j64", 64},   {"-j1024", 1024}, {"-j0", 0},
        {"-j", 0},   {"-j-3", 0},    {"-j2x", 0},      {"-j+2", 0},
        {"-j 2", 0}, {"-j99999", 0}, {"-j1025", 0},    {"-j4294967297", 0},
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

TEST(Options, OutputPathTakesTheNextWordWhateverItHolds) {
    const Arguments a = read({"scene", "-o", "-bn.png", "-bs"});
    EXPECT_EQ(a.error, "");
    EXPECT_EQ(a.options.outputPath, "-bn.png");
    EXPECT_EQ(a.commandLine, "scene -bs");  // the path is ours: the switch search never sees it
    const Arguments last = read({"scene", "-o", "a.IMG", "-o", "b.png"});
    EXPECT_EQ(last.options.outputPath, "b.png");
    EXPECT_EQ(last.commandLine, "scene");
}

TEST(Options, OutputPathMissingIsRefused) {
    for (const std::vector<const char*>& words :
         {std::vector<const char*>{"scene", "-o"}, {"scene", "-o", ""}}) {
        const Arguments a = read(words);
        EXPECT_NE(a.error.find("-o takes the path"), std::string::npos) << a.error;
    }
}

TEST(Options, PngForADotPngEndInAnyCase) {
    struct Case {
        const char* path;
        bool png;
    };
    const Case cases[] = {{"a.png", true},  {"a.PNG", true},      {"dir/a.Png", true},
                          {".png", true},   {"a.pngx", false},    {"apng", false},
                          {"a.IMG", false}, {"a.png.IMG", false}, {"png", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Options options;
        options.outputPath = c.path;
        EXPECT_EQ(wantsPng(options), c.png);
    }
}

TEST(Options, HelpAndVersionOnlyAsTheOnlyWord) {
    EXPECT_EQ(read({"--help"}).request, Request::help);
    EXPECT_EQ(read({"-h"}).request, Request::help);
    EXPECT_EQ(read({"--version"}).request, Request::version);
    for (const std::vector<const char*>& words : {std::vector<const char*>{"--help", "x"},
                                                  {"scene", "--help"},
                                                  {"scene", "-h"},
                                                  {"scene", "--version"},
                                                  {"-H"},
                                                  {"--Help"},
                                                  {" --help"}}) {
        const Arguments a = read(words);
        EXPECT_EQ(a.request, Request::run) << words[0];
        EXPECT_EQ(a.error, "");
    }
}

// Where the first word's blanks that belong to the name end in the joined line.
TEST(Options, QuotedUpToIsTheFirstWordsLastByteThatIsNoBlank) {
    struct Case {
        std::vector<const char*> words;
        std::string commandLine;
        std::size_t quotedUpTo;
    };
    const Case cases[] = {
        {{"my scene.nff", "-bs"}, "my scene.nff -bs", 12},
        {{"  my scene  ", "-v", "x"}, "  my scene   x", 10},
        {{"scene"}, "scene", 5},
        {{"   "}, "   ", 0},
        {{"", "scene"}, " scene", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.commandLine);
        const Arguments a = read(c.words);
        EXPECT_EQ(a.commandLine, c.commandLine);
        EXPECT_EQ(a.quotedUpTo, c.quotedUpTo);
    }
}

}  // namespace
}  // namespace morvante::testing
