// Shading: the colour seen along one ray, with lights, shadows and the secondary rays.
#pragma once

#include "render/trace_context.h"
#include "scene/scene.h"

namespace morvante {

// What one call of shadeRay knows about its hit, kept across its secondary rays.
struct ShadingLevel {
    const MaterialRecord* material;  // in force when the hit was recorded
    bool hitInside;                  // reached from inside, or from a flat object's back
    Vec3 hitPoint;
    Vec3 direction;       // the incoming ray's direction D
    Vec3 hitNormal;       // turned toward the incoming ray
    double cosIncidence;  // hitNormal · (−D), never negative
    Color colorSum;       // the level's running colour
    unsigned rayLevel;    // 1 for a primary ray
};

// The colour along `direction` from context.walk.ray.origin; `rayLevel` is 1 for a primary
// ray. Overwrites the ray and the probe; after a hit the ray's origin is the hit point.
Color shadeRay(const Scene& scene, TraceContext& context, const Vec3& direction,
               unsigned rayLevel) noexcept;

// The colour of the nearest hit found for context.walk.ray (or the background): shadeRay after
// its walk.
Color shadeHit(const Scene& scene, TraceContext& context, unsigned rayLevel) noexcept;

// D mirrored at the surface: D + 2 × cosIncidence × hitNormal, not normalised again.
inline Vec3 mirrorDirection(const ShadingLevel& level) {
    return level.direction + (2.0 * level.cosIncidence) * level.hitNormal;
}

}  // namespace morvante
