// The clock the phase times are read from.
#include "run/clock.h"

#include <time.h>

namespace morvante {

std::uint32_t readClock() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint32_t>(now.tv_sec);
}

}  // namespace morvante
