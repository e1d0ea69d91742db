// The clock the phase times are read from.
#pragma once

#include <cstdint>

namespace morvante {

// Whole seconds of a monotonic clock: only differences are shown, so its origin does not
// matter and a run across midnight needs no care.
std::uint32_t readClock();

}  // namespace morvante
