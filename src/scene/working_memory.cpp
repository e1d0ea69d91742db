// The one region of working memory: the scene arena, with the file buffer on top of it.
#include "scene/working_memory.h"

#include <sys/mman.h>

#include "scene/asan_poison.h"

namespace morvante {

namespace {

constexpr std::size_t kMarkerRoom = 8;  // LF and 0x1A may follow a load of capacity − 1 bytes

}  // namespace

WorkingMemory::WorkingMemory(std::size_t arenaBytes, std::uint32_t bufferCapacity,
                             std::size_t leastArenaBytes) {
    // A host that limits the address space (ulimit -v) still gets a run, with a smaller arena.
    for (std::size_t wanted = arenaBytes;; wanted /= 2) {
        arenaBytes_ = wanted / 8 * 8;
        mappedBytes_ = arenaBytes_ + bufferCapacity + kMarkerRoom;
        void* region = ::mmap(nullptr, mappedBytes_, PROT_READ | PROT_WRITE,
                              MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (region != MAP_FAILED) {
            base_ = static_cast<std::byte*>(region);
            return;
        }
        if (wanted / 2 < leastArenaBytes || wanted < 2)
            return;
    }
}

WorkingMemory::~WorkingMemory() {
    if (base_ == nullptr)
        return;
    // The arena marks its free stretch; the host may hand these addresses to the next region,
    // which must not find the marks still there.
    unpoisonMemory(base_, mappedBytes_);
    ::munmap(base_, mappedBytes_);
}

}  // namespace morvante
