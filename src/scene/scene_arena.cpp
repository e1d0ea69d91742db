// The scene arena's placement rules.
#include "scene/scene_arena.h"

#include <cassert>

#include "scene/asan_poison.h"

namespace morvante {

// Hands out one block of memory from both ends: chain records upward from the bottom, lights
// downward from the top. The space between stays poisoned until a placement claims it. Records and
// lights are refused with nullptr unless a ChainEnd would still fit afterwards, so that the chain
// can be closed.
SceneArena::SceneArena(std::byte* bottom, std::byte* top) noexcept
    : bottom_(bottom), top_(top), nextFree_(bottom), lowestLight_(top) {
    assert(reinterpret_cast<std::uintptr_t>(bottom) % 8 == 0);
    assert(reinterpret_cast<std::uintptr_t>(top) % 8 == 0 && top >= bottom);
    poisonMemory(bottom_, freeBytes());
}

bool SceneArena::leavesRoomForChainEnd(std::size_t bytes) const noexcept {
    // Compared as sizes, so a huge request cannot wrap a pointer past the lights.
    return freeBytes() >= sizeof(ChainEnd) && bytes <= freeBytes() - sizeof(ChainEnd);
}

// Returns raw storage for the caller to fill; sizes in multiples of 8 keep the next record
// aligned.
void* SceneArena::placeChainRecord(std::size_t bytes) noexcept {
    assert(bytes % 8 == 0);
    if (!leavesRoomForChainEnd(bytes))
        return nullptr;
    std::byte* const place = nextFree_;
    unpoisonMemory(place, bytes);
    nextFree_ += bytes;
    return place;
}

ChainEnd* SceneArena::placeChainEnd() noexcept {
    if (freeBytes() < sizeof(ChainEnd))
        return nullptr;
    std::byte* const place = nextFree_;
    unpoisonMemory(place, sizeof(ChainEnd));
    nextFree_ += sizeof(ChainEnd);
    return new (place) ChainEnd{{&chainEndOps}};
}

// Gives back everything from this place up to the free space, so later records go with it.
void SceneArena::withdraw(void* place) noexcept {
    auto* const at = static_cast<std::byte*>(place);
    assert(at >= bottom_ && at <= nextFree_);
    poisonMemory(at, static_cast<std::size_t>(nextFree_ - at));
    nextFree_ = at;
}

// Needs 56 free bytes: 48 for the light and 8 for the chain's end.
LightRecord* SceneArena::placeLight() noexcept {
    if (!leavesRoomForChainEnd(sizeof(LightRecord)))
        return nullptr;
    lowestLight_ -= sizeof(LightRecord);
    unpoisonMemory(lowestLight_, sizeof(LightRecord));
    return new (lowestLight_) LightRecord{};
}

// The lowest light is the newest, so the span runs from last placed to first.
std::span<const LightRecord> SceneArena::lights() const noexcept {
    const auto count = static_cast<std::size_t>(top_ - lowestLight_) / sizeof(LightRecord);
    return {reinterpret_cast<const LightRecord*>(lowestLight_), count};
}

}  // namespace morvante
