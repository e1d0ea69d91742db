// The primitive tests' check of a nearest hit.
#include "support/hit_check.h"

#include <gtest/gtest.h>

#include "scene/walks.h"

namespace morvante::testing {

void expectNearestHit(const TestScene& scene, const RecordHead& object,
                      const MaterialRecord& material, const Vec3& origin, const Vec3& direction,
                      const ExpectedHit& expected) {
    WalkState walk = TestScene::rayFrom(origin, direction);
    walk.ray.hitInside = 2;  // neither 0 nor 1: a hit must write the flag
    intersectWalk(scene.chainHead(), walk);
    if (expected.nearestT == kMiss) {
        EXPECT_EQ(walk.ray.hitObject, nullptr);
        EXPECT_EQ(walk.ray.nearestT, kMiss);
        return;
    }
    ASSERT_EQ(walk.ray.hitObject, &object);
    EXPECT_EQ(walk.ray.nearestT, expected.nearestT);
    EXPECT_EQ(walk.ray.hitInside, expected.inside ? 1u : 0u);
    EXPECT_EQ(walk.ray.hitMaterial, &material);
    // As shading does: the origin moves to the hit point, then the hit object gives its normal.
    walk.ray.origin = walk.ray.origin + walk.ray.direction * walk.ray.nearestT;
    const Vec3 normal = walk.ray.hitObject->ops->normal(*walk.ray.hitObject, walk.ray);
    EXPECT_EQ(normal, expected.normal) << normal.x << " " << normal.y << " " << normal.z;
}

}  // namespace morvante::testing
