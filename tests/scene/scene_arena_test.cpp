// The scene arena's placement rules: chain up from the bottom, lights down from the top.
#include "scene/scene_arena.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

#include "accel/bounding_builder.h"
#include "scene/working_memory.h"
#include "support/in_process_run.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace morvante::testing {
namespace {

// An arena of `bytes` bytes in its own working memory.
class SmallArena {
   public:
    explicit SmallArena(std::size_t bytes)
        : memory_(bytes, 512), arena_(memory_.arenaBottom(), memory_.arenaTop()) {}
    SceneArena& operator*() { return arena_; }
    SceneArena* operator->() { return &arena_; }
    std::byte* top() const { return memory_.arenaTop(); }

   private:
    // Must stay declared before arena_: members are built in this order, and the arena takes its
    // bounds from the memory.
    WorkingMemory memory_;
    SceneArena arena_;
};

TEST(SceneArena, ChainRecordsLieBackToBackAndLeaveRoomForTheChainEnd) {
    SmallArena arena(200);
    std::byte* const bottom = arena->bottom();
    EXPECT_EQ(arena->placeChainRecord(88), bottom);
    EXPECT_EQ(arena->placeChainRecord(56), bottom + 88);
    EXPECT_EQ(arena->freeBytes(), 200u - 144u);
    // 56 bytes are free: a record of 48 leaves the ChainEnd's 8, one of 56 would not.
    EXPECT_EQ(arena->placeChainRecord(56), nullptr);
    // A refused request leaves the free position where it was, so a smaller record can still go
    // there.
    EXPECT_EQ(arena->nextFree(), bottom + 144);
    EXPECT_EQ(arena->placeChainRecord(48), bottom + 144);
    EXPECT_EQ(arena->freeBytes(), 8u);
    // Full means that not even a ChainEnd fits; with exactly 8 bytes left, one still does.
    EXPECT_FALSE(arena->isFull());
    EXPECT_EQ(arena->placeChainRecord(8), nullptr);
}

TEST(SceneArena, ChainEndTakesTheRoomLeftForIt) {
    // 88 bytes for the record and 8 for the ChainEnd, with nothing over.
    SmallArena arena(96);
    ASSERT_NE(arena->placeChainRecord(88), nullptr);
    const ChainEnd* end = arena->placeChainEnd();
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(reinterpret_cast<const std::byte*>(end), arena->bottom() + 88);
    // The ops pointer is what marks a record as the end of the chain.
    EXPECT_EQ(end->head.ops, &chainEndOps);
    EXPECT_EQ(arena->freeBytes(), 0u);
    EXPECT_TRUE(arena->isFull());
    EXPECT_EQ(arena->placeChainEnd(), nullptr);
}

TEST(SceneArena, HugeRequestNeitherFitsNorWraps) {
    SmallArena arena(256);
    // The largest multiple of 8 in a size_t. Adding the ChainEnd's 8 bytes to it wraps to 0, so a
    // check written as a sum would let it pass. The second size wraps to 0 when 256 is added, the
    // size of the arena; the third fits only without the ChainEnd.
    const std::size_t huge = std::numeric_limits<std::size_t>::max() / 8 * 8;
    for (const std::size_t bytes : {huge, huge - 248, std::size_t{256}}) {
        SCOPED_TRACE(bytes);
        EXPECT_EQ(arena->placeChainRecord(bytes), nullptr);
        EXPECT_EQ(arena->nextFree(), arena->bottom());
    }
    // 248 + 8 = 256 is the largest request that fits, and it still succeeds after the refusals.
    EXPECT_EQ(arena->placeChainRecord(248), arena->bottom());
}

TEST(SceneArena, LightsGrowDownAndAreListedLastFirst) {
    // Room for three lights, one record of 88 bytes and the ChainEnd. The record is placed between
    // the first two lights to show that the two ends grow independently.
    SmallArena arena(8 + 3 * sizeof(LightRecord) + 88);
    EXPECT_TRUE(arena->lights().empty());
    LightRecord* first = arena->placeLight();
    ASSERT_NE(first, nullptr);
    *first = {{1, 0, 0}, {1, 1, 1}};
    ASSERT_NE(arena->placeChainRecord(88), nullptr);
    LightRecord* second = arena->placeLight();
    ASSERT_NE(second, nullptr);
    *second = {{2, 0, 0}, {1, 1, 1}};
    LightRecord* third = arena->placeLight();
    ASSERT_NE(third, nullptr);
    *third = {{3, 0, 0}, {1, 1, 1}};
    EXPECT_EQ(reinterpret_cast<std::byte*>(first), arena.top() - sizeof(LightRecord));
    // Each new light lies directly below the one before, so reading upward from the lowest address
    // gives the newest first: 3, 2, 1.
    EXPECT_EQ(second + 1, first);
    EXPECT_EQ(third + 1, second);
    EXPECT_EQ(arena->freeBytes(), 8u);
    EXPECT_EQ(arena->placeLight(), nullptr);  // it would take the ChainEnd's room
    const auto lights = arena->lights();
    ASSERT_EQ(lights.size(), 3u);
    EXPECT_EQ(lights[0].position.x, 3.0);
    EXPECT_EQ(lights[1].position.x, 2.0);
    EXPECT_EQ(lights[2].position.x, 1.0);
}

TEST(SceneArena, EmptyArenaIsFullAndRoomForTheChainEndIsNot) {
    SmallArena empty(0);
    EXPECT_TRUE(empty->isFull());
    EXPECT_EQ(empty->placeLight(), nullptr);
    // Eight bytes hold a ChainEnd and nothing else, so the arena is not full although it refuses
    // records and lights.
    SmallArena eight(8);
    EXPECT_FALSE(eight->isFull());
    EXPECT_EQ(eight->placeChainRecord(8), nullptr);
    EXPECT_EQ(eight->placeLight(), nullptr);
}

TEST(SceneArena, WithdrawGivesBackTheLastRecord) {
    SmallArena arena(512);
    std::byte* const material = static_cast<std::byte*>(arena->placeChainRecord(88));
    // 56 + 4 * 24 = 152 bytes, placed directly after the material.
    void* polygon = arena->placeChainRecord(56 + 4 * 24);
    ASSERT_NE(polygon, nullptr);
    // Takes the record placed last. The free position returns to its start, and the next record
    // reuses those bytes.
    arena->withdraw(polygon);
    EXPECT_EQ(arena->nextFree(), material + 88);
    EXPECT_EQ(arena->placeChainRecord(56), material + 88);
}

#if defined(__SANITIZE_ADDRESS__)
// The free stretch is unaddressable, so an overrun from a record into it is caught.
TEST(SceneArena, FreeStretchIsPoisonedAndPlacedRecordsAreNot) {
    SmallArena arena(256);
    auto* const record = static_cast<std::byte*>(arena->placeChainRecord(56));
    // Both edges of the free stretch are probed: the byte just after the record and, further down,
    // the byte just below the light.
    EXPECT_FALSE(__asan_region_is_poisoned(record, 56));
    EXPECT_TRUE(__asan_address_is_poisoned(record + 56));
    auto* const light = reinterpret_cast<std::byte*>(arena->placeLight());
    EXPECT_FALSE(__asan_region_is_poisoned(light, sizeof(LightRecord)));
    EXPECT_TRUE(__asan_address_is_poisoned(light - 1));
    void* polygon = arena->placeChainRecord(128);
    // The bytes given back must become unaddressable again, or a stale pointer to the withdrawn
    // record would go unnoticed.
    arena->withdraw(polygon);
    EXPECT_TRUE(__asan_address_is_poisoned(static_cast<std::byte*>(polygon)));
}
#endif

// Every record placed while parsing left the room of a ChainEnd, so the chain can be closed
// even when the parse filled the arena to its last record.
TEST(SceneArenaDeathTest, ChainEndFitsAfterAParseThatFilledTheArena) {
    // One material and one sphere, with no lights to take room from the top.
    const std::string scene =
        "v\nfrom 0 0 -10\nat 0 0 0\nup 0 1 0\nangle 45\nhither 1\n"
        "resolution 4 4\nf 1 1 1 1 0 0 0 1\ns 0 0 0 1\n";
    // The statement runs in a child process, and its exit code names the outcome: 2 when the parse
    // failed, 3 when the chain end is not in place or bytes are left over, 0 when all is right.
    // The arena has 88 bytes for the material, 56 for the sphere and 8 for the ChainEnd, which
    // therefore must lie at offset 144 and leave nothing free.
    EXPECT_EXIT(
        {
            ParsedScene parsed(scene, 88 + 56 + 8);
            if (parsed.endedRun() || parsed.outcome() != ParseOutcome::success)
                std::_Exit(2);
            const RecordHead* chainHead = parsed.scene().chainHead;
            buildBoundingVolumes(parsed.arena(), chainHead, BoundingMode::none);
            const auto* end = reinterpret_cast<const RecordHead*>(parsed.arena().bottom() + 144);
            std::_Exit(end->ops == &chainEndOps && parsed.arena().freeBytes() == 0 ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace morvante::testing
