// Our own switches: taken out of the command line, values checked, every other word kept.
#include "run/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace morvante::testing {
namespace {

// Checks how readArguments sorts a list of words. Switches it recognises become options, the words
// it does not know are joined by single blanks into commandLine for parseCommandLine to read, and
// a refusal comes back as text in error. The first word stands apart: it is kept as the scene name
// whatever it looks like, unless it is a lone request for help or the version. Tests with tables
// mark a refused word by a zero or a false, and then look for that word in the error text.
Arguments read(const std::vector<const char*>& words) {
    return readArguments(std::span<const char* const>(words.data(), words.size()));
}

// A switch that is taken out leaves no extra blank behind: six words go in and three are joined.
// "-bs" is among those kept because the bounding mode is read later, from the joined line.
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
    // 0 means that no count was given. It cannot come from a switch, since "-j0" is refused.
    EXPECT_EQ(a.options.threads, 0u);
    EXPECT_FALSE(a.options.statistics);
    EXPECT_FALSE(a.options.chainWalk);
}

// Position alone decides: "-j4" in front sets no thread count, while the "-v" after it is still
// taken as a switch.
TEST(Options, TheFirstWordIsAlwaysTheSceneName) {
    const Arguments a = read({"-j4", "-v"});
    EXPECT_EQ(a.error, "");
    EXPECT_EQ(a.commandLine, "-j4");
    EXPECT_EQ(a.options.threads, 0u);
    EXPECT_TRUE(a.options.statistics);
}

// These switches match by exact case and as whole words, so neither a doubled letter nor a
// shortened "--chain" counts. A lookalike is no error, it just stays in the line.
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
    // Starting with "-j" is enough to claim a word, so a bad number is an error and is not passed
    // on. The last row is 2^32 + 1, which would turn into an acceptable 1 if the value wrapped at
    // 32 bits.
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
    // Both pairs leave the line, and the later path replaces the earlier one.
    const Arguments last = read({"scene", "-o", "a.IMG", "-o", "b.png"});
    EXPECT_EQ(last.options.outputPath, "b.png");
    EXPECT_EQ(last.commandLine, "scene");
}

// An empty word after "-o" is refused just as a missing one is.
TEST(Options, OutputPathMissingIsRefused) {
    for (const std::vector<const char*>& words :
         {std::vector<const char*>{"scene", "-o"}, {"scene", "-o", ""}}) {
        const Arguments a = read(words);
        EXPECT_NE(a.error.find("-o takes the path"), std::string::npos) << a.error;
    }
}

