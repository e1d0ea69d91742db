// The cost picture: its heat colours, the most of its pixels and the scale in words.
#include "output/cost_picture.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace morvante::testing {
namespace {

using Color = std::array<std::uint8_t, 3>;

TEST(HeatColor, BlackThroughRedAndYellowToWhite) {
    struct Case {
        std::uint32_t cost;
        std::uint32_t most;
        Color color;
    };
    // The scale is three equal ramps, here 30 wide: red rises first, then green, then blue, each
    // up to 255. Cost 15 is half the first ramp, 127.5, rounded up to 128. In the last row cost
    // times 255 would overflow 32 bits, yet the colour must still be white.
    const Case cases[] = {
        {0, 90, {0, 0, 0}},
        {15, 90, {128, 0, 0}},
        {30, 90, {255, 0, 0}},
        {45, 90, {255, 128, 0}},
        {60, 90, {255, 255, 0}},
        {75, 90, {255, 255, 128}},
        {90, 90, {255, 255, 255}},
        {0, 0, {0, 0, 0}},  // nothing tested anywhere: all black
        {UINT32_MAX, UINT32_MAX, {255, 255, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.cost << " of " << c.most);
        EXPECT_EQ(heatColor(c.cost, c.most), c.color);
    }
}

TEST(CostPicture, TheMostIsWhiteAndTheScaleSaysIt) {
    CostPicture picture;
    ASSERT_TRUE(picture.reserve(3, 2));
    EXPECT_EQ(picture.most(), 0u) << "reserved costs start at 0";
    EXPECT_EQ(picture.scale(),
              "object and volume tests per pixel, all its rays: black 0, red 0, yellow 0, "
              "white 0");
    // Row by row, three to a row: 650 ends row 0 and 325 starts row 1.
    const std::uint32_t costs[] = {0, 7, 650, 325, 1, 2};
    std::copy(std::begin(costs), std::end(costs), picture.costs());
    EXPECT_EQ(picture.most(), 650u);
    // Red and yellow stand at one and two thirds of the most: 216.67 rounds to 217 and 433.33 to
    // 433.
    EXPECT_EQ(picture.scale(),
              "object and volume tests per pixel, all its rays: black 0, red 217, yellow 433, "
              "white 650");
    std::uint8_t rgb[9];
    picture.rowColors(0, picture.most(), rgb);
    EXPECT_EQ((Color{rgb[0], rgb[1], rgb[2]}), (Color{0, 0, 0}));
    EXPECT_EQ((Color{rgb[6], rgb[7], rgb[8]}), (Color{255, 255, 255}));
    picture.rowColors(1, picture.most(), rgb);
    // 325 is half of 650, midway from red to yellow, so green is at 128.
    EXPECT_EQ((Color{rgb[0], rgb[1], rgb[2]}), (Color{255, 128, 0}));
}

}  // namespace
}  // namespace morvante::testing
