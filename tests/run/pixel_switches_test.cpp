// The switches that decide pixels: what a band's header vouches for, and what it leaves out.
#include "run/pixel_switches.h"

#include <gtest/gtest.h>

#include <set>
#include <span>
#include <vector>

#include "io/byte_digest.h"

namespace morvante::testing {
namespace {

// Pins down which options alter the checksum and the text it is taken over. Command words go
// through readArguments into Options, and the resulting checksums are compared: equal where a
// switch must not matter, distinct where it must. Distinctness is mostly counted with a set, in
// which two equal checksums collapse into one entry and lower its size. The last test ties
// checksum and text together, so what is shown of the text holds for the checksum too.
Options optionsFrom(const std::vector<const char*>& words) {
    const Arguments a = readArguments(std::span<const char* const>(words.data(), words.size()));
    // ASSERT_EQ cannot stand in a function that returns a value, so a refused word is reported
    // here and the caller still goes on with the options as read.
    EXPECT_EQ(a.error, "");
    return a.options;
}

TEST(PixelSwitches, EveryBoundingModeHasAChecksumOfItsOwn) {
    std::set<std::uint64_t> seen;
    for (const BoundingMode mode :
         {BoundingMode::none, BoundingMode::spheres, BoundingMode::boxes, BoundingMode::both})
        seen.insert(pixelSwitchesChecksum(mode, Options{}));
    EXPECT_EQ(seen.size(), 4u);
}

TEST(PixelSwitches, TheChainWalkHasAChecksumOfItsOwn) {
    const std::uint64_t plain = pixelSwitchesChecksum(BoundingMode::both, optionsFrom({"scene"}));
    const Options chain = optionsFrom({"scene", "--chain-walk"});
    EXPECT_NE(pixelSwitchesChecksum(BoundingMode::both, chain), plain);
    // The chain walk must not pass for a run without bounding volumes either.
    EXPECT_NE(pixelSwitchesChecksum(BoundingMode::both, chain),
              pixelSwitchesChecksum(BoundingMode::none, Options{}));
}

TEST(PixelSwitches, ThreadsStatisticsAndTheBandLeaveItAlone) {
    const std::uint64_t plain = pixelSwitchesChecksum(BoundingMode::both, optionsFrom({"scene"}));
    for (const char* word : {"-j1", "-j7", "-v", "-r3:4"}) {
        SCOPED_TRACE(word);
        EXPECT_EQ(pixelSwitchesChecksum(BoundingMode::both, optionsFrom({"scene", word})), plain);
    }
}

// Cones and samples change pixels, each a way of its own; -a1 is the default picture.
TEST(PixelSwitches, ConesAndSamplesHaveChecksumsOfTheirOwn) {
    const std::uint64_t plain = pixelSwitchesChecksum(BoundingMode::both, optionsFrom({"scene"}));
    EXPECT_EQ(pixelSwitchesChecksum(BoundingMode::both, optionsFrom({"scene", "-a1"})), plain);
    // Starting from the default's checksum also catches a switch that changes nothing: 1 default +
    // 5 rows = 6 entries.
    std::set<std::uint64_t> seen{plain};
    for (const std::vector<const char*>& words : {std::vector<const char*>{"scene", "-c"},
                                                  {"scene", "-a2"},
                                                  {"scene", "-a3"},
                                                  {"scene", "-c", "-a2"},
                                                  {"scene", "-a16", "-c"}}) {
        SCOPED_TRACE(words[1]);
        seen.insert(pixelSwitchesChecksum(BoundingMode::both, optionsFrom(words)));
    }
    EXPECT_EQ(seen.size(), 6u);
    // The text has a fixed order, whatever the order of the words: "-a4 -c" still puts cones
    // before samples.
    EXPECT_EQ(pixelSwitchesText(BoundingMode::both, optionsFrom({"scene", "-a4", "-c"})),
              "bounding 3;cones;samples 4;");
}

// A size of its own is vouched for whenever it is given: the resolution line's numbers as read
// may differ from the size the header holds.
TEST(PixelSwitches, EverySizeGivenHasAChecksumOfItsOwn) {
    const std::uint64_t plain = pixelSwitchesChecksum(BoundingMode::both, optionsFrom({"scene"}));
    std::set<std::uint64_t> seen{plain};
    // 64x65 and 65x64 differ only in which number comes first, so a checksum blind to that order
    // would leave 4 entries, not 5.
    for (const char* word : {"-s64x64", "-s64x65", "-s65x64", "-s1x1"}) {
        SCOPED_TRACE(word);
        seen.insert(pixelSwitchesChecksum(BoundingMode::both, optionsFrom({"scene", word})));
    }
    EXPECT_EQ(seen.size(), 5u);
    EXPECT_EQ(pixelSwitchesText(BoundingMode::none, optionsFrom({"scene", "-s640x480", "-a2"})),
              "bounding 0;samples 2;size 640x480;");
}

TEST(PixelSwitches, TheChecksumIsThatOfTheText) {
    const Options options;
    ByteDigest digest;
    digest.add(pixelSwitchesText(BoundingMode::spheres, options));
    EXPECT_EQ(pixelSwitchesChecksum(BoundingMode::spheres, options), digest.value());
    // Options at their defaults add nothing after the bounding part.
    EXPECT_EQ(pixelSwitchesText(BoundingMode::spheres, options), "bounding 1;");
}

}  // namespace
}  // namespace morvante::testing
