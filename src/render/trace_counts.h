// What the tracing threads did, for the run statistics: rays by kind and walk tests.
#pragma once

#include <cstdint>

#include "scene/walk_state.h"

namespace morvante {

// Counted where each ray is made, in the tracing thread's own context.
struct RayCounts {
    std::uint64_t primary = 0;    // one per pixel
    std::uint64_t shadow = 0;     // one per shadow walk toward a light
    std::uint64_t reflected = 0;  // mirror rays
    std::uint64_t refracted = 0;  // transmitted rays
};

// One thread's counts, or the sum over the threads of a render.
struct TraceCounts {
    RayCounts rays;
    WalkCounters walks;

    std::uint64_t totalRays() const {
        return rays.primary + rays.shadow + rays.reflected + rays.refracted;
    }
    void add(const TraceCounts& other) {
        rays.primary += other.rays.primary;
        rays.shadow += other.rays.shadow;
        rays.reflected += other.rays.reflected;
        rays.refracted += other.rays.refracted;
        walks.objectTests += other.walks.objectTests;
        walks.volumeTests += other.walks.volumeTests;
    }
};

}  // namespace morvante
