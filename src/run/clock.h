// The clock the phase times are read from.
#pragma once

#include <chrono>
#include <cstdint>

namespace morvante {

// Whole seconds of a monotonic clock: only differences are shown, so its origin does not
// matter and a run across midnight needs no care.
std::uint32_t readClock();

// Wall time since it was made, in seconds, for the run statistics.
class Stopwatch {
   public:
    double seconds() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    }

   private:
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace morvante
