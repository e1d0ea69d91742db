// Polygon records through the walks: plane hit, fan inside test, side, normal, shadow crossing.
#include "primitives/polygon.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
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

enum class Shape {
    unitSquare,     // (0,0,0) (1,0,0) (1,1,0) (0,1,0): normal +z, kept x and y
    wideRectangle,  // (0,0,0) (0,1,0) (4,1,0) (4,0,0): normal −z, first fan edge has aU = 0
    wideTriangle,   // the rectangle's first fan triangle alone
    floorTriangle,  // (0,0,0) (0,0,1) (1,0,0): normal +y, kept x and z
    wallTriangle,   // (0,0,0) (0,1,0) (0,0,1): normal +x, kept y and z
};

PolygonRecord& addShape(TestScene& scene, Shape shape) {
    switch (shape) {
        case Shape::unitSquare:
            return scene.addPolygon({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
        case Shape::wideRectangle:
            return scene.addPolygon({{0, 0, 0}, {0, 1, 0}, {4, 1, 0}, {4, 0, 0}});
        case Shape::wideTriangle:
            return scene.addPolygon({{0, 0, 0}, {0, 1, 0}, {4, 1, 0}});
        case Shape::floorTriangle:
            return scene.addPolygon({{0, 0, 0}, {0, 0, 1}, {1, 0, 0}});
        case Shape::wallTriangle:
            return scene.addPolygon({{0, 0, 0}, {0, 1, 0}, {0, 0, 1}});
    }
    std::abort();
}

Vec3 normalOf(Shape shape) {
    switch (shape) {
        case Shape::unitSquare:
            return {0, 0, 1};
        case Shape::wideRectangle:
        case Shape::wideTriangle:
            return {0, 0, -1};
        case Shape::floorTriangle:
            return {0, 1, 0};
        case Shape::wallTriangle:
            return {1, 0, 0};
    }
    std::abort();
}

struct PolygonHitCase {
    const char* name;
    Shape shape;
    Vec3 origin, direction;
    double nearestT;  // kMiss: no hit
    bool inside;
};
void PrintTo(const PolygonHitCase& c, std::ostream* os) {
    *os << c.name;
}

const Vec3 kDown{0, 0, -1};
const Vec3 kUp{0, 0, 1};

using enum Shape;

// Inputs chosen so every intermediate is exact in double: results compare with ==.
const PolygonHitCase kPolygonHitCases[] = {
    {"UnitSquareFromFront", unitSquare, {0.5, 0.5, 5}, kDown, 5.0, false},
    {"UnitSquareFromBack", unitSquare, {0.5, 0.5, -5}, kUp, 5.0, true},
    {"VertexZero", unitSquare, {0, 0, 5}, kDown, 5.0, false},
    {"VertexOne", unitSquare, {1, 0, 5}, kDown, 5.0, false},
    {"VertexTwo", unitSquare, {1, 1, 5}, kDown, 5.0, false},
    {"VertexThreeInSecondTriangleOnly", unitSquare, {0, 1, 5}, kDown, 5.0, false},
    {"EdgeOfFirstTriangle", unitSquare, {0.5, 0, 5}, kDown, 5.0, false},
    {"EdgeWhereWeightsSumToOne", unitSquare, {1, 0.5, 5}, kDown, 5.0, false},
    {"EdgeOfSecondTriangle", unitSquare, {0.5, 1, 5}, kDown, 5.0, false},
    {"EdgeBackToFirstVertex", unitSquare, {0, 0.5, 5}, kDown, 5.0, false},
    {"JustPastRightEdge", unitSquare, {1.25, 0.5, 5}, kDown, kMiss, false},
    {"JustBelowBottomEdge", unitSquare, {0.5, -0.25, 5}, kDown, kMiss, false},
    {"RayInPlaneMisses", unitSquare, {-1, 0.5, 0}, {1, 0, 0}, kMiss, false},
    // The plane test needs no unit direction, so den can be set to the epsilon exactly.
    {"DenAtEpsilonMisses", unitSquare, {0.5, 0.5, 1}, {0, 0, -kEps}, kMiss, false},
    {"DenAboveEpsilonHits", unitSquare, {0.5, 0.5, 1}, {0, 0, -2 * kEps}, 0.5 / kEps, false},
    {"ObliqueRay", unitSquare, {-1.5, -1.5, 4}, {0.5, 0.5, -1}, 4.0, false},
    {"OriginInPlaneMisses", unitSquare, {0.5, 0.5, 0}, kDown, kMiss, false},
    {"DistanceAtEpsilonMisses", unitSquare, {0.5, 0.5, kEps}, kDown, kMiss, false},
    {"DistanceAboveEpsilonHits", unitSquare, {0.5, 0.5, 2 * kEps}, kDown, 2 * kEps, false},
    {"PlaneBehindOrigin", unitSquare, {0.5, 0.5, -5}, kDown, kMiss, false},
    // Along the rectangle's normal (−z) the ray arrives from the side opposite to it.
    {"WideRectangleNearTopEdge", wideRectangle, {1.5, 0.9, 5}, kDown, 5.0, true},
    {"WideRectangleNearLeftEnd", wideRectangle, {0.5, 0.2, 5}, kDown, 5.0, true},
    {"WideRectangleSecondTriangle", wideRectangle, {3, 0.25, 5}, kDown, 5.0, true},
    {"WideRectanglePastRightEnd", wideRectangle, {4.5, 0.5, 5}, kDown, kMiss, false},
    {"WideRectangleAgainstNormal", wideRectangle, {1.5, 0.9, -5}, kUp, 5.0, false},
    {"WideTriangleBelowDiagonalMisses", wideTriangle, {2, 0.25, 5}, kDown, kMiss, false},
    {"WideTriangleAboveDiagonalHits", wideTriangle, {2, 0.75, 5}, kDown, 5.0, true},
    {"FloorFromAbove", floorTriangle, {0.25, 3, 0.5}, {0, -1, 0}, 3.0, false},
    {"FloorFromBelow", floorTriangle, {0.25, -3, 0.5}, {0, 1, 0}, 3.0, true},
    {"FloorOutside", floorTriangle, {0.75, 3, 0.5}, {0, -1, 0}, kMiss, false},
    {"WallFromFront", wallTriangle, {5, 0.25, 0.5}, {-1, 0, 0}, 5.0, false},
    {"WallFromBehind", wallTriangle, {-5, 0.25, 0.5}, {1, 0, 0}, 5.0, true},
    {"WallOutside", wallTriangle, {5, 0.75, 0.5}, {-1, 0, 0}, kMiss, false},
};

class PolygonHit : public ::testing::TestWithParam<PolygonHitCase> {};

TEST_P(PolygonHit, NearestHitSideAndNormal) {
    const PolygonHitCase& c = GetParam();
    TestScene scene;
    const MaterialRecord& material = scene.addMaterial();
    const PolygonRecord& polygon = addShape(scene, c.shape);
    scene.close();
    ASSERT_EQ(polygon.flat.planeNormal, normalOf(c.shape));
    // The plane normal as stored, not turned toward the ray.
    expectNearestHit(scene, polygon.flat.head, material, c.origin, c.direction,
                     {c.nearestT, c.inside, normalOf(c.shape)});
}

INSTANTIATE_TEST_SUITE_P(Cases, PolygonHit, ::testing::ValuesIn(kPolygonHitCases),
                         [](const auto& tested) { return std::string(tested.param.name); });

class PolygonChain : public ::testing::Test {
   protected:
    TestScene scene;
};

// A unit square at z = 0 and a unit sphere touching it from below at the square's centre are
// both met at t = 5 by a ray down from (0.5, 0.5, 5): whichever comes first keeps the hit.
TEST_F(PolygonChain, TieAtNearestTKeepsEarlierRecord) {
    const MaterialRecord& first = scene.addMaterial();
    const PolygonRecord& square = addShape(scene, Shape::unitSquare);
    scene.addMaterial();
    scene.addPolygon({{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}});  // the same, facing down
    scene.addSphere({0.5, 0.5, -1}, 1);
    scene.close();
    WalkState walk = TestScene::rayFrom({0.5, 0.5, 5}, kDown);
    intersectWalk(scene.chainHead(), walk);
    EXPECT_EQ(walk.ray.hitObject, &square.flat.head);
    EXPECT_EQ(walk.ray.hitMaterial, &first);
    EXPECT_EQ(walk.ray.nearestT, 5.0);
    EXPECT_EQ(walk.ray.hitInside, 0u);
}

TEST_F(PolygonChain, TieWithEarlierSphereKeepsSphere) {
    const MaterialRecord& first = scene.addMaterial();
    const SphereRecord& sphere = scene.addSphere({0.5, 0.5, -1}, 1);
    scene.addMaterial();
    addShape(scene, Shape::unitSquare);
    scene.close();
    WalkState walk = TestScene::rayFrom({0.5, 0.5, 5}, kDown);
    intersectWalk(scene.chainHead(), walk);
    EXPECT_EQ(walk.ray.hitObject, &sphere.head);
    EXPECT_EQ(walk.ray.hitMaterial, &first);
    EXPECT_EQ(walk.ray.nearestT, 5.0);
}

TEST_F(PolygonChain, NearerLaterPolygonTakesHit) {
    scene.addMaterial();
    addShape(scene, Shape::unitSquare);
    const MaterialRecord& second = scene.addMaterial();
    const PolygonRecord& nearer =
        scene.addPolygon({{0, 0, 2}, {0, 1, 2}, {1, 1, 2}, {1, 0, 2}});  // faces down
    scene.close();
    WalkState walk = TestScene::rayFrom({0.5, 0.5, 5}, kDown);
    intersectWalk(scene.chainHead(), walk);
    EXPECT_EQ(walk.ray.hitObject, &nearer.flat.head);
    EXPECT_EQ(walk.ray.hitMaterial, &second);
    EXPECT_EQ(walk.ray.nearestT, 3.0);
    EXPECT_EQ(walk.ray.hitInside, 1u);
}

// The first three vertices lie on one line, though the outline has an area: the normal is not a
// number, nothing hits or is shadowed by it, and the walks go on past it.
TEST_F(PolygonChain, CollinearStartIsNeverHitNeverShadowsStaysInChain) {
    const MaterialRecord& opaque = scene.addMaterial({.transmission = 0.0});
    const PolygonRecord& flat = scene.addPolygon({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 2, 0}});
    const MaterialRecord& glass = scene.addMaterial({.transmission = 0.5});
    const SphereRecord& sphere = scene.addSphere({0.5, 0.5, -3}, 1);
    scene.close();
    EXPECT_TRUE(std::isnan(flat.flat.planeNormal.x));
    EXPECT_EQ(flat.flat.next, &glass.head);

    const struct {
        const char* name;
        Vec3 origin, direction;
        const RecordHead* hit;
    } rays[] = {
        {"DownOntoSphere", {0.5, 0.5, 5}, kDown, &sphere.head},
        {"UpFromBelowSphere", {0.5, 0.5, -10}, kUp, &sphere.head},
        {"DownBesideSphere", {0.25, 1.5, 5}, kDown, nullptr},
        {"AlongFirstEdge", {-1, 0, 0}, {1, 0, 0}, nullptr},
    };
    for (const auto& r : rays) {
        SCOPED_TRACE(r.name);
        WalkState walk = TestScene::rayFrom(r.origin, r.direction);
        intersectWalk(scene.chainHead(), walk);
        EXPECT_EQ(walk.ray.hitObject, r.hit);
    }
    // Through the polygon's area and then right through the transparent sphere.
    WalkState walk = TestScene::probeFrom({0.5, 0.5, 5}, {0.5, 0.5, -10}, nullptr, &opaque);
    EXPECT_EQ(shadowWalk(scene.chainHead(), walk), 0.25);
}

struct PolygonShadowCase {
    const char* name;
    Vec3 light, point;
    double transmission;  // after the unit square with transmission 0.5
};
void PrintTo(const PolygonShadowCase& c, std::ostream* os) {
    *os << c.name;
}

const PolygonShadowCase kPolygonShadowCases[] = {
    {"CrossingFromFront", {0.5, 0.5, 5}, {0.5, 0.5, -5}, 0.5},
    {"CrossingFromBack", {0.5, 0.5, -5}, {0.5, 0.5, 5}, 0.5},
    {"CrossingAtVertex", {1, 1, 5}, {1, 1, -5}, 0.5},
    {"CrossingAtEdge", {1, 0.5, 5}, {1, 0.5, -5}, 0.5},
    {"Oblique", {-1.5, -1.5, 4}, {2.5, 2.5, -4}, 0.5},
    // The lit point lies in the polygon's plane: the plane is met at exactly lightDistance.
    {"PointInPlane", {0.5, 0.5, 5}, {0.5, 0.5, 0}, 1.0},
    {"PointInPlaneFromBack", {0.25, 0.75, -4}, {0.25, 0.75, 0}, 1.0},
    {"LightInPlane", {0.5, 0.5, 0}, {0.5, 0.5, -5}, 1.0},
    {"PolygonBeyondPoint", {0.5, 0.5, 5}, {0.5, 0.5, 1}, 1.0},
    {"PolygonBehindLight", {0.5, 0.5, -1}, {0.5, 0.5, -5}, 1.0},
    {"BesidePolygon", {1.5, 0.5, 5}, {1.5, 0.5, -5}, 1.0},
    {"ProbeInPlane", {-1, 0.5, 0}, {2, 0.5, 0}, 1.0},
};

class PolygonShadow : public ::testing::TestWithParam<PolygonShadowCase> {};

TEST_P(PolygonShadow, TransmissionAfterOneTransparentPolygon) {
    const PolygonShadowCase& c = GetParam();
    TestScene scene;
    const MaterialRecord& glass = scene.addMaterial({.transmission = 0.5});
    addShape(scene, Shape::unitSquare);
    scene.close();
    WalkState walk = TestScene::probeFrom(c.light, c.point, nullptr, &glass);
    EXPECT_EQ(shadowWalk(scene.chainHead(), walk), c.transmission);
}

INSTANTIATE_TEST_SUITE_P(Cases, PolygonShadow, ::testing::ValuesIn(kPolygonShadowCases),
                         [](const auto& tested) { return std::string(tested.param.name); });

// Squares at z = 0 (T = 0.5), z = −1 (opaque) and z = −2 (T = 0.5): the walk ends at the opaque
// one with 0, the probe keeps the first square's 0.5, and the third square is never reached.
TEST_F(PolygonChain, OpaquePolygonEndsWalkAtOnce) {
    const MaterialRecord& glass = scene.addMaterial({.transmission = 0.5});
    addShape(scene, Shape::unitSquare);
    scene.addMaterial({.transmission = 0.0});
    scene.addPolygon({{0, 0, -1}, {1, 0, -1}, {1, 1, -1}, {0, 1, -1}});
    scene.addMaterial({.transmission = 0.5});
    scene.addPolygon({{0, 0, -2}, {1, 0, -2}, {1, 1, -2}, {0, 1, -2}});
    scene.close();
    WalkState walk = TestScene::probeFrom({0.5, 0.5, 5}, {0.5, 0.5, -5}, nullptr, &glass);
    EXPECT_EQ(shadowWalk(scene.chainHead(), walk), 0.0);
    EXPECT_EQ(walk.probe.transmission, 0.5);
}

TEST_F(PolygonChain, TwoTransparentPolygonsEachCountOnce) {
    const MaterialRecord& glass = scene.addMaterial({.transmission = 0.5});
    addShape(scene, Shape::unitSquare);
    scene.addPolygon({{0, 0, -1}, {0, 1, -1}, {1, 1, -1}, {1, 0, -1}});
    scene.close();
    WalkState walk = TestScene::probeFrom({0.5, 0.5, 5}, {0.5, 0.5, -5}, nullptr, &glass);
    EXPECT_EQ(shadowWalk(scene.chainHead(), walk), 0.25);
}

// The lit polygon is passed over from either side; the same probes with nothing lit are blocked.
TEST_F(PolygonChain, LitPolygonNeverShadowsItself) {
    const MaterialRecord& opaque = scene.addMaterial({.transmission = 0.0});
    const PolygonRecord& lit = addShape(scene, Shape::unitSquare);
    scene.close();
    const struct {
        const char* name;
        Vec3 light, point;
    } probes[] = {
        {"FromFront", {0.5, 0.5, 5}, {0.5, 0.5, -5}},
        {"FromBack", {0.5, 0.5, -5}, {0.5, 0.5, 5}},
        {"AtVertex", {0, 0, 5}, {0, 0, -5}},
    };
    for (const auto& p : probes) {
        SCOPED_TRACE(p.name);
        WalkState unlit = TestScene::probeFrom(p.light, p.point, nullptr, &opaque);
        EXPECT_EQ(shadowWalk(scene.chainHead(), unlit), 0.0);
        WalkState walk = TestScene::probeFrom(p.light, p.point, &lit.flat.head, &opaque);
        EXPECT_EQ(shadowWalk(scene.chainHead(), walk), 1.0);
    }
}

}  // namespace
}  // namespace morvante::testing
