// Patch records through the walks: the fan triangle and weights of a hit, the blended normal.
#include "primitives/patch.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <string>

#include "primitives/sphere.h"
#include "scene/walks.h"
#include "support/test_scene.h"

namespace morvante::testing {
namespace {

std::uint64_t bits(double v) {
    return std::bit_cast<std::uint64_t>(v);
}

void expectSameBits(const Vec3& actual, const Vec3& expected) {
    EXPECT_EQ(bits(actual.x), bits(expected.x)) << actual.x << " vs " << expected.x;
    EXPECT_EQ(bits(actual.y), bits(expected.y)) << actual.y << " vs " << expected.y;
    EXPECT_EQ(bits(actual.z), bits(expected.z)) << actual.z << " vs " << expected.z;
}

// The blend worked out again here: γ = (1 − β) − α, each coordinate (γ·N0 + β·Nk) + α·N(k−1).
Vec3 blendInWrittenOrder(const Vec3& n0, const Vec3& nPrevious, const Vec3& nk, double alpha,
                         double beta) {
    const double gamma = (1.0 - beta) - alpha;
    return {(gamma * n0.x + beta * nk.x) + alpha * nPrevious.x,
            (gamma * n0.y + beta * nk.y) + alpha * nPrevious.y,
            (gamma * n0.z + beta * nk.z) + alpha * nPrevious.z};
}

// The normal shading would get: origin moved to the hit point, then the hit object's normal.
Vec3 normalAtHit(WalkState& walk) {
    walk.ray.origin = walk.ray.origin + walk.ray.nearestT * walk.ray.direction;
    return walk.ray.hitObject->ops->normal(*walk.ray.hitObject, walk.ray);
}

enum class Shape {
    triangle,       // (0,0,0) (1,0,0) (0,1,0), normals (0,0,1) (1,0,0) (0,1,0)
    longNormals,    // the same positions, normals (0,0,2) (2,0,0) (0,1.2,1.6): length 2 each
    square,         // (0,0,0) (2,0,0) (2,2,0) (0,2,0), normals (0,0,4) (4,0,0) (0,4,0) (4,4,0)
    wideRectangle,  // (0,0,0) (0,1,0) (4,1,0) (4,0,0), the square's normals: aU = 0, normal −z
    degenerateFan,  // (0,0,0) (2,0,0) (2,2,0) (4,4,0) (0,4,0): triangle 3 is a line
};

PatchRecord& addShape(TestScene& scene, Shape shape) {
    switch (shape) {
        case Shape::triangle:
            return scene.addPatch(
                {{{0, 0, 0}, {0, 0, 1}}, {{1, 0, 0}, {1, 0, 0}}, {{0, 1, 0}, {0, 1, 0}}});
        case Shape::longNormals:
            return scene.addPatch(
                {{{0, 0, 0}, {0, 0, 2}}, {{1, 0, 0}, {2, 0, 0}}, {{0, 1, 0}, {0, 1.2, 1.6}}});
        case Shape::square:
            return scene.addPatch({{{0, 0, 0}, {0, 0, 4}},
                                   {{2, 0, 0}, {4, 0, 0}},
                                   {{2, 2, 0}, {0, 4, 0}},
                                   {{0, 2, 0}, {4, 4, 0}}});
        case Shape::wideRectangle:
            return scene.addPatch({{{0, 0, 0}, {0, 0, 4}},
                                   {{0, 1, 0}, {4, 0, 0}},
                                   {{4, 1, 0}, {0, 4, 0}},
                                   {{4, 0, 0}, {4, 4, 0}}});
        case Shape::degenerateFan:
            return scene.addPatch({{{0, 0, 0}, {0, 0, 4}},
                                   {{2, 0, 0}, {4, 0, 0}},
                                   {{2, 2, 0}, {0, 4, 0}},
                                   {{4, 4, 0}, {4, 4, 0}},
                                   {{0, 4, 0}, {0, 0, 8}}});
    }
    std::abort();
}

struct PatchHitCase {
    const char* name;
    Shape shape;
    double x, y;  // where the ray meets the plane z = 0, coming from z = 5 (or −5 from behind)
    bool fromBehind;  // the ray runs up along +z from z = −5
    bool inside;
    std::uint32_t triangle;
    double alpha, beta;
    Vec3 normal;  // exact for these weights
};
void PrintTo(const PatchHitCase& c, std::ostream* os) {
    *os << c.name;
}

using enum Shape;

// Weights and blends are exact for these points: results compare with ==.
const PatchHitCase kPatchHitCases[] = {
    {"TriangleAtVertexZero", triangle, 0, 0, false, false, 2, 0, 0, {0, 0, 1}},
    {"TriangleAtVertexOne", triangle, 1, 0, false, false, 2, 1, 0, {1, 0, 0}},
    {"TriangleAtVertexTwo", triangle, 0, 1, false, false, 2, 0, 1, {0, 1, 0}},
    {"TriangleInside", triangle, 0.25, 0.5, false, false, 2, 0.25, 0.5, {0.25, 0.5, 0.25}},
    {"TriangleMidHypotenuse", triangle, 0.5, 0.5, false, false, 2, 0.5, 0.5, {0.5, 0.5, 0}},
    // From behind the side flag is set and the blend is still the one of the front.
    {"TriangleFromBehind", triangle, 0.25, 0.5, true, true, 2, 0.25, 0.5, {0.25, 0.5, 0.25}},
    // No normalisation: a vertex normal of length 2 comes back as it was given.
    {"LongNormalAtVertexZero", longNormals, 0, 0, false, false, 2, 0, 0, {0, 0, 2}},
    {"LongNormalAtVertexTwo", longNormals, 0, 1, false, false, 2, 0, 1, {0, 1.2, 1.6}},
    {"LongNormalsMidEdge", longNormals, 0.5, 0, false, false, 2, 0.5, 0, {1, 0, 1}},
    {"SquareFirstTriangle", square, 1.5, 0.5, false, false, 2, 0.5, 0.25, {2, 1, 1}},
    {"SquareSecondTriangle", square, 0.5, 1.5, false, false, 3, 0.25, 0.5, {2, 3, 1}},
    {"SquareSecondTriangleFromBehind", square, 0.5, 1.5, true, true, 3, 0.25, 0.5, {2, 3, 1}},
    // Along −z the ray meets the rectangle (normal −z) from the side opposite to its normal.
    {"WideFirstTriangle", wideRectangle, 0.5, 0.25, false, true, 2, 0.125, 0.125, {0.5, 0.5, 3}},
    {"WideSecondTriangle", wideRectangle, 3, 0.25, false, true, 3, 0.25, 0.5, {2, 3, 1}},
    {"DegenerateTriangleSkipped", degenerateFan, 3, 3, false, false, 4, 0.75, 0, {3, 3, 1}},
};

class PatchHit : public ::testing::TestWithParam<PatchHitCase> {};

TEST_P(PatchHit, TriangleWeightsSideAndNormal) {
    const PatchHitCase& c = GetParam();
    TestScene scene;
    const MaterialRecord& material = scene.addMaterial();
    const PatchRecord& patch = addShape(scene, c.shape);
    scene.close();
    WalkState walk = c.fromBehind ? TestScene::rayFrom({c.x, c.y, -5}, {0, 0, 1})
                                  : TestScene::rayFrom({c.x, c.y, 5}, {0, 0, -1});
    walk.ray.hitInside = 2;
    intersectWalk(scene.chainHead(), walk);
    ASSERT_EQ(walk.ray.hitObject, &patch.flat.head);
    EXPECT_EQ(walk.ray.nearestT, 5.0);
    EXPECT_EQ(walk.ray.hitInside, c.inside ? 1u : 0u);
    EXPECT_EQ(walk.ray.hitMaterial, &material);
    EXPECT_EQ(walk.ray.hitTriangle, c.triangle);
    EXPECT_EQ(walk.ray.hitAlpha, c.alpha);
    EXPECT_EQ(walk.ray.hitBeta, c.beta);
    const Vec3 normal = normalAtHit(walk);
    EXPECT_EQ(normal, c.normal) << normal.x << " " << normal.y << " " << normal.z;
}

INSTANTIATE_TEST_SUITE_P(Cases, PatchHit, ::testing::ValuesIn(kPatchHitCases),
                         [](const auto& tested) { return std::string(tested.param.name); });

class PatchChain : public ::testing::Test {
   protected:
    TestScene scene;
};

// At (0.2, 0.2) both weights are the double 0.2 exactly, but γ = (1 − 0.2) − 0.2 rounds to
// 0.6000000000000001 where 1 − (0.2 + 0.2) gives 0.6, so the normal's z shows the order.
TEST_F(PatchChain, TriangleAtPointTwoTwoBlendsInWrittenOrder) {
    scene.addMaterial();
    addShape(scene, Shape::triangle);
    scene.close();
    WalkState walk = TestScene::rayFrom({0.2, 0.2, 5}, {0, 0, -1});
    intersectWalk(scene.chainHead(), walk);
    ASSERT_NE(walk.ray.hitObject, nullptr);
    EXPECT_EQ(walk.ray.hitTriangle, 2u);
    EXPECT_EQ(walk.ray.hitAlpha, 0.2);
    EXPECT_EQ(walk.ray.hitBeta, 0.2);
    expectSameBits(normalAtHit(walk),
                   blendInWrittenOrder({0, 0, 1}, {1, 0, 0}, {0, 1, 0}, 0.2, 0.2));
}

// Normals for which the bracketing of the sum changes the last bit: (γ·3 + β·5) + α·7 gives
// 4.2 but γ·3 + (β·5 + α·7) gives 4.200000000000001; in y, 0.34 against 0.33999999999999997.
TEST_F(PatchChain, BlendKeepsSumOrder) {
    scene.addMaterial();
    scene.addPatch({{{0, 0, 0}, {3, 0.3, 1}}, {{1, 0, 0}, {7, 0.1, 0}}, {{0, 1, 0}, {5, 0.7, 0}}});
    scene.close();
    WalkState walk = TestScene::rayFrom({0.2, 0.2, 5}, {0, 0, -1});
    intersectWalk(scene.chainHead(), walk);
    ASSERT_NE(walk.ray.hitObject, nullptr);
    expectSameBits(normalAtHit(walk),
                   blendInWrittenOrder({3, 0.3, 1}, {7, 0.1, 0}, {5, 0.7, 0}, 0.2, 0.2));
}

// The patch is hit first (t = 5) and writes its weights; the sphere after it is nearer (t = 2)
// and takes the hit, so shading asks the sphere, whose normal is the one that comes back.
TEST_F(PatchChain, NearerSphereAfterPatchTakesHitAndGivesItsNormal) {
    scene.addMaterial();
    addShape(scene, Shape::triangle);
    const MaterialRecord& second = scene.addMaterial();
    const SphereRecord& sphere = scene.addSphere({0.2, 0.2, 2}, 1);
    scene.close();
    WalkState walk = TestScene::rayFrom({0.2, 0.2, 5}, {0, 0, -1});
    intersectWalk(scene.chainHead(), walk);
    ASSERT_EQ(walk.ray.hitObject, &sphere.head);
    EXPECT_EQ(walk.ray.hitObject->ops, &sphereOps);
    EXPECT_EQ(walk.ray.hitMaterial, &second);
    EXPECT_EQ(walk.ray.nearestT, 2.0);
    EXPECT_EQ(walk.ray.hitInside, 0u);
    EXPECT_EQ(normalAtHit(walk), (Vec3{0, 0, 1}));
}

// A patch behind the nearest hit, or at the same distance, leaves the three fields alone.
TEST_F(PatchChain, PatchThatDoesNotTakeHitLeavesItsFields) {
    scene.addMaterial();
    const SphereRecord& sphere = scene.addSphere({0.5, 1.5, -1}, 1);  // t = 5 at (0.5, 1.5, 0)
    addShape(scene, Shape::square);                                   // t = 5: a tie
    scene.addPatch({{{0, 0, -1}, {0, 0, 1}}, {{2, 0, -1}, {1, 0, 0}}, {{0, 2, -1}, {0, 1, 0}}});
    scene.close();
    WalkState walk = TestScene::rayFrom({0.5, 1.5, 5}, {0, 0, -1});
    walk.ray.hitTriangle = 99;
    walk.ray.hitAlpha = -1.0;
    walk.ray.hitBeta = -2.0;
    intersectWalk(scene.chainHead(), walk);
    EXPECT_EQ(walk.ray.hitObject, &sphere.head);
    EXPECT_EQ(walk.ray.nearestT, 5.0);
    EXPECT_EQ(walk.ray.hitTriangle, 99u);
    EXPECT_EQ(walk.ray.hitAlpha, -1.0);
    EXPECT_EQ(walk.ray.hitBeta, -2.0);
}

// The square (t = 5, triangle 3) is hit first; the nearer triangle at z = 1 rewrites all three
// fields, and the normal is blended from its own vertex normals.
TEST_F(PatchChain, NearerLaterPatchRewritesFields) {
    scene.addMaterial();
    addShape(scene, Shape::square);
    const PatchRecord& nearer =
        scene.addPatch({{{0, 0, 1}, {0, 0, 1}}, {{2, 0, 1}, {1, 0, 0}}, {{0, 2, 1}, {0, 1, 0}}});
    scene.close();
    WalkState walk = TestScene::rayFrom({0.5, 1.5, 5}, {0, 0, -1});
    intersectWalk(scene.chainHead(), walk);
    ASSERT_EQ(walk.ray.hitObject, &nearer.flat.head);
    EXPECT_EQ(walk.ray.nearestT, 4.0);
    EXPECT_EQ(walk.ray.hitTriangle, 2u);
    EXPECT_EQ(walk.ray.hitAlpha, 0.25);
    EXPECT_EQ(walk.ray.hitBeta, 0.75);
    EXPECT_EQ(normalAtHit(walk), (Vec3{0.25, 0.75, 0}));
}

// Two patches on the same positions with different normals: the first keeps the hit, so its
// normals are the ones blended.
TEST_F(PatchChain, TieAtNearestTKeepsEarlierPatch) {
    scene.addMaterial();
    const PatchRecord& first = addShape(scene, Shape::triangle);
    addShape(scene, Shape::longNormals);
    scene.close();
    WalkState walk = TestScene::rayFrom({0, 0, 5}, {0, 0, -1});
    intersectWalk(scene.chainHead(), walk);
    ASSERT_EQ(walk.ray.hitObject, &first.flat.head);
    EXPECT_EQ(normalAtHit(walk), (Vec3{0, 0, 1}));
}

TEST_F(PatchChain, CollinearStartIsNeverHitNeverShadows) {
    const MaterialRecord& opaque = scene.addMaterial({.transmission = 0.0});
    scene.addPatch({{{0, 0, 0}, {0, 0, 1}},
                    {{1, 0, 0}, {0, 0, 1}},
                    {{2, 0, 0}, {0, 0, 1}},
                    {{0, 2, 0}, {0, 0, 1}}});
    const SphereRecord& sphere = scene.addSphere({0.5, 0.5, -3}, 1);
    scene.close();
    WalkState walk = TestScene::rayFrom({0.5, 0.5, 5}, {0, 0, -1});
    intersectWalk(scene.chainHead(), walk);
    EXPECT_EQ(walk.ray.hitObject, &sphere.head);
    WalkState probe = TestScene::probeFrom({0.25, 1.5, 5}, {0.25, 1.5, -5}, nullptr, &opaque);
    EXPECT_EQ(shadowWalk(scene.chainHead(), probe), 1.0);
}

// The square patch shadows exactly as a polygon: once, not at lightDistance, never itself, and
// an opaque one ends the walk before the transparent sphere behind it is reached.
TEST_F(PatchChain, ShadowCountsOnceLikePolygon) {
    const MaterialRecord& glass = scene.addMaterial({.transmission = 0.5});
    const PatchRecord& patch = addShape(scene, Shape::square);
    scene.close();
    const struct {
        const char* name;
        Vec3 light, point;
        const RecordHead* lit;
        double transmission;
    } probes[] = {
        {"Crossing", {0.5, 1.5, 5}, {0.5, 1.5, -5}, nullptr, 0.5},
        {"CrossingFromBehind", {1.5, 0.5, -5}, {1.5, 0.5, 5}, nullptr, 0.5},
        {"PointInPlane", {0.5, 1.5, 5}, {0.5, 1.5, 0}, nullptr, 1.0},
        {"Beside", {2.5, 1.5, 5}, {2.5, 1.5, -5}, nullptr, 1.0},
        {"LitPatch", {0.5, 1.5, 5}, {0.5, 1.5, -5}, &patch.flat.head, 1.0},
    };
    for (const auto& p : probes) {
        SCOPED_TRACE(p.name);
        WalkState walk = TestScene::probeFrom(p.light, p.point, p.lit, &glass);
        EXPECT_EQ(shadowWalk(scene.chainHead(), walk), p.transmission);
    }
}

TEST_F(PatchChain, OpaquePatchEndsShadowWalkAtOnce) {
    const MaterialRecord& opaque = scene.addMaterial({.transmission = 0.0});
    addShape(scene, Shape::square);
    scene.addMaterial({.transmission = 0.5});
    scene.addSphere({0.5, 1.5, -3}, 1);
    scene.close();
    WalkState walk = TestScene::probeFrom({0.5, 1.5, 5}, {0.5, 1.5, -5}, nullptr, &opaque);
    EXPECT_EQ(shadowWalk(scene.chainHead(), walk), 0.0);
    EXPECT_EQ(walk.probe.transmission, 1.0);
}

}  // namespace
}  // namespace morvante::testing
