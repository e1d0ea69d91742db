// Which bounding volumes the command line allows: bit 0 spheres, bit 1 boxes.
#pragma once

#include <cstdint>

namespace morvante {

enum class BoundingMode : std::uint8_t { none = 0, spheres = 1, boxes = 2, both = 3 };

inline bool allowsSpheres(BoundingMode mode) {
    return (static_cast<unsigned>(mode) & 1u) != 0;
}
inline bool allowsBoxes(BoundingMode mode) {
    return (static_cast<unsigned>(mode) & 2u) != 0;
}

}  // namespace morvante
