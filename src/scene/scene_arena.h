// The scene arena: chain records grow up from the bottom, light records down from the top.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <span>

#include "scene/records.h"

namespace morvante {

// A stretch of working memory owned by someone else (see WorkingMemory). Nothing placed here is
// moved or freed. Every placement leaves room for a ChainEnd, so the chain can always be closed.
class SceneArena {
   public:
    SceneArena(std::byte* bottom, std::byte* top) noexcept;

    // Room for a record of `bytes` bytes at nextFree, or nullptr when it would not leave the
    // room of a ChainEnd free. `bytes` is a multiple of 8.
    [[nodiscard]] void* placeChainRecord(std::size_t bytes) noexcept;

    // The ChainEnd at nextFree, in the room every other placement left for it; nullptr only
    // when even that room is missing.
    [[nodiscard]] ChainEnd* placeChainEnd() noexcept;

    // Gives back the last chain record placed, which began at `place`.
    void withdraw(void* place) noexcept;

    // A new light record directly below the lowest one, or nullptr when it does not fit.
    [[nodiscard]] LightRecord* placeLight() noexcept;

    // The free space could no longer hold a ChainEnd.
    bool isFull() const noexcept { return freeBytes() < sizeof(ChainEnd); }
    std::size_t freeBytes() const noexcept {
        return static_cast<std::size_t>(lowestLight_ - nextFree_);
    }

    std::byte* bottom() const noexcept { return bottom_; }
    std::byte* nextFree() const noexcept { return nextFree_; }

    // From the lowest light (the file's last "l" line) up to the top (its first).
    std::span<const LightRecord> lights() const noexcept;

   private:
    // `bytes` more would still leave the room of a ChainEnd free.
    bool leavesRoomForChainEnd(std::size_t bytes) const noexcept;

    std::byte* bottom_;
    std::byte* top_;
    std::byte* nextFree_;
    std::byte* lowestLight_;
};

}  // namespace morvante