TEST(Options, HelpAndVersionOnlyAsTheOnlyWord) {
    EXPECT_EQ(read({"--help"}).request, Request::help);
    EXPECT_EQ(read({"-h"}).request, Request::help);
    EXPECT_EQ(read({"--version"}).request, Request::version);
    // With company, or in another spelling, these words ask for nothing and cause no error: the
    // request stays run. A leading blank is enough to spoil the match.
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
    // The first word opens the joined line, so a position in it is also a position in the line. In
    // the second row, two blanks, "my", a blank and "scene" make 10; the two trailing blanks are
    // not counted, though they stay in the line, where the joining blank follows them. A word of
    // blanks only gives 0, the value with which parseCommandLine treats no blank as part of the
    // name.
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

TEST(Options, BandsOfAtLeastOneRowWithinTheLargestPicture) {
    struct Case {
        const char* word;
        bool taken;
        RowBand band;
    };
    // The numbers are the first row and the count of rows, and their sum may reach 65535 but not
    // pass it: 65534 + 1 is taken, 65534 + 2 and 1 + 65535 are not. Leading zeros do not mean
    // octal, so "08" is 8. The last two rows would wrap at 32 bits to 0 and 1, both harmless
    // looking, and must be refused all the same.
    const Case cases[] = {
        {"-r0:1", true, {0, 1}},
        {"-r0:65535", true, {0, 65535}},
        {"-r65534:1", true, {65534, 1}},
        {"-r128:128", true, {128, 128}},
        {"-r007:08", true, {7, 8}},
        {"-r0:0", false, {}},
        {"-r65535:1", false, {}},
        {"-r1:65535", false, {}},
        {"-r65534:2", false, {}},
        {"-r", false, {}},
        {"-r5", false, {}},
        {"-r5:", false, {}},
        {"-r:5", false, {}},
        {"-r-1:5", false, {}},
        {"-r1:-5", false, {}},
        {"-r+1:5", false, {}},
        {"-r1:5:6", false, {}},
        {"-r1,5", false, {}},
        {"-r1 :5", false, {}},
        {"-r4294967296:1", false, {}},
        {"-r0:4294967297", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        const Arguments a = read({"scene", c.word, "-bs"});
        if (c.taken) {
            EXPECT_EQ(a.error, "");
            EXPECT_EQ(a.options.band, c.band);
            EXPECT_EQ(a.commandLine, "scene -bs");
        } else {
            EXPECT_NE(a.error.find(c.word), std::string::npos) << a.error;
            EXPECT_NE(a.error.find("-r0:128"), std::string::npos) << "no example: " << a.error;
        }
    }
}

TEST(Options, SizesOfOneTo65535PixelsEachWay) {
    struct Case {
        const char* word;
        PictureSize size;  // 0 x 0: refused
    };
    // Each side is checked by itself against 65535, so the largest square is allowed. The
    // separator is a small "x" only. 4294967297 would wrap at 32 bits to a valid width of 1.
    const Case cases[] = {
        {"-s1x1", {1, 1}},
        {"-s2048x2048", {2048, 2048}},
        {"-s65535x65535", {65535, 65535}},
        {"-s640x48", {640, 48}},
        {"-s007x08", {7, 8}},
        {"-s0x5", {}},
        {"-s5x0", {}},
        {"-s65536x5", {}},
        {"-s5x65536", {}},
        {"-s64", {}},
        {"-s64x", {}},
        {"-s64X64", {}},
        {"-s64x64x2", {}},
        {"-s4294967297x1", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        const Arguments a = read({"scene", c.word, "-bs"});
        if (c.size.width != 0) {
            EXPECT_EQ(a.error, "");
            EXPECT_EQ(a.options.size, c.size);
            EXPECT_EQ(a.commandLine, "scene -bs");
        } else {
            EXPECT_NE(a.error.find(c.word), std::string::npos) << a.error;
            EXPECT_NE(a.error.find("as in -s1024x768"), std::string::npos) << a.error;
        }
    }
    // The empty size also stands for no "-s" given. As a side of 0 is refused, a switch can never
    // produce it.
    EXPECT_EQ(read({"scene"}).options.size, PictureSize{});
    // Without a digit after "-s" the word is no size at all, and passed over as before.
    for (const char* word : {"-s", "-sx64", "-s-4x4", "-s+4x4", "-s 4x4", "-sphere"}) {
        SCOPED_TRACE(word);
        const Arguments a = read({"scene", word, "-bs"});
        EXPECT_EQ(a.error, "");
        EXPECT_EQ(a.options.size, PictureSize{});
        EXPECT_EQ(a.commandLine, "scene " + std::string(word) + " -bs");
    }
}

// The two switches clash in either role only by the kind of file named, and the extension is
// recognised in capitals too. The image case has "-o" before "-r", so a band is also accepted
// after the path is known.
TEST(Options, ABandIsNoPngButMayGoWhereAnImageWould) {
    const Arguments png = read({"scene", "-r0:4", "-o", "out.PNG"});
    EXPECT_NE(png.error.find("a PNG is none"), std::string::npos) << png.error;
    EXPECT_NE(png.error.find("out.PNG"), std::string::npos) << png.error;
    const Arguments image = read({"scene", "-o", "out/pic.IMG", "-r0:4"});
    EXPECT_EQ(image.error, "");
    EXPECT_EQ(image.options.outputPath, "out/pic.IMG");
    EXPECT_EQ(image.options.band, (RowBand{0, 4}));
}

TEST(Options, NoBandIsTheWholePictureAndTheLastBandGivenCounts) {
    EXPECT_EQ(read({"scene"}).options.band, RowBand{});
    // The second band replaces the first and is not merged with it: rows 0 to 3 are dropped, and 8
    // and 9 remain.
    const Arguments a = read({"scene", "-r0:4", "-j2", "-r8:2"});
    EXPECT_EQ(a.error, "");
    EXPECT_EQ(a.options.band, (RowBand{8, 2}));
    EXPECT_EQ(a.commandLine, "scene");
    // "-R" is not ours, and the scene name is never a switch.
    const Arguments other = read({"-r0:1", "-R0:1"});
    EXPECT_EQ(other.commandLine, "-r0:1 -R0:1");
    EXPECT_EQ(other.options.band, RowBand{});
}

TEST(Options, ConesAndSamplesAreOurs) {
    const Arguments a = read({"scene", "-c", "-bb", "-a4"});
    EXPECT_EQ(a.error, "");
    EXPECT_EQ(a.commandLine, "scene -bb");
    EXPECT_TRUE(a.options.cones);
    EXPECT_EQ(a.options.samplesPerSide, 4u);
    const Arguments none = read({"scene"});
    EXPECT_FALSE(none.options.cones);
    // Without "-a" the value is 1, the same as "-a1" gives, so this option has no separate mark
    // for not given.
    EXPECT_EQ(none.options.samplesPerSide, 1u);
    // Lookalikes stay the system's words.
    const Arguments alike = read({"scene", "-C", "-A4", "-cc", "--c"});
    EXPECT_EQ(alike.error, "");
    EXPECT_EQ(alike.commandLine, "scene -C -A4 -cc --c");
    EXPECT_FALSE(alike.options.cones);
}

TEST(Options, SamplesPerSideFromOneToSixteen) {
    struct Case {
        const char* word;
        std::uint32_t samples;  // 0: refused
    };
    // As with "-j", the prefix claims the word and the rest must be a plain number. 4294967300 is
    // 2^32 + 4, which would pass as 4 if it wrapped at 32 bits.
    const Case cases[] = {
        {"-a1", 1},  {"-a2", 2},  {"-a16", 16}, {"-a0", 0},  {"-a", 0},           {"-a17", 0},
        {"-a-2", 0}, {"-a+2", 0}, {"-a4x", 0},  {"-a 4", 0}, {"-a4294967300", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        const Arguments a = read({"scene", c.word});
        if (c.samples == 0) {
            EXPECT_NE(a.error.find(c.word), std::string::npos) << a.error;
            // Searching backwards from position 0 can match only at the very start, so this asks
            // that the message begin with "-a takes".
            EXPECT_EQ(a.error.rfind("-a takes", 0), 0u) << a.error;
        } else {
            EXPECT_EQ(a.error, "");
            EXPECT_EQ(a.options.samplesPerSide, c.samples);
        }
    }
}

}  // namespace
}  // namespace morvante::testing
