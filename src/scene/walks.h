// The two walks over the object chain, and the one place that commits a nearest hit.
#pragma once

#include "scene/records.h"
#include "scene/walk_state.h"

namespace morvante {

// Nearest hit of walk.ray from chainHead: afterwards hitObject (and, when set, nearestT,
// hitMaterial, hitInside and the patch fields) describe it.
void intersectWalk(const RecordHead* chainHead, WalkState& walk) noexcept;

// Transmission reaching the lit point along walk.probe, 0 when an opaque object blocks it.
// walk.ray.hitObject is the object being lit; its hitMaterial starts as the current material.
double shadowWalk(const RecordHead* chainHead, WalkState& walk) noexcept;

struct Scene;

// The two walks as the scene answers them: through its routes when it has them, else the
// plain walks from chainHead.
void findNearestHit(const Scene& scene, WalkState& walk) noexcept;
double traceShadow(const Scene& scene, WalkState& walk) noexcept;

// Strictly nearer wins, so of equal hits the first met in the walk stays.
inline bool recordHit(WalkState& walk, const RecordHead& self, double t, bool inside) noexcept {
    if (!(t < walk.ray.nearestT))
        return false;
    walk.ray.nearestT = t;
    walk.ray.hitObject = &self;
    walk.ray.hitMaterial = walk.currentMaterial;
    walk.ray.hitInside = inside ? 1 : 0;
    return true;
}

}  // namespace morvante
