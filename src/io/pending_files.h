// Files a run is writing that must not outlive it unless it ends well: the temporary file of a
// PNG, a band file. Kept in fixed storage that a signal handler may read: nothing is allocated
// or locked on the way out.
#pragma once

#include <climits>
#include <csignal>
#include <cstddef>

namespace morvante {

class PendingFiles {
   public:
    // When a file goes: on any failed end of the run, or only when a signal ends it (a band
    // file a full disk cut short is left as far as written, as the image file is).
    enum class Removed { onFailureOrSignal, onSignal };

    static constexpr int kNone = -1;

    // Its slot, or kNone when every slot is taken or the path is too long (the file is then
    // not removed, as before there was a list).
    int add(const char* path, Removed when) noexcept;
    // The file is whole, or gone already: it leaves the list.
    void drop(int slot) noexcept;

    // Unlinks the files of the slots in use that `when` covers. Only async-signal-safe
    // calls: a signal handler may run it.
    void removeAfterFailure() noexcept;
    void removeAfterSignal() noexcept;

   private:
    static constexpr int kSlots = 4;
    void removeWhere(bool signalOnly) noexcept;

    char paths_[kSlots][PATH_MAX] = {};
    bool onFailure_[kSlots] = {};
    volatile std::sig_atomic_t used_[kSlots] = {};  // set once the path is whole
};

}  // namespace morvante
