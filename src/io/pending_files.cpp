// Files a run is writing that must not outlive it unless it ends well.
#include "io/pending_files.h"

#include <unistd.h>

#include <atomic>
#include <cstring>

namespace morvante {

int PendingFiles::add(const char* path, Removed when) noexcept {
    const std::size_t length = std::strlen(path);
    if (length >= PATH_MAX)
        return kNone;
    for (int slot = 0; slot < kSlots; ++slot) {
        if (used_[slot] != 0)
            continue;
        std::memcpy(paths_[slot], path, length + 1);
        onFailure_[slot] = when == Removed::onFailureOrSignal;
        // A handler that runs from here on finds the whole path.
        std::atomic_signal_fence(std::memory_order_seq_cst);
        used_[slot] = 1;
        return slot;
    }
    return kNone;
}

void PendingFiles::drop(int slot) noexcept {
    if (slot >= 0 && slot < kSlots)
        used_[slot] = 0;
}

void PendingFiles::removeAfterFailure() noexcept {
    removeWhere(false);
}

void PendingFiles::removeAfterSignal() noexcept {
    removeWhere(true);
}

void PendingFiles::removeWhere(bool signal) noexcept {
    for (int slot = 0; slot < kSlots; ++slot) {
        if (used_[slot] == 0 || (!signal && !onFailure_[slot]))
            continue;
        ::unlink(paths_[slot]);
        used_[slot] = 0;
    }
}

}  // namespace morvante
