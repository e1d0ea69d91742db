// The bounds a long direction's node test puts on the distances sphere tests report, against
// those tests themselves: a box is passed by only where no ball inside it reports a hit (or a
// bounding sphere enters) within the limit, and the bounds are close enough to pass boxes by.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "accel/bounding_sphere.h"
#include "accel/culling_ray.h"
#include "primitives/sphere.h"
#include "scene/walk_state.h"
#include "support/random.h"

namespace morvante::testing {
namespace {

constexpr std::uint8_t kUnitFlags = kHoldsUnitDirectionTests;

// A float box of half-width `half` about `centre`, rounded outward.
FloatBox boxAbout(const Vec3& centre, double half) {
    const double c[3] = {centre.x, centre.y, centre.z};
    FloatBox box{};
    for (unsigned a = 0; a < 3; ++a) {
        box.low(a) = std::nextafter(static_cast<float>(c[a] - half),
                                    -std::numeric_limits<float>::infinity());
        box.high(a) =
            std::nextafter(static_cast<float>(c[a] + half), std::numeric_limits<float>::infinity());
    }
    return box;
}

// The distance the sphere's own nearest-hit test reports along D from O; +inf for none.
double reportedBySphere(const Vec3& origin, const Vec3& direction, const Vec3& centre,
                        double radius) {
    alignas(SphereRecord) unsigned char place[sizeof(SphereRecord)];
    const SphereRecord& sphere = placeSphere(place, centre, radius);
    WalkState walk;
    walk.ray.origin = origin;
    walk.ray.direction = direction;
    walk.ray.nearestT = std::numeric_limits<double>::infinity();
    sphere.head.ops->intersect(sphere.head, walk);
    return walk.ray.hitObject != nullptr ? walk.ray.nearestT
                                         : std::numeric_limits<double>::infinity();
}

// Origins anywhere in a unit cube, directions 2^3 to 2^39 long (as deep mirror rays off tiny
// spheres get), boxes of 2^-15 to 1/2 their distance across, often nearly broadside to the
// ray, where the least distances lie; balls of every size inside them.
TEST(LongDirectionBounds, NoBallInAPassedBoxReportsWithinTheLimit) {
    Random random(18);
    long passed = 0;
    long closeToBound = 0;
    long boxesHit = 0;
    long boxesMissed = 0;
    for (int i = 0; i < 60000; ++i) {
        const Vec3 origin = random.inBox({-1, -1, -1}, {1, 1, 1});
        const Vec3 u = random.unit();
        const Vec3 direction = u * std::exp2(random.between(3, 39));
        Vec3 toward = random.unit();
        if (random.chance(0.5)) {
            toward = toward - u * dot(toward, u);
            toward = toward / length(toward) +
                     u * (std::exp2(-random.between(0, 30)) * (random.chance(0.5) ? 1 : -1));
            toward = toward / length(toward);
        }
        const double distance = std::exp2(random.between(-8, 1));
        const Vec3 centre = origin + toward * distance;
        const double half = distance * std::exp2(-random.between(1, 15));
        const FloatBox box = boxAbout(centre, half);

        // The least distance any of a few balls in the box reports, and whether a bounding
        // sphere of each enters at a limit just above the box's bound.
        double least = std::numeric_limits<double>::infinity();
        for (int k = 0; k < 8; ++k) {
            const double radius = half * random.uniform() * (random.chance(0.3) ? 1e-3 : 1.0);
            const Vec3 at = random.inBox(centre - Vec3{1, 1, 1} * (half - radius),
                                         centre + Vec3{1, 1, 1} * (half - radius));
            least = std::min(least, reportedBySphere(origin, direction, at, radius));
            // A bounding sphere that enters within a limit: the box must be met at that limit.
            const BoundingSphereRecord volume{{nullptr}, nullptr, nullptr, at, radius * radius};
            for (const double limit : {1e-7, 2e-7, 1e-6, 1e-3, 1.0}) {
                if (!entersBoundingSphere(volume, origin, direction, limit))
                    continue;
                CullingRay ray(origin, direction, 4.0);
                ray.reportHits(false);
                ray.setLimit(limit);
                double tNear = 0.0;
                ASSERT_TRUE(ray.meets(box, kUnitFlags, tNear))
                    << "a bounding sphere enters within " << limit << " in a box passed by";
            }
        }
        CullingRay ray(origin, direction, 4.0);
        ray.reportHits(true);
        double tNear = 0.0;
        if (std::isfinite(least)) {
            ++boxesHit;
            // With the limit at the least distance reported the box must be met.
            ray.setLimit(least);
            ASSERT_TRUE(ray.meets(box, kUnitFlags, tNear))
                << "a sphere reports " << least
                << " in a box passed by, |D| = " << length(direction);
            // Just below it, a close bound passes the box by.
            ray.setLimit(least * (1.0 - 1e-3));
            closeToBound += ray.meets(box, kUnitFlags, tNear) ? 0 : 1;
        } else {
            ++boxesMissed;
            ray.setLimit(std::numeric_limits<double>::max());
            passed += ray.meets(box, kUnitFlags, tNear) ? 0 : 1;
        }
    }
    // The bounds are not vacuous: many boxes are passed by within 0.1 % of their least
    // distance, and boxes whose balls report nothing are mostly passed by whatever the limit.
    EXPECT_GT(closeToBound, boxesHit / 20) << "of " << boxesHit;
    EXPECT_GT(passed, boxesMissed / 4 * 3) << "of " << boxesMissed;
}

}  // namespace
}  // namespace morvante::testing
