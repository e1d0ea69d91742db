// The bucketed look-up among rising ids answers as std::upper_bound does, for ids spread
// evenly, bunched together, at the ends of the 32-bit range, and for every id asked.
#include "accel/rising_ids.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace morvante::testing {
namespace {

constexpr std::uint32_t kTop = UINT32_MAX;

// The ids to ask about: each id and its neighbours, the range's ends, and random ones.
std::vector<std::uint32_t> askedAbout(const std::vector<std::uint32_t>& ids) {
    std::vector<std::uint32_t> asked{0, 1, kTop - 1, kTop};
    for (const std::uint32_t id : ids)
        for (const std::int64_t d : {-2, -1, 0, 1, 2})
            if (std::int64_t{id} + d >= 0 && std::int64_t{id} + d <= std::int64_t{kTop})
                asked.push_back(static_cast<std::uint32_t>(std::int64_t{id} + d));
    std::mt19937 random(7);
    const std::uint32_t low = ids.empty() ? 0 : ids.front();
    const std::uint32_t high = ids.empty() ? 100 : ids.back();
    std::uniform_int_distribution<std::uint32_t> within(low, high);
    for (int k = 0; k < 2000; ++k) asked.push_back(within(random));
    return asked;
}

TEST(RisingIds, CountsAsUpperBoundDoes) {
    std::mt19937 random(11);
    const auto spread = [&](std::size_t count, std::uint32_t gapMost) {
        std::vector<std::uint32_t> ids;
        std::uniform_int_distribution<std::uint32_t> gap(0, gapMost);
        std::uint32_t at = 3;
        for (std::size_t k = 0; k < count; ++k) ids.push_back(at += gap(random));
        return ids;
    };
    std::vector<std::uint32_t> bunched;  // a thousand ids together, then one far off
    for (std::uint32_t id = 0; id < 1000; ++id) bunched.push_back(500 + id);
    bunched.push_back(4000000);
    std::vector<std::uint32_t> equal(50, 9);
    equal.push_back(12);
    const std::vector<std::pair<std::string, std::vector<std::uint32_t>>> cases = {
        {"none", {}},
        {"one", {42}},
        {"zero and the top", {0, kTop}},
        {"only the top", {kTop}},
        {"a run", spread(300, 1)},
        {"equal neighbours", equal},
        {"evenly spread", spread(5000, 40)},
        {"widely spread", spread(2000, 2000000)},
        {"bunched", bunched},
    };
    for (const auto& [name, ids] : cases) {
        const RisingIds index(ids);
        for (const std::uint32_t id : askedAbout(ids)) {
            const auto expected = static_cast<std::uint32_t>(
                std::upper_bound(ids.begin(), ids.end(), id) - ids.begin());
            ASSERT_EQ(index.countAtOrBelow(id), expected) << name << ", id " << id;
        }
    }
}

TEST(RisingIds, KeepsReadingTheIdsAfterTheirVectorMoves) {
    std::vector<std::uint32_t> ids{5, 10, 15, 20};
    RisingIds index(ids);
    const std::vector<std::uint32_t> moved = std::move(ids);
    const RisingIds movedIndex = std::move(index);
    EXPECT_EQ(movedIndex.countAtOrBelow(4), 0u);
    EXPECT_EQ(movedIndex.countAtOrBelow(15), 3u);
    EXPECT_EQ(movedIndex.countAtOrBelow(99), 4u);
}

}  // namespace
}  // namespace morvante::testing
