// A leaf's spheres tested in lanes against each sphere's own test: every kernel keeps exactly
// the spheres whose test takes the ray's hit or crosses the probe, on rays from surfaces,
// touching rays, rays from inside and spheres behind or beyond the limit; and the lanes a
// walk's data holds are the records' own numbers.
#include "accel/leaf_spheres.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

#include "accel/accelerated_walks.h"
#include "accel/walk_kernel.h"
#include "primitives/sphere.h"
#include "scene/constants.h"
#include "scene/walks.h"
#include "support/random.h"
#include "support/test_scene.h"

namespace morvante::testing {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// A sphere placed where a ray's test is hard to call: through the origin (a ray leaving a
// surface), just touching the line, holding the origin, behind it, tiny or huge.
SphereRecord sphereNear(Random& random, const Vec3& origin, const Vec3& direction) {
    const double radius = std::pow(10.0, random.between(-6, 3));
    const double along = random.between(-3, 40);
    Vec3 side = random.unit();
    side = side - direction * dot(side, direction);
    side = side / length(side);
    Vec3 center;
    switch (random.below(6)) {
        case 0:  // the origin on its surface
            center = origin + random.unit() * radius;
            break;
        case 1:  // the line tangent to it, to the last bits
            center = origin + direction * along +
                     side * (radius * (1.0 + random.between(-1e-15, 1e-15)));
            break;
        case 2:  // holding the origin
            center = origin + random.unit() * radius * random.uniform();
            break;
        case 3:  // crossed by the line
            center = origin + direction * along + side * radius * random.uniform();
            break;
        case 4:  // anywhere near
            center = origin + random.unit() * random.between(0, 50);
            break;
        default: {  // touching the line exactly, in whole numbers: d is 0 to the bit
            SphereRecord sphere{};
            const double r = static_cast<double>(1 + random.below(8));
            Vec3 c = origin;
            c.x += static_cast<double>(random.below(40));
            c.y += r;
            placeSphere(&sphere, c, r);
            return sphere;
        }
    }
    SphereRecord sphere{};
    placeSphere(&sphere, center, radius);
    return sphere;
}

// The distance limits a walk hands the lanes: none, somewhere along, or the sphere's own hit
// distance, or the next double above it, where the test's "below" decides.
double limitFor(Random& random, const SphereRecord& sphere, const Vec3& origin,
                const Vec3& direction) {
    WalkState walk = TestScene::rayFrom(origin, direction);
    walk.ray.nearestT = kInfinity;
    walk.ray.hitObject = nullptr;
    sphereOps.intersect(sphere.head, walk);
    const double hit = walk.ray.nearestT;
    switch (random.below(4)) {
        case 0:
            return kInfinity;
        case 1:
            return random.between(kDistanceEpsilon, 60);
        case 2:
            return hit;
        default:
            return std::nextafter(hit, kInfinity);
    }
}

struct Leaf {
    LeafSpheres lanes;
    SphereRecord spheres[LeafSpheres::kLeafLanes];
    bool isSphere[LeafSpheres::kLeafLanes];
    std::uint32_t count;
};

Leaf leafFor(Random& random, const Vec3& origin, const Vec3& direction) {
    Leaf leaf{};
    leaf.count = static_cast<std::uint32_t>(1 + random.below(LeafSpheres::kLeafLanes));
    const std::size_t places = LeafSpheres::kLeafLanes + LeafSpheres::kPadding;
    leaf.lanes.x.assign(places, kNaN);
    leaf.lanes.y.assign(places, kNaN);
    leaf.lanes.z.assign(places, kNaN);
    leaf.lanes.radiusSquared.assign(places, kNaN);
    for (std::uint32_t k = 0; k < leaf.count; ++k) {
        leaf.spheres[k] = sphereNear(random, origin, direction);
        leaf.isSphere[k] = !random.chance(0.1);  // else an item of another kind: a NaN lane
        if (!leaf.isSphere[k])
            continue;
        leaf.lanes.x[k] = leaf.spheres[k].center.x;
        leaf.lanes.y[k] = leaf.spheres[k].center.y;
        leaf.lanes.z[k] = leaf.spheres[k].center.z;
        leaf.lanes.radiusSquared[k] = leaf.spheres[k].radiusSquared;
    }
    return leaf;
}

TEST(LeafSpheres, EachKernelKeepsExactlyTheSpheresWhoseTestAnswers) {
    Random random(20261227);
    std::uint64_t kept[2] = {0, 0};
    std::uint64_t leftOut[2] = {0, 0};
    for (int i = 0; i < 40000; ++i) {
        Vec3 origin = random.inBox({-100, -100, -100}, {100, 100, 100});
        Vec3 direction = random.unit();
        if (random.chance(0.1)) {  // along x from a whole-number origin, for the touching spheres
            origin = {std::round(origin.x), std::round(origin.y), std::round(origin.z)};
            direction = {1, 0, 0};
        }
        if (random.chance(0.1))
            direction = direction * random.between(0.5, 2.0);  // the lanes follow any length
        const Leaf leaf = leafFor(random, origin, direction);
        const SphereRecord& first = leaf.spheres[random.below(leaf.count)];
        const double limit = limitFor(random, first, origin, direction);
        const double lightDistance = limitFor(random, first, origin, direction);
        unsigned taken = 0;
        unsigned crossed = 0;
        for (std::uint32_t k = 0; k < leaf.count; ++k) {
            if (!leaf.isSphere[k]) {
                taken |= 1u << k;
                crossed |= 1u << k;
                continue;
            }
            const RecordHead& head = leaf.spheres[k].head;
            WalkState ray = TestScene::rayFrom(origin, direction);
            ray.ray.nearestT = limit;
            ray.ray.hitObject = nullptr;
            sphereOps.intersect(head, ray);
            if (ray.ray.hitObject == &head)
                taken |= 1u << k;
            WalkState probe;
            probe.probe = {origin, direction, lightDistance, 1.0};
            if (sphereOps.crossings(head, probe) > 0)
                crossed |= 1u << k;
        }
        for (const WalkKernel kernel : runnableKernels()) {
            const KernelEntries& entries = kernelEntries(kernel);
            const unsigned mayHit =
                entries.spheresMayHit(leaf.lanes, 0, leaf.count, origin, direction, limit);
            const unsigned mayCross = entries.spheresMayCross(leaf.lanes, 0, leaf.count, origin,
                                                              direction, lightDistance);
            ASSERT_EQ(mayHit, taken) << kernelName(kernel) << " case " << i;
            ASSERT_EQ(mayCross, crossed) << kernelName(kernel) << " case " << i;
        }
        kept[0] += static_cast<unsigned>(std::popcount(taken));
        kept[1] += static_cast<unsigned>(std::popcount(crossed));
        leftOut[0] += leaf.count - static_cast<unsigned>(std::popcount(taken));
        leftOut[1] += leaf.count - static_cast<unsigned>(std::popcount(crossed));
    }
    // The cases hold both answers in numbers, or the equality above would say little.
    for (int walk = 0; walk < 2; ++walk) {
        EXPECT_GT(kept[walk], 10000u);
        EXPECT_GT(leftOut[walk], 10000u);
    }
}

// A walk's data: each hierarchy's item places hold their sphere's centre and squared radius,
// the polygon's place and the padding NaN; a hierarchy without spheres has no lanes.
TEST(LeafSpheres, AWalksLanesHoldTheRecordsOwnNumbers) {
    TestScene spheresAndPolygon;
    spheresAndPolygon.addMaterial();
    spheresAndPolygon.addSphere({0.1, 0.2, 0.3}, 0.7);
    spheresAndPolygon.addSphere({-3, 1e-9, 4}, 1.0 / 3.0);
    spheresAndPolygon.addPolygon({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    spheresAndPolygon.addSphere({5, 5, 5}, 2.5);
    spheresAndPolygon.close();
    TestScene polygons;
    polygons.addMaterial();
    polygons.addPolygon({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    polygons.addPolygon({{0, 0, 1}, {1, 0, 1}, {0, 1, 1}});
    polygons.close();

    for (TestScene* scene : {&spheresAndPolygon, &polygons}) {
        const std::unique_ptr<AcceleratedWalks> walks =
            AcceleratedWalks::build(scene->arena(), scene->chainHead(), 1, WalkKernel::sse2);
        ASSERT_NE(walks, nullptr);
        const auto& data = *static_cast<const WalkData*>(walks->routes().accelerator);
        ASSERT_EQ(data.leafSpheres.size(), data.trees.size());
        std::uint32_t spheres = 0;
        for (std::size_t t = 0; t < data.trees.size(); ++t) {
            const WideBvh& tree = data.trees[t];
            const LeafSpheres& lanes = data.leafSpheres[t];
            if (scene == &polygons) {
                EXPECT_TRUE(lanes.empty());
                continue;
            }
            ASSERT_EQ(lanes.x.size(), tree.itemCount() + LeafSpheres::kPadding);
            for (std::size_t p = 0; p < lanes.x.size(); ++p) {
                if (p >= tree.itemCount()) {
                    EXPECT_TRUE(std::isnan(lanes.x[p])) << "padding " << p;
                    continue;
                }
                const WalkObject& object = data.program.objects[tree.items(0, tree.itemCount())[p]];
                const RecordHead& record = data.program.recordOf(object);
                if (record.ops != &sphereOps) {
                    EXPECT_TRUE(std::isnan(lanes.x[p])) << "place " << p;
                    continue;
                }
                const auto& sphere = reinterpret_cast<const SphereRecord&>(record);
                EXPECT_EQ(lanes.x[p], sphere.center.x);
                EXPECT_EQ(lanes.y[p], sphere.center.y);
                EXPECT_EQ(lanes.z[p], sphere.center.z);
                EXPECT_EQ(lanes.radiusSquared[p], sphere.radiusSquared);
                ++spheres;
            }
        }
        if (scene == &spheresAndPolygon) {
            EXPECT_EQ(spheres, 3u);
        }
    }
}

}  // namespace
}  // namespace morvante::testing
