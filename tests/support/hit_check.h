// The check the primitive tests make of one object's nearest hit: none, or the distance, side,
// material and the normal its operation gives at the hit point, as shading takes them.
#pragma once

#include <limits>

#include "scene/records.h"
#include "support/test_scene.h"

namespace morvante::testing {

inline constexpr double kMiss = std::numeric_limits<double>::infinity();

struct ExpectedHit {
    double nearestT;  // kMiss: no hit
    bool inside;
    Vec3 normal;
};

// Walks the closed scene's chain with the ray and checks that it hits `object` (or nothing) as
// `expected` says; inputs are chosen so that the arithmetic is exact, so values compare with ==.
void expectNearestHit(const TestScene& scene, const RecordHead& object,
                      const MaterialRecord& material, const Vec3& origin, const Vec3& direction,
                      const ExpectedHit& expected);

}  // namespace morvante::testing
