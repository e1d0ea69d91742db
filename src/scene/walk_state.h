// The state a walk reads and writes: the ray with its nearest hit, and the shadow probe.
#pragma once

#include <cstdint>

#include "scene/vec3.h"

namespace morvante {

struct RecordHead;
struct MaterialRecord;

// One ray and its nearest hit so far.
struct RayState {
    Vec3 origin;                            // where the ray starts; the hit point after shading
    Vec3 direction;                         // unit length for primary rays
    double nearestT = 0.0;                  // distance to the nearest hit; +inf when none
    const RecordHead* hitObject = nullptr;  // nullptr: nothing hit
    const MaterialRecord* hitMaterial = nullptr;  // material in force when the hit was recorded
    std::uint32_t hitInside = 0;                  // nonzero: reached from inside or from the back
    std::uint32_t hitTriangle = 0;                // patch only: fan triangle k holding the hit
    double hitAlpha = 0.0;                        // patch only: weight of vertex k - 1
    double hitBeta = 0.0;                         // patch only: weight of vertex k
};

// The segment from a light to the point being lit.
struct ShadowProbe {
    Vec3 origin;                 // the light's position
    Vec3 direction;              // unit vector from the light toward the point
    double lightDistance = 0.0;  // length of the segment
    double transmission = 1.0;   // share of the light that gets through so far
};

// What one tracing thread has done, for the run statistics; summed over threads at the end.
// The chain walks count only when `counting` is set, as it costs a little in every step.
struct WalkCounters {
    std::uint64_t objectTests = 0;  // an object's intersect or shadow operation run on a ray
    std::uint64_t volumeTests = 0;  // a bounding volume or acceleration node tested
    bool counting = false;
};

// What one thread's shadow walks remember from probe to probe: for each light (by its
// position, where every probe of it starts) the object that last blocked one, which the next
// tries first (none once it fails). Only the accelerated walks keep it, for the walks named by
// `owner`; it changes which objects they test first, never what a probe answers.
struct LastBlockers {
    static constexpr unsigned kLights = 8;
    const void* owner = nullptr;
    unsigned count = 0;
    unsigned replaced = 0;  // the entry a light without one takes next, once all are used
    Vec3 light[kLights];
    std::uint32_t object[kLights];
};

// Everything one walk touches. currentMaterial travels from record to record.
struct WalkState {
    RayState ray;
    ShadowProbe probe;
    const MaterialRecord* currentMaterial = nullptr;
    WalkCounters counters;
    LastBlockers blockers;
};

}  // namespace morvante
