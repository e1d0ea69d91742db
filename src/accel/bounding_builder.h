// The bounding-volume phase: closes the chain and puts volumes in front of costly groups.
#pragma once

#include <cstdint>

#include "accel/bounding_mode.h"
#include "scene/scene_arena.h"

namespace morvante {

struct BoundingCounts {
    std::uint32_t spheres = 0;
    std::uint32_t boxes = 0;
};

// Places the ChainEnd at the arena's nextFree in every mode; in the other modes groups the
// chain by material record and appends a bounding record after the ChainEnd for each group
// whose cost calls for one, relinking chainHead or next references to reach it. The chain
// must be as the parser leaves it: records back to back from chainHead, a material first.
BoundingCounts buildBoundingVolumes(SceneArena& arena, const RecordHead*& chainHead,
                                    BoundingMode mode) noexcept;

}  // namespace morvante
