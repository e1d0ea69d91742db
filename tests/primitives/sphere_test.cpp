// Sphere records through the walks: nearest hit, side, normal, shadow crossings and their count.
#include "primitives/sphere.h"

#include <gtest/gtest.h>

#include <limits>
#include <ostream>
#include <string>

#include "scene/constants.h"
#include "scene/walks.h"
#include "support/hit_check.h"
#include "support/test_scene.h"

namespace morvante::testing {
namespace {

constexpr double kEps = kDistanceEpsilon;

const Vec3 kPlusZ{0, 0, 1};

struct SphereHitCase {
    const char* name;  // letters and digits only: it becomes the test name
    Vec3 center;
    double radius;
    Vec3 origin, direction;
    double nearestT;  // kMiss: no hit
    bool inside;
    Vec3 normal;  // at the hit point
};
void PrintTo(const SphereHitCase& c, std::ostream* os) {
    *os << c.name;
}

// Inputs chosen so every intermediate is exact in double: results compare with ==.
const SphereHitCase kSphereHitCases[] = {
    {"FrontFace", {0, 0, 0}, 1, {0, 0, -5}, kPlusZ, 4.0, false, {0, 0, -1}},
    {"FromCentre", {0, 0, 0}, 1, {0, 0, 0}, kPlusZ, 1.0, true, {0, 0, 1}},
    {"FromSurfaceInward", {0, 0, 0}, 1, {0, 0, -1}, kPlusZ, 2.0, true, {0, 0, 1}},
    {"FromSurfaceOutward", {0, 0, 0}, 1, {0, 0, 1}, kPlusZ, kMiss, false, {}},
    {"BehindOrigin", {0, 0, 0}, 1, {0, 0, 5}, kPlusZ, kMiss, false, {}},
    {"PassesBeside", {0, 0, 0}, 1, {2, 0, -5}, kPlusZ, kMiss, false, {}},
    {"TouchingMisses", {0, 0, 0}, 1, {1, 0, -5}, kPlusZ, kMiss, false, {}},
    {"TouchingFromBelowMisses", {0, 0, 0}, 1, {0, -1, -5}, kPlusZ, kMiss, false, {}},
    // b = 10, L·L = 109, d = 16: the three terms of the discriminant all count.
    {"OffAxis", {0, 0, 0}, 5, {3, 0, -10}, kPlusZ, 6.0, false, {3.0 / 5, 0, -4.0 / 5}},
    {"OffCentreSphere", {1, 2, 3}, 2, {1, 2, 10}, {0, 0, -1}, 5.0, false, {0, 0, 1}},
    // kEps has a float's 24-bit significand, so 1 ± kEps and 2 + kEps are exact doubles: a sphere
    // centred at 1 + kEps on the ray's axis has its near crossing at exactly kEps.
    {"NearAtEpsilonIsInside", {0, 0, 1 + kEps}, 1, {0, 0, 0}, kPlusZ, 2 + kEps, true, {0, 0, 1}},
    {"NearAboveEpsilonOutside", {0, 0, 1 + 2 * kEps}, 1, {}, kPlusZ, 2 * kEps, false, {0, 0, -1}},
    {"FarAtEpsilonMisses", {0, 0, kEps - 1}, 1, {0, 0, 0}, kPlusZ, kMiss, false, {}},
    // radiusSquared is what the tests use; only the normal sees the sign.
    {"NegativeRadiusFrontFace", {0, 0, 0}, -1, {0, 0, -5}, kPlusZ, 4.0, false, {0, 0, 1}},
    {"NegativeRadiusFromCentre", {0, 0, 0}, -1, {0, 0, 0}, kPlusZ, 1.0, true, {0, 0, -1}},
    {"NegativeRadiusTouchingMisses", {0, 0, 0}, -1, {1, 0, -5}, kPlusZ, kMiss, false, {}},
    {"NegativeOffAxis", {0, 0, 0}, -5, {3, 0, -10}, {0, 0, 1}, 6.0, false, {-3.0 / 5, 0, 4.0 / 5}},
};

class SphereHit : public ::testing::TestWithParam<SphereHitCase> {};

TEST_P(SphereHit, NearestHitSideAndNormal) {
    const SphereHitCase& c = GetParam();
    TestScene scene;
    const MaterialRecord& material = scene.addMaterial();
    const SphereRecord& sphere = scene.addSphere(c.center, c.radius);
    scene.close();
    expectNearestHit(scene, sphere.head, material, c.origin, c.direction,
                     {c.nearestT, c.inside, c.normal});
}

INSTANTIATE_TEST_SUITE_P(Cases, SphereHit, ::testing::ValuesIn(kSphereHitCases),
                         [](const auto& tested) { return std::string(tested.param.name); });

// Chains of several spheres, with a material before each group.
class SphereChain : public ::testing::Test {
   protected:
    TestScene scene;
};

TEST_F(SphereChain, TieAtNearestTKeepsEarlierRecord) {
    const MaterialRecord& first = scene.addMaterial();
    const SphereRecord& earlier = scene.addSphere({0, 0, 0}, 1);
    scene.addMaterial();
    scene.addSphere({0, 0, 0}, -1);  // the same surface, met later
    scene.close();
    WalkState walk = TestScene::rayFrom({0, 0, -5}, {0, 0, 1});
    intersectWalk(scene.chainHead(), walk);
    EXPECT_EQ(walk.ray.hitObject, &earlier.head);
    EXPECT_EQ(walk.ray.hitMaterial, &first);
    EXPECT_EQ(walk.ray.nearestT, 4.0);
}

TEST_F(SphereChain, NearerLaterSphereTakesHitWithItsMaterial) {
    scene.addMaterial();
    scene.addSphere({0, 0, 4}, 1);  // t = 3 from outside
    const MaterialRecord& second = scene.addMaterial();
    const SphereRecord& nearer = scene.addSphere({0, 0, 0}, 2);  // origin inside: t = 2
    scene.close();
    WalkState walk = TestScene::rayFrom({0, 0, 0}, {0, 0, 1});
    intersectWalk(scene.chainHead(), walk);
    EXPECT_EQ(walk.ray.hitObject, &nearer.head);
    EXPECT_EQ(walk.ray.hitMaterial, &second);
    EXPECT_EQ(walk.ray.nearestT, 2.0);
    EXPECT_EQ(walk.ray.hitInside, 1u);
}

TEST_F(SphereChain, FartherLaterSphereLeavesHit) {
    const MaterialRecord& first = scene.addMaterial();
    const SphereRecord& nearer = scene.addSphere({0, 0, 0}, 1);  // t = 4
    scene.addMaterial();
    scene.addSphere({0, 0, 3}, 1);  // t = 7
    scene.close();
    WalkState walk = TestScene::rayFrom({0, 0, -5}, {0, 0, 1});
    intersectWalk(scene.chainHead(), walk);
    EXPECT_EQ(walk.ray.hitObject, &nearer.head);
    EXPECT_EQ(walk.ray.hitMaterial, &first);
    EXPECT_EQ(walk.ray.nearestT, 4.0);
    EXPECT_EQ(walk.ray.hitInside, 0u);
}

struct SphereShadowCase {
    const char* name;
    Vec3 center;
    double radius;
    Vec3 light, point;    // the probe runs from the light to the point being lit
    double transmission;  // after one sphere of transmission 0.5
};
void PrintTo(const SphereShadowCase& c, std::ostream* os) {
    *os << c.name;
}

const SphereShadowCase kSphereShadowCases[] = {
    {"WholeSphereInsideSegment", {0, 0, 0}, 1, {0, 0, -5}, {0, 0, 5}, 0.25},
    {"PointInsideSphere", {0, 0, 0}, 1, {0, 0, -5}, {0, 0, 0}, 0.5},
    {"LightInsideSphere", {0, 0, 0}, 1, {0, 0, 0}, {0, 0, 5}, 0.5},
    {"BothEndsInsideSphere", {0, 0, 0}, 1, {0, 0, -0.5}, {0, 0, 0.5}, 0.5},
    {"TouchingProbeCrossesTwice", {0, 0, 0}, 1, {1, 0, -5}, {1, 0, 5}, 0.25},
    {"PassesBeside", {0, 0, 0}, 1, {2, 0, -5}, {2, 0, 5}, 1.0},
    {"SphereBeyondPoint", {0, 0, 0}, 1, {0, 0, -5}, {0, 0, -2}, 1.0},
    {"SphereBehindLight", {0, 0, 0}, 1, {0, 0, 5}, {0, 0, 10}, 1.0},
    // The near crossing at exactly lightDistance: the point lies on the sphere's near side.
    {"NearAtLightDistance", {0, 0, 0}, 1, {0, 0, -5}, {0, 0, -1}, 1.0},
    // The far crossing at exactly lightDistance counts once.
    {"FarAtLightDistance", {0, 0, 0}, 1, {0, 0, -5}, {0, 0, 1}, 0.5},
    {"NearAtEpsilonCountsOnce", {0, 0, 1 + kEps}, 1, {0, 0, 0}, {0, 0, 10}, 0.5},
    {"FarAtEpsilonNoEffect", {0, 0, kEps - 1}, 1, {0, 0, 0}, {0, 0, 10}, 1.0},
    {"NegativeRadiusWholeSphere", {0, 0, 0}, -1, {0, 0, -5}, {0, 0, 5}, 0.25},
    {"NegativeRadiusPointInside", {0, 0, 0}, -1, {0, 0, -5}, {0, 0, 0}, 0.5},
};

class SphereShadow : public ::testing::TestWithParam<SphereShadowCase> {};

TEST_P(SphereShadow, TransmissionAfterOneTransparentSphere) {
    const SphereShadowCase& c = GetParam();
    TestScene scene;
    const MaterialRecord& glass = scene.addMaterial({.transmission = 0.5});
    scene.addSphere(c.center, c.radius);
    scene.close();
    WalkState walk = TestScene::probeFrom(c.light, c.point, nullptr, &glass);
    EXPECT_EQ(shadowWalk(scene.chainHead(), walk), c.transmission);
}

INSTANTIATE_TEST_SUITE_P(Cases, SphereShadow, ::testing::ValuesIn(kSphereShadowCases),
                         [](const auto& tested) { return std::string(tested.param.name); });

TEST_F(SphereChain, TwoTransparentSpheresEachCountTwice) {
    const MaterialRecord& glass = scene.addMaterial({.transmission = 0.5});
    scene.addSphere({0, 0, 0}, 1);
    scene.addSphere({0, 0, 4}, 1);
    scene.close();
    WalkState walk = TestScene::probeFrom({0, 0, -5}, {0, 0, 10}, nullptr, &glass);
    EXPECT_EQ(shadowWalk(scene.chainHead(), walk), 0.0625);
}

// A transparent sphere, an opaque one, then another transparent one, all on the probe: the walk
// stops at the opaque sphere with 0 and leaves the probe as the first sphere made it, so the
// third sphere (which would scale it again) is never reached.
TEST_F(SphereChain, OpaqueSphereEndsWalkAtOnce) {
    const MaterialRecord& glass = scene.addMaterial({.transmission = 0.5});
    scene.addSphere({0, 0, 0}, 1);
    scene.addMaterial({.transmission = 0.0});
    scene.addSphere({0, 0, 4}, 1);
    scene.addMaterial({.transmission = 0.5});
    scene.addSphere({0, 0, 8}, 1);
    scene.close();
    WalkState walk = TestScene::probeFrom({0, 0, -5}, {0, 0, 20}, nullptr, &glass);
    EXPECT_EQ(shadowWalk(scene.chainHead(), walk), 0.0);
    EXPECT_EQ(walk.probe.transmission, 0.25);
}

TEST_F(SphereChain, OpaqueSphereWithOneEndInsideEndsWalk) {
    const MaterialRecord& opaque = scene.addMaterial({.transmission = 0.0});
    scene.addSphere({0, 0, 0}, 1);
    scene.addMaterial({.transmission = 0.5});
    scene.addSphere({0, 0, -3}, 1);  // on the probe, but after the opaque sphere
    scene.close();
    WalkState walk = TestScene::probeFrom({0, 0, -5}, {0, 0, 0}, nullptr, &opaque);
    EXPECT_EQ(shadowWalk(scene.chainHead(), walk), 0.0);
    EXPECT_EQ(walk.probe.transmission, 1.0);
}

// The lit sphere is passed over whatever the probe does with it: the same probes with no lit
// object are blocked.
TEST_F(SphereChain, LitSphereNeverShadowsItself) {
    const MaterialRecord& opaque = scene.addMaterial({.transmission = 0.0});
    const SphereRecord& lit = scene.addSphere({0, 0, 0}, 1);
    scene.close();
    const struct {
        const char* name;
        Vec3 light, point;
    } probes[] = {
        {"WholeSphereInside", {0, 0, -5}, {0, 0, 5}}, {"PointOnFarSide", {0, 0, -5}, {0, 0, 1}},
        {"PointAtCentre", {0, 0, -5}, {0, 0, 0}},     {"BothEndsInside", {0, 0, -0.5}, {0, 0, 0.5}},
        {"Touching", {1, 0, -5}, {1, 0, 5}},
    };
    for (const auto& p : probes) {
        SCOPED_TRACE(p.name);
        WalkState unlit = TestScene::probeFrom(p.light, p.point, nullptr, &opaque);
        EXPECT_EQ(shadowWalk(scene.chainHead(), unlit), 0.0);
        WalkState walk = TestScene::probeFrom(p.light, p.point, &lit.head, &opaque);
        EXPECT_EQ(shadowWalk(scene.chainHead(), walk), 1.0);
    }
}

// Lighting one sphere passes over that sphere only: a transparent twin still counts twice.
TEST_F(SphereChain, OnlyTheLitSphereIsPassedOver) {
    const MaterialRecord& glass = scene.addMaterial({.transmission = 0.5});
    const SphereRecord& lit = scene.addSphere({0, 0, 0}, 1);
    scene.addSphere({0, 0, 0}, 1);
    scene.close();
    WalkState walk = TestScene::probeFrom({0, 0, -5}, {0, 0, 5}, &lit.head, &glass);
    EXPECT_EQ(shadowWalk(scene.chainHead(), walk), 0.25);
}

}  // namespace
}  // namespace morvante::testing
