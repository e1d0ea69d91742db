// The one region of working memory: the scene arena, with the file buffer on top of it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace morvante {

// Reserved once and never grown or moved. The address space is taken lazily by the host,
// so a large arena costs only what the scene uses.
class WorkingMemory {
   public:
    static constexpr std::size_t kDefaultArenaBytes = std::size_t{1} << 30;

    static constexpr std::size_t kLeastArenaBytes = std::size_t{16} << 20;

    // arenaBytes is rounded down to a multiple of 8; the buffer's capacity plus its room
    // for the end marker sit above it. When the host refuses that much, halves of it are
    // tried down to leastArenaBytes (by default exactly arenaBytes is wanted).
    WorkingMemory(std::size_t arenaBytes, std::uint32_t bufferCapacity,
                  std::size_t leastArenaBytes = SIZE_MAX);
    ~WorkingMemory();
    WorkingMemory(const WorkingMemory&) = delete;
    WorkingMemory& operator=(const WorkingMemory&) = delete;

    bool valid() const { return base_ != nullptr; }
    std::byte* arenaBottom() const { return base_; }
    std::byte* arenaTop() const { return base_ + arenaBytes_; }  // the buffer's start

   private:
    std::byte* base_ = nullptr;
    std::size_t arenaBytes_ = 0;
    std::size_t mappedBytes_ = 0;
};

}  // namespace morvante
