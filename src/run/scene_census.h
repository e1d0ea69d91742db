// What a parsed scene holds, by kind, for the run statistics.
#pragma once

#include <cstdint>

#include "scene/scene_arena.h"

namespace morvante {

struct ObjectCounts {
    std::uint32_t spheres = 0;
    std::uint32_t polygons = 0;
    std::uint32_t patches = 0;
    std::uint32_t cones = 0;
    std::uint32_t total() const { return spheres + polygons + patches + cones; }
    bool operator==(const ObjectCounts&) const = default;
};

// The object records from the arena's bottom to its free space, as the parser leaves them
// (back to back): to be taken before the bounding phase places its own records.
ObjectCounts countObjects(const SceneArena& arena);

}  // namespace morvante
