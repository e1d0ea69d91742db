// Cones in the bounding phase: their cost in a group, their extent and reach, and bounded walks
// that find exactly the hits and shadows of the unbounded one.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "accel/bounding_box.h"
#include "accel/bounding_builder.h"
#include "accel/bounding_sphere.h"
#include "scene/walks.h"
#include "support/random.h"
#include "support/test_scene.h"

namespace morvante::testing {
namespace {

constexpr BoundingMode kModes[] = {BoundingMode::none, BoundingMode::spheres, BoundingMode::boxes,
                                   BoundingMode::both};
constexpr const char* kModeNames[] = {"none", "spheres", "boxes", "both"};

std::uint64_t bits(double value) {
    return std::bit_cast<std::uint64_t>(value);
}

// The bounding records after the ChainEnd, which close() placed at `endPlace`.
std::vector<const RecordHead*> volumesAfter(std::byte* endPlace, std::byte* nextFree) {
    std::vector<const RecordHead*> volumes;
    for (std::byte* at = endPlace + sizeof(ChainEnd); at < nextFree;) {
        const auto* head = reinterpret_cast<const RecordHead*>(at);
        volumes.push_back(head);
        at += head->ops == &boundingSphereOps ? sizeof(BoundingSphereRecord)
                                              : sizeof(BoundingBoxRecord);
    }
    return volumes;
}

enum class Kind { none, sphere, box };

struct CostCase {
    const char* name;
    int cones;
    int spheres;
    Kind expected[4];  // per mode: none, spheres, boxes, both
};

// A cone costs two sphere tests (218): alone below the threshold of 277, two of them above
// it, three above the box threshold of 501. The objects stand in a row along x.
const CostCase kCostCases[] = {
    {"OneCone", 1, 0, {Kind::none, Kind::none, Kind::none, Kind::none}},
    {"TwoCones", 2, 0, {Kind::none, Kind::sphere, Kind::none, Kind::sphere}},
    {"ConeAndSphere", 1, 1, {Kind::none, Kind::sphere, Kind::none, Kind::sphere}},
    {"ThreeCones", 3, 0, {Kind::none, Kind::sphere, Kind::box, Kind::box}},
    {"TwoConesTwoSpheres", 2, 2, {Kind::none, Kind::sphere, Kind::box, Kind::box}},
};

class ConeBoundingCost : public ::testing::TestWithParam<CostCase> {};

TEST_P(ConeBoundingCost, VolumeKindPerMode) {
    const CostCase& c = GetParam();
    for (int m = 0; m < 4; ++m) {
        SCOPED_TRACE(kModeNames[m]);
        TestScene scene;
        scene.addMaterial();
        double x = 0.0;
        for (int i = 0; i < c.cones; ++i, x += 3.0) scene.addCone({x, 0, -1}, 1, {x, 0, 1}, 0.5);
        for (int i = 0; i < c.spheres; ++i, x += 3.0) scene.addSphere({x, 0, 0}, 1);
        std::byte* const endPlace = scene.arena().nextFree();
        const BoundingCounts counts = scene.close(kModes[m]);
        const auto volumes = volumesAfter(endPlace, scene.arena().nextFree());
        switch (c.expected[m]) {
            case Kind::none:
                EXPECT_TRUE(volumes.empty());
                break;
            case Kind::sphere:
                ASSERT_EQ(volumes.size(), 1u);
                EXPECT_EQ(volumes[0]->ops, &boundingSphereOps);
                EXPECT_EQ(counts.spheres, 1u);
                EXPECT_EQ(scene.chainHead(), volumes[0]);
                break;
            case Kind::box:
                ASSERT_EQ(volumes.size(), 1u);
                EXPECT_EQ(volumes[0]->ops, &boundingBoxOps);
                EXPECT_EQ(counts.boxes, 1u);
                EXPECT_EQ(scene.chainHead(), volumes[0]);
                break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Groups, ConeBoundingCost, ::testing::ValuesIn(kCostCases),
                         [](const auto& param) { return std::string(param.param.name); });

// The group's box is the union of its cones' boxes, which hold their end circles.
TEST(ConeBounding, BoxOfTheEndCircles) {
    TestScene scene;
    scene.addMaterial();
    const ConeRecord& upright = scene.addCone({0, 0, 0}, 1, {0, 0, 2}, 0.5);
    const ConeRecord& lying = scene.addCone({3, -2, 1}, 0.25, {7, -2, 1}, 0.75);
    const ConeRecord& slanted = scene.addCone({-4, 1, 0}, 0.5, {-2, 3, 1}, 0.5);
    std::byte* const endPlace = scene.arena().nextFree();
    scene.close(BoundingMode::boxes);
    const auto volumes = volumesAfter(endPlace, scene.arena().nextFree());
    ASSERT_EQ(volumes.size(), 1u);
    const auto& box = *reinterpret_cast<const BoundingBoxRecord*>(volumes[0]);
    for (unsigned axis = 0; axis < 3; ++axis) {
        SCOPED_TRACE(axis);
        const double low =
            std::min({upright.boxLow[axis], lying.boxLow[axis], slanted.boxLow[axis]});
        const double high =
            std::max({upright.boxHigh[axis], lying.boxHigh[axis], slanted.boxHigh[axis]});
        EXPECT_EQ(bits(box.minCorner[axis]), bits(low));
        EXPECT_EQ(bits(box.maxCorner[axis]), bits(high));
    }
    // Exactly, the box's margin aside: x from the slanted cone's base rim to the lying one's
    // apex, y from the lying one's wide end to the slanted one's apex rim, z from the slanted
    // one's base rim to the upright's top. The slanted axis is (2, 2, 1) / 3, so its rims
    // reach r·sqrt(1 − (2/3)²) across x and y and r·sqrt(1 − (1/3)²) across z.
    const double margin = 8 * 0x1p-40;
    const double acrossXY = 0.5 * std::sqrt(5.0 / 9.0);
    const double acrossZ = 0.5 * std::sqrt(8.0 / 9.0);
    const Vec3 low{-4 - acrossXY, -2.75, -acrossZ};
    const Vec3 high{7, 3 + acrossXY, 2};
    for (unsigned axis = 0; axis < 3; ++axis) {
        EXPECT_NEAR(box.minCorner[axis], low[axis], margin) << axis;
        EXPECT_NEAR(box.maxCorner[axis], high[axis], margin) << axis;
        EXPECT_LE(box.minCorner[axis], low[axis]) << axis;
        EXPECT_GE(box.maxCorner[axis], high[axis]) << axis;
    }
}

// R reaches the farthest point of the end circles, and hardly further.
TEST(ConeBounding, ReachOfTheEndCircles) {
    TestScene scene;
    scene.addMaterial();
    const ConeRecord& a = scene.addCone({0, 0, 0}, 1, {0, 0, 2}, 0.5);
    const ConeRecord& b = scene.addCone({4, 1, 1}, -0.5, {6, 3, 2}, -0.25);
    std::byte* const endPlace = scene.arena().nextFree();
    scene.close(BoundingMode::spheres);
    const auto volumes = volumesAfter(endPlace, scene.arena().nextFree());
    ASSERT_EQ(volumes.size(), 1u);
    const auto& sphere = *reinterpret_cast<const BoundingSphereRecord*>(volumes[0]);
    const double radius = std::sqrt(sphere.radiusSquared);
    double farthest = 0.0;
    for (const ConeRecord* cone : {&a, &b}) {
        for (int k = 0; k < 3600; ++k) {
            const double angle = k * (2 * 3.141592653589793 / 3600);
            Vec3 side = normalized(cross(cone->axis, Vec3{0.6, 0.8, 0}));
            const Vec3 up = cross(cone->axis, side);
            for (const auto& [centre, r] : {std::pair{cone->base, std::fabs(cone->baseRadius)},
                                            std::pair{cone->apex, std::fabs(cone->apexRadius)}}) {
                const Vec3 p = centre + (side * std::cos(angle) + up * std::sin(angle)) * r;
                farthest = std::max(farthest, length(p - sphere.center));
            }
        }
    }
    EXPECT_GE(radius, farthest);
    EXPECT_LE(radius, farthest * (1 + 1e-6));
}

// ---- Bounded walks find the unbounded walk's hits and shadows -------------------------------

// Groups of cones of every kind: rods along the axes (exact zeros in the direction's
// components of rays along them), slanted cones, a transparent ring, one cone alone, cones with
// spheres at their ends as the SPD scenes have them, and negative radii.
void buildConeScene(TestScene& scene) {
    MaterialFields opaque;
    MaterialFields halfClear;
    halfClear.transmission = 0.5;
    scene.addMaterial(opaque);  // a lattice corner: rods along x, y and z with a ball
    scene.addCone({0.5, 0, 0}, 0.25, {4, 0, 0}, 0.25);
    scene.addCone({0, 0.5, 0}, 0.25, {0, 4, 0}, 0.25);
    scene.addCone({0, 0, 0.5}, 0.25, {0, 0, 4}, 0.25);
    scene.addSphere({0, 0, 0}, 0.6);
    scene.addMaterial(halfClear);  // a ring of six cylinders joined by spheres
    for (int i = 0; i < 6; ++i) {
        const double a0 = i * 3.141592653589793 / 3;
        const double a1 = (i + 1) * 3.141592653589793 / 3;
        const Vec3 p0{-5 + 2 * std::cos(a0), 3 + 2 * std::sin(a0), -2};
        const Vec3 p1{-5 + 2 * std::cos(a1), 3 + 2 * std::sin(a1), -2};
        scene.addCone(p0, 0.2, p1, 0.2);
        scene.addSphere(p0, 0.2);
    }
    scene.addMaterial(opaque);  // one cone alone: no volume
    scene.addCone({5, -4, 2}, 1.5, {7, -2, 5}, 0);
    scene.addMaterial(opaque);  // a trunk and branches, tapering
    scene.addCone({-3, -5, -4}, 0.6, {-3, -5, -1}, 0.4);
    scene.addCone({-3, -5, -1}, 0.4, {-1, -3, 1}, 0.25);
    scene.addCone({-3, -5, -1}, 0.4, {-5, -4, 1.5}, 0.2);
    scene.addSphere({-3, -5, -1}, 0.4);
    scene.addMaterial(halfClear);  // negative radii, and a cone inside a sphere's reach
    scene.addCone({4, 4, -3}, -1, {4, 4, -1}, -0.5);
    scene.addCone({3, 5, -3}, -0.5, {2, 6, 0}, 0.75);
    scene.addMaterial(opaque);  // a floor
    scene.addPolygon({{-10, -8, -6}, {12, -8, -6}, {12, 8, -6}, {-10, 8, -6}});
    scene.addLight({0, 20, 20});
}

struct HitSummary {
    std::uint64_t nearestT;
    const void* object;
    std::uint32_t inside;
    bool operator==(const HitSummary&) const = default;
};

class ConeBoundedWalks : public ::testing::Test {
   protected:
    void SetUp() override {
        for (int m = 0; m < 4; ++m) {
            scenes_[m] = std::make_unique<TestScene>();
            buildConeScene(*scenes_[m]);
            counts_[m] = scenes_[m]->close(kModes[m]);
        }
        // The cones of mode none's scene, for rays aimed at them.
        std::byte* const bottom = scenes_[0]->arena().bottom();
        for (std::byte* at = bottom;;) {
            const auto* head = reinterpret_cast<const RecordHead*>(at);
            if (head->ops == &coneOps) {
                cones_.push_back(reinterpret_cast<const ConeRecord*>(at));
                at += sizeof(ConeRecord);
            } else if (head->ops == &sphereOps) {
                at += sizeof(SphereRecord);
            } else if (head->ops == &materialOps) {
                at += sizeof(MaterialRecord);
            } else {
                break;  // the floor comes last
            }
        }
    }

    std::ptrdiff_t offsetOf(int m, const void* record) const {
        return record == nullptr
                   ? -1
                   : static_cast<const std::byte*>(record) - scenes_[m]->arena().bottom();
    }

    HitSummary trace(int m, const Vec3& origin, const Vec3& direction) const {
        WalkState walk = TestScene::rayFrom(origin, direction);
        intersectWalk(scenes_[m]->chainHead(), walk);
        return {bits(walk.ray.nearestT),
                reinterpret_cast<const void*>(offsetOf(m, walk.ray.hitObject)), walk.ray.hitInside};
    }

    void expectSameHit(const Vec3& origin, const Vec3& direction) {
        const HitSummary unbounded = trace(0, origin, direction);
        ++walks_;
        if (unbounded.object != reinterpret_cast<const void*>(-1))
            ++hits_;
        for (int m = 1; m < 4; ++m) {
            if (trace(m, origin, direction) == unbounded)
                continue;
            if (++differences_ <= 10)
                ADD_FAILURE() << "mode " << kModeNames[m] << ": ray from (" << origin.x << ", "
                              << origin.y << ", " << origin.z << ") along (" << direction.x << ", "
                              << direction.y << ", " << direction.z << ")";
        }
    }

    void expectSameShadow(const Vec3& light, const Vec3& point, std::ptrdiff_t lit) {
        const auto litIn = [&](int m) {
            return lit < 0
                       ? nullptr
                       : reinterpret_cast<const RecordHead*>(scenes_[m]->arena().bottom() + lit);
        };
        WalkState none = TestScene::probeFrom(light, point, litIn(0), nullptr);
        none.ray.hitMaterial = reinterpret_cast<const MaterialRecord*>(
            scenes_[0]->arena().bottom());  // the probe starts in a material
        const double unbounded = shadowWalk(scenes_[0]->chainHead(), none);
        ++walks_;
        if (unbounded < 1.0)
            ++hits_;
        for (int m = 1; m < 4; ++m) {
            WalkState walk = TestScene::probeFrom(light, point, litIn(m), nullptr);
            walk.ray.hitMaterial =
                reinterpret_cast<const MaterialRecord*>(scenes_[m]->arena().bottom());
            const double bounded = shadowWalk(scenes_[m]->chainHead(), walk);
            if (bits(bounded) == bits(unbounded))
                continue;
            if (++differences_ <= 10)
                ADD_FAILURE() << "mode " << kModeNames[m] << ": probe to (" << point.x << ", "
                              << point.y << ", " << point.z << "): " << unbounded << " against "
                              << bounded;
        }
    }

    // Mode none's nearest hit: its point and the record's offset, or nothing.
    bool firstHit(const Vec3& origin, const Vec3& direction, Vec3& point, std::ptrdiff_t& lit) {
        WalkState walk = TestScene::rayFrom(origin, direction);
        intersectWalk(scenes_[0]->chainHead(), walk);
        if (walk.ray.hitObject == nullptr)
            return false;
        point = origin + direction * walk.ray.nearestT;
        lit = offsetOf(0, walk.ray.hitObject);
        return true;
    }

    Vec3 inScene(Random& random) const { return random.inBox({-9, -9, -7}, {10, 9, 8}); }

    std::array<std::unique_ptr<TestScene>, 4> scenes_;
    std::array<BoundingCounts, 4> counts_;
    std::vector<const ConeRecord*> cones_;
    int differences_ = 0;
    int walks_ = 0;
    int hits_ = 0;
};

TEST_F(ConeBoundedWalks, EveryBoundedModeBuildsVolumes) {
    // Four groups above the bounding threshold (the lone cone and the floor are below it);
    // the two cones of negative radii (436) are below the box threshold.
    EXPECT_EQ(counts_[1].spheres, 4u);
    EXPECT_EQ(counts_[2].boxes, 3u);
    EXPECT_EQ(counts_[3].spheres + counts_[3].boxes, 4u);
}

TEST_F(ConeBoundedWalks, NearestHitsAndShadows) {
    for (const std::uint64_t seed : {1, 2, 3}) {
        Random random(seed);
        for (int i = 0; i < 4000; ++i) {
            SCOPED_TRACE(::testing::Message() << "seed " << seed << " ray " << i);
            const Vec3 origin = inScene(random);
            expectSameHit(origin, random.unit());
            // Aimed into a cone's box, so most of these meet a cone.
            const ConeRecord& cone = *cones_[random.below(cones_.size())];
            const Vec3 target = random.inBox(cone.boxLow, cone.boxHigh);
            expectSameHit(origin, normalized(target - origin));
            // Along an axis: exact zeros in two components.
            Vec3 along{};
            const double sign = random.uniform() < 0.5 ? -1.0 : 1.0;
            if (i % 3 == 0)
                along.x = sign;
            else if (i % 3 == 1)
                along.y = sign;
            else
                along.z = sign;
            expectSameHit(Vec3{target.x, target.y, target.z} - along * 12.0, along);
            // From a hit point on, in any direction, as reflected and refracted rays start, and
            // the shadow probe back to it from a light anywhere.
            Vec3 point;
            std::ptrdiff_t lit = -1;
            if (firstHit(origin, normalized(target - origin), point, lit)) {
                expectSameHit(point, random.unit());
                expectSameShadow(inScene(random), point, lit);
            }
            expectSameShadow(inScene(random), inScene(random), -1);
        }
    }
    EXPECT_EQ(differences_, 0) << "of " << walks_ << " walks, each in three modes";
    EXPECT_GT(hits_, walks_ / 4) << "too few walks meet anything to compare";
}

}  // namespace
}  // namespace morvante::testing
