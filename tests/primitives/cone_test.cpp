// Cone records through the walks: nearest hit, side, normal, shadow crossings, degenerate cones,
// and the geometry under any origin and direction length.
#include "primitives/cone.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <ostream>
#include <string>

#include "scene/constants.h"
#include "scene/walks.h"
#include "support/hit_check.h"
#include "support/random.h"
#include "support/test_scene.h"

namespace morvante::testing {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

const Vec3 kPlusX{1, 0, 0};

struct ConeShape {
    Vec3 base;
    double baseRadius;
    Vec3 apex;
    double apexRadius;
};

// Along z from 0 to 2: a cylinder of radius 1, a cone from radius 2 to a point, and a cone
// from a point to radius 2.
const ConeShape kCylinder{{0, 0, 0}, 1, {0, 0, 2}, 1};
const ConeShape kPointUp{{0, 0, 0}, 2, {0, 0, 2}, 0};
const ConeShape kWidening{{0, 0, 0}, 0, {0, 0, 2}, 2};

struct ConeHitCase {
    const char* name;  // letters and digits only: it becomes the test name
    ConeShape cone;
    Vec3 origin, direction;
    double nearestT;  // kMiss: no hit
    bool inside;
    Vec3 normal;  // at the hit point
};
void PrintTo(const ConeHitCase& c, std::ostream* os) {
    *os << c.name;
}

// The cone's slant normal at height 1 on the −x side, and on the +x side, as the normal
// operation rounds it: (∓1, 0, 1) made unit.
const Vec3 kSlantMinusX = normalized(Vec3{-1, 0, 1});
const Vec3 kSlantPlusX = normalized(Vec3{1, 0, 1});

// Inputs chosen so every intermediate is exact in double: results compare with ==.
const ConeHitCase kConeHitCases[] = {
    {"CylinderFrontWall", kCylinder, {-5, 0, 1}, kPlusX, 4.0, false, {-1, 0, 0}},
    {"CylinderFromAxis", kCylinder, {0, 0, 1}, kPlusX, 1.0, true, {1, 0, 0}},
    // On the surface, t = 0 is not a hit: the far wall is, from inside.
    {"CylinderFromItsWall", kCylinder, {-1, 0, 1}, kPlusX, 2.0, true, {1, 0, 0}},
    {"CylinderFromItsWallOutward", kCylinder, {1, 0, 1}, kPlusX, kMiss, false, {}},
    {"CylinderBehindOrigin", kCylinder, {5, 0, 1}, kPlusX, kMiss, false, {}},
    {"CylinderPassesBeside", kCylinder, {-5, 2, 1}, kPlusX, kMiss, false, {}},
    {"CylinderTouchingMisses", kCylinder, {-5, 1, 1}, kPlusX, kMiss, false, {}},
    // No end caps: a ray along the axis, or parallel to it, meets nothing.
    {"CylinderAlongItsAxis", kCylinder, {0, 0, -5}, {0, 0, 1}, kMiss, false, {}},
    {"CylinderParallelInside", kCylinder, {0.5, 0, -5}, {0, 0, 1}, kMiss, false, {}},
    // Above and below the end circles the surface is cut off.
    {"CylinderAboveTop", kCylinder, {-5, 0, 3}, kPlusX, kMiss, false, {}},
    {"CylinderBelowBase", kCylinder, {-5, 0, -1}, kPlusX, kMiss, false, {}},
    // In through the open top and out through the wall at the rim, which belongs to it.
    {"CylinderRimIsSurface", kCylinder, {0, 0, 3}, {1, 0, -1}, 1.0, true, {1, 0, 0}},
    {"CylinderWallAboveRimMisses", kCylinder, {0, 0, 3}, {1, 0, -0.5}, kMiss, false, {}},
    // The direction's length is the quadratic's own: t scales, the point does not move.
    {"LongDirection", kCylinder, {-5, 0, 1}, {2, 0, 0}, 2.0, false, {-1, 0, 0}},
    {"ShortDirection", kCylinder, {-5, 0, 1}, {0.5, 0, 0}, 8.0, false, {-1, 0, 0}},
    {"ShortDirectionFromAxis", kCylinder, {0, 0, 1}, {0.25, 0, 0}, 4.0, true, {1, 0, 0}},
    // At height 1 the cones have radius 1.
    {"ConeFrontSlant", kPointUp, {-5, 0, 1}, kPlusX, 4.0, false, kSlantMinusX},
    {"ConeFromAxis", kPointUp, {0, 0, 1}, kPlusX, 1.0, true, kSlantPlusX},
    {"WideningFrontSlant", kWidening, {-5, 0, 1}, kPlusX, 4.0, false, normalized(Vec3{-1, 0, -1})},
    // Down the axis onto the point: the ray only touches the surface there.
    {"ConeTipTouchedMisses", kPointUp, {0, 0, 5}, {0, 0, -1}, kMiss, false, {}},
    {"ConeBaseOpeningToTipMisses", kPointUp, {0, 0, -5}, {0, 0, 1}, kMiss, false, {}},
    // Steeper than the slant, the ray meets the double cone's other half above the point:
    // cut off, the slant below is the hit.
    {"SteepRayThroughTheOtherHalf", kPointUp, {0, 0, 3}, {0.5, 0, -1}, 2.0, false, kSlantPlusX},
    // The magnitudes are intersected; no radius positive turns the normal inward.
    {"NegativeRadiiFrontWall",
     {{0, 0, 0}, -1, {0, 0, 2}, -1},
     {-5, 0, 1},
     kPlusX,
     4.0,
     false,
     {1, 0, 0}},
    {"NegativeAndZeroRadius",
     {{0, 0, 0}, -2, {0, 0, 2}, 0},
     {-5, 0, 1},
     kPlusX,
     4.0,
     false,
     -kSlantMinusX},
    {"MixedSignsFaceOut",
     {{0, 0, 0}, -1, {0, 0, 2}, 1},
     {-5, 0, 1},
     kPlusX,
     4.0,
     false,
     {-1, 0, 0}},
};

ConeRecord& addCone(TestScene& scene, const ConeShape& c) {
    return scene.addCone(c.base, c.baseRadius, c.apex, c.apexRadius);
}

class ConeHit : public ::testing::TestWithParam<ConeHitCase> {};

TEST_P(ConeHit, NearestHitSideAndNormal) {
    const ConeHitCase& c = GetParam();
    TestScene scene;
    const MaterialRecord& material = scene.addMaterial();
    const ConeRecord& cone = addCone(scene, c.cone);
    scene.close();
    expectNearestHit(scene, cone.head, material, c.origin, c.direction,
                     {c.nearestT, c.inside, c.normal});
}

INSTANTIATE_TEST_SUITE_P(Cases, ConeHit, ::testing::ValuesIn(kConeHitCases),
                         [](const auto& tested) { return std::string(tested.param.name); });

struct ConeShadowCase {
    const char* name;
    ConeShape cone;
    Vec3 light, point;    // the probe runs from the light to the point being lit
    double transmission;  // after one cone of transmission 0.5
};
void PrintTo(const ConeShadowCase& c, std::ostream* os) {
    *os << c.name;
}

const ConeShadowCase kConeShadowCases[] = {
    {"AcrossTheCylinder", kCylinder, {-5, 0, 1}, {5, 0, 1}, 0.25},
    {"PointInsideTheCylinder", kCylinder, {-5, 0, 1}, {0, 0, 1}, 0.5},
    {"LightInsideTheCylinder", kCylinder, {0, 0, 1}, {5, 0, 1}, 0.5},
    // An open surface: a segment wholly inside crosses nothing (a sphere would count one).
    {"BothEndsInside", kCylinder, {-0.5, 0, 1}, {0.5, 0, 1}, 1.0},
    {"ThroughTheOpenEnds", kCylinder, {0, 0, -5}, {0, 0, 5}, 1.0},
    {"InThroughTheOpenTop", kCylinder, {0.5, 0, 5}, {0.5, 0, 1}, 1.0},
    {"InThroughTheTopOutThroughTheWall", kCylinder, {0, 0, 3}, {2, 0, 0}, 0.5},
    {"TouchingProbeCrossesTwice", kCylinder, {1, -5, 1}, {1, 5, 1}, 0.25},
    {"PassesBeside", kCylinder, {2, -5, 1}, {2, 5, 1}, 1.0},
    {"ConeBeyondPoint", kCylinder, {-5, 0, 1}, {-3, 0, 1}, 1.0},
    {"ConeBehindLight", kCylinder, {5, 0, 1}, {10, 0, 1}, 1.0},
    // The near crossing at exactly lightDistance: the point lies on the near wall.
    {"NearAtLightDistance", kCylinder, {-5, 0, 1}, {-1, 0, 1}, 1.0},
    {"FarAtLightDistance", kCylinder, {-5, 0, 1}, {1, 0, 1}, 0.5},
    {"AcrossTheCone", kPointUp, {-5, 0, 1}, {5, 0, 1}, 0.25},
    {"NegativeRadiiAcross", {{0, 0, 0}, -1, {0, 0, 2}, -1}, {-5, 0, 1}, {5, 0, 1}, 0.25},
};

class ConeShadow : public ::testing::TestWithParam<ConeShadowCase> {};

TEST_P(ConeShadow, TransmissionAfterOneTransparentCone) {
    const ConeShadowCase& c = GetParam();
    TestScene scene;
    const MaterialRecord& glass = scene.addMaterial({.transmission = 0.5});
    addCone(scene, c.cone);
    scene.close();
    WalkState walk = TestScene::probeFrom(c.light, c.point, nullptr, &glass);
    EXPECT_EQ(shadowWalk(scene.chainHead(), walk), c.transmission);
}

INSTANTIATE_TEST_SUITE_P(Cases, ConeShadow, ::testing::ValuesIn(kConeShadowCases),
                         [](const auto& tested) { return std::string(tested.param.name); });

class ConeChain : public ::testing::Test {
   protected:
    TestScene scene;
};

// The cylinder's wall and a sphere meet the ray at the same point: the first record stays.
TEST_F(ConeChain, TieWithASphereKeepsTheEarlierRecord) {
    for (const bool coneFirst : {true, false}) {
        SCOPED_TRACE(coneFirst ? "cone first" : "sphere first");
        TestScene tie;
        const MaterialRecord& first = tie.addMaterial();
        const RecordHead* earlier = nullptr;
        if (coneFirst)
            earlier = &addCone(tie, kCylinder).head;
        else
            earlier = &tie.addSphere({0, 0, 1}, 1).head;
        tie.addMaterial();
        if (coneFirst)
            tie.addSphere({0, 0, 1}, 1);
        else
            addCone(tie, kCylinder);
        tie.close();
        WalkState walk = TestScene::rayFrom({-5, 0, 1}, kPlusX);
        intersectWalk(tie.chainHead(), walk);
        EXPECT_EQ(walk.ray.hitObject, earlier);
        EXPECT_EQ(walk.ray.hitMaterial, &first);
        EXPECT_EQ(walk.ray.nearestT, 4.0);
    }
}

TEST_F(ConeChain, NearerSphereInsideTheCylinderTakesTheHit) {
    scene.addMaterial();
    addCone(scene, kCylinder);
    const MaterialRecord& second = scene.addMaterial();
    const SphereRecord& sphere = scene.addSphere({0, 0, 1}, 0.5);
    scene.close();
    WalkState walk = TestScene::rayFrom({0, 0, 1}, kPlusX);  // the wall at 1, the sphere at 0.5
    intersectWalk(scene.chainHead(), walk);
    EXPECT_EQ(walk.ray.hitObject, &sphere.head);
    EXPECT_EQ(walk.ray.hitMaterial, &second);
    EXPECT_EQ(walk.ray.nearestT, 0.5);
}

// Three cylinders in a row across the probe, transparent, opaque, transparent: the walk stops
// at the opaque one with 0 and leaves the probe as the first made it (two walls of 0.5).
TEST_F(ConeChain, OpaqueConeEndsTheShadowWalk) {
    const MaterialRecord& glass = scene.addMaterial({.transmission = 0.5});
    addCone(scene, kCylinder);
    scene.addMaterial({.transmission = 0.0});
    addCone(scene, {{4, 0, 0}, 1, {4, 0, 2}, 1});
    scene.addMaterial({.transmission = 0.5});
    addCone(scene, {{8, 0, 0}, 1, {8, 0, 2}, 1});
    scene.close();
    WalkState walk = TestScene::probeFrom({-5, 0, 1}, {15, 0, 1}, nullptr, &glass);
    EXPECT_EQ(shadowWalk(scene.chainHead(), walk), 0.0);
    EXPECT_EQ(walk.probe.transmission, 0.25);
    // Short of the opaque one, the first cylinder's two walls alone.
    WalkState shorter = TestScene::probeFrom({-5, 0, 1}, {2, 0, 1}, nullptr, &glass);
    EXPECT_EQ(shadowWalk(scene.chainHead(), shorter), 0.25);
}

TEST_F(ConeChain, LitConeNeverShadowsItself) {
    const MaterialRecord& opaque = scene.addMaterial({.transmission = 0.0});
    const ConeRecord& lit = addCone(scene, kCylinder);
    scene.close();
    const struct {
        const char* name;
        Vec3 light, point;
    } probes[] = {
        {"Across", {-5, 0, 1}, {5, 0, 1}},
        {"PointOnTheFarWall", {-5, 0, 1}, {1, 0, 1}},
        {"Touching", {1, -5, 1}, {1, 5, 1}},
    };
    for (const auto& p : probes) {
        SCOPED_TRACE(p.name);
        WalkState unlit = TestScene::probeFrom(p.light, p.point, nullptr, &opaque);
        EXPECT_EQ(shadowWalk(scene.chainHead(), unlit), 0.0);
        WalkState walk = TestScene::probeFrom(p.light, p.point, &lit.head, &opaque);
        EXPECT_EQ(shadowWalk(scene.chainHead(), walk), 1.0);
    }
}

// On the axis there is no way away from it: at a pointed end the normal points along the axis
// out of the point, and on a cylinder's axis (which no hit reaches, but rounding near a
// hair-thin one might) along the axis too, never NaN.
TEST_F(ConeChain, NormalOnTheAxis) {
    scene.addMaterial();
    const ConeRecord& pointed = addCone(scene, kPointUp);
    const ConeRecord& widening = addCone(scene, kWidening);
    const ConeRecord& cylinder = addCone(scene, kCylinder);
    const ConeRecord& inward = addCone(scene, {{0, 0, 0}, -1, {0, 0, 2}, -1});
    RayState ray;
    ray.origin = {0, 0, 2};
    EXPECT_EQ(pointed.head.ops->normal(pointed.head, ray), (Vec3{0, 0, 1}));
    ray.origin = {0, 0, 0};
    EXPECT_EQ(widening.head.ops->normal(widening.head, ray), (Vec3{0, 0, -1}));
    ray.origin = {0, 0, 1};
    EXPECT_EQ(cylinder.head.ops->normal(cylinder.head, ray), (Vec3{0, 0, 1}));
    EXPECT_EQ(inward.head.ops->normal(inward.head, ray), (Vec3{0, 0, -1}));
}

// ---- Degenerate cones: accepted, never hit, never in a shadow ---------------------------------

TEST(ConeDegenerate, NeverHitAndNeverShadow) {
    const double huge = std::numeric_limits<double>::max();
    const struct {
        const char* name;
        ConeShape cone;
    } cases[] = {
        {"BaseEqualsApex", {{0, 0, 1}, 1, {0, 0, 1}, 0.5}},
        {"BothRadiiZero", {{0, 0, 0}, 0, {0, 0, 2}, 0}},
        {"ZeroAndMinusZero", {{0, 0, 0}, -0.0, {0, 0, 2}, 0}},
        {"InfiniteApex", {{0, 0, 0}, 1, {0, 0, kInf}, 1}},
        {"InfiniteRadius", {{0, 0, 0}, kInf, {0, 0, 2}, 1}},
        // The axis's length overflows, though every number is finite.
        {"LengthOverflows", {{0, 0, -huge}, 1, {0, 0, huge}, 1}},
        {"NotANumber", {{0, 0, 0}, std::nan(""), {0, 0, 2}, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestScene scene;
        const MaterialRecord& opaque = scene.addMaterial();
        const ConeRecord& cone = addCone(scene, c.cone);
        scene.close();
        EXPECT_EQ(cone.drawn, 0u);
        EXPECT_EQ(cone.next, reinterpret_cast<const RecordHead*>(&cone + 1));
        for (const Vec3& origin : {Vec3{-5, 0, 1}, Vec3{0, 0, 1}, Vec3{0.25, 0, 1}}) {
            for (const Vec3& direction : {kPlusX, Vec3{0, 0, 1}, normalized(Vec3{1, 1, 1})}) {
                WalkState walk = TestScene::rayFrom(origin, direction);
                intersectWalk(scene.chainHead(), walk);
                EXPECT_EQ(walk.ray.hitObject, nullptr);
                WalkState probe =
                    TestScene::probeFrom(origin, origin + direction * 10, nullptr, &opaque);
                EXPECT_EQ(shadowWalk(scene.chainHead(), probe), 1.0);
            }
        }
    }
}

// A degenerate cone keeps a finite box of its two centres where they are finite, for the
// bounding phase.
TEST(ConeDegenerate, BoxOfItsCentres) {
    TestScene scene;
    scene.addMaterial();
    const ConeRecord& cone = scene.addCone({1, 2, 3}, 0, {-1, 5, 3}, 0);
    EXPECT_EQ(cone.boxLow, (Vec3{-1, 2, 3}));
    EXPECT_EQ(cone.boxHigh, (Vec3{1, 5, 3}));
}

// ---- Geometry under any origin and any direction length -------------------------------------

// A random cone: any orientation, radii from 0 (a point) to 1.5, one of them positive, some
// cylinders, lengths from 0.05 to 5.
ConeShape randomCone(Random& random) {
    const Vec3 base = random.inBox({-4, -4, -4}, {4, 4, 4});
    const Vec3 apex = base + random.unit() * random.between(0.05, 5);
    const double r0 = random.between(0.01, 1.5);
    const double pick = random.uniform();
    if (pick < 0.25)
        return {base, r0, apex, r0};
    if (pick < 0.35)
        return {base, r0, apex, 0.0};
    if (pick < 0.45)
        return {base, 0.0, apex, r0};
    return {base, r0, apex, random.between(0.01, 1.5)};
}

// A point of the cone's box, for rays that mostly meet the cone.
Vec3 inBox(Random& random, const ConeRecord& cone) {
    return {random.between(cone.boxLow.x, cone.boxHigh.x),
            random.between(cone.boxLow.y, cone.boxHigh.y),
            random.between(cone.boxLow.z, cone.boxHigh.z)};
}

// A point of the surface at height share `along` (0 base, 1 apex) and angle `angle`.
Vec3 surfacePoint(const ConeRecord& cone, double along, double angle) {
    Vec3 side = cross(cone.axis, Vec3{1, 0, 0});
    if (length(side) < 0.5)
        side = cross(cone.axis, Vec3{0, 1, 0});
    side = normalized(side);
    const Vec3 up = cross(cone.axis, side);
    const double r = std::fabs(cone.baseRadius) +
                     (std::fabs(cone.apexRadius) - std::fabs(cone.baseRadius)) * along;
    return cone.base + cone.axis * (cone.height * along) +
           (side * std::cos(angle) + up * std::sin(angle)) * r;
}

// How far a point lies off the surface: across (radius at its height against its distance
// from the axis) and along (how far beyond the end circles).
struct OffSurface {
    double across;
    double along;
};
OffSurface offSurface(const ConeRecord& cone, const Vec3& p) {
    const Vec3 w = p - cone.base;
    const double s = dot(w, cone.axis);
    const double r = cone.radius + cone.slope * s;
    return {std::fabs(length(w - cone.axis * s) - r), std::max({0.0, -s, s - cone.height})};
}

constexpr std::uint64_t kSeeds[] = {1, 2, 3};
constexpr int kRaysPerSeed = 20000;

// Rays aimed at a known point of the surface, from near and very far, with directions of length
// 0.9 to 1.1 and beyond: the cone reports a hit no farther than that point, on the surface,
// inside the box, with the side its unit outward normal tells.
TEST(ConeGeometry, HitsOfAimedRaysLieOnTheSurface) {
    int hits = 0;
    int rays = 0;
    for (const std::uint64_t seed : kSeeds) {
        Random random(seed);
        for (int i = 0; i < kRaysPerSeed; ++i) {
            TestScene scene;
            scene.addMaterial();
            const ConeShape shape = randomCone(random);
            const ConeRecord& cone = addCone(scene, shape);
            scene.close();
            ASSERT_EQ(cone.drawn, 1u);
            const Vec3 target =
                surfacePoint(cone, random.between(0.02, 0.98), random.between(0, 6.283));
            const double scale = i % 3 == 0 ? random.between(0.5, 3.0) : random.between(0.9, 1.1);
            const Vec3 direction = random.unit() * scale;
            // Some from far away, where b² − a·c would cancel to nothing.
            const double distance = i % 5 == 0   ? random.between(50, 500)
                                    : i % 7 == 0 ? random.between(1e4, 1e5)
                                                 : random.between(0.5, 20);
            const double tTarget = distance / scale;
            const Vec3 origin = target - direction * tTarget;
            SCOPED_TRACE(::testing::Message() << "seed " << seed << " ray " << i);
            ++rays;
            const morvante::ConeHit hit = coneNearestHit(cone, origin, direction, kInf);
            // A grazing ray may lose its crossing, or find it elsewhere along the tangent, by
            // rounding; every other ray must find one no farther than the target.
            const Vec3 w = target - cone.base;
            const Vec3 across = w - cone.axis * dot(w, cone.axis);
            const Vec3 outward = normalized(normalized(across) - cone.axis * cone.slope);
            if (std::fabs(dot(normalized(direction), outward)) < 1e-4)
                continue;
            ASSERT_TRUE(hit.found) << "missed a surface point it was aimed at";
            ++hits;
            EXPECT_LE(hit.t, tTarget * (1 + 1e-9));
            const Vec3 p = origin + direction * hit.t;
            const OffSurface off = offSurface(cone, p);
            const double tolerance = 1e-9 * (distance + length(p));
            EXPECT_LE(off.across, tolerance);
            EXPECT_LE(off.along, tolerance);
            EXPECT_TRUE(p.x >= cone.boxLow.x && p.x <= cone.boxHigh.x && p.y >= cone.boxLow.y &&
                        p.y <= cone.boxHigh.y && p.z >= cone.boxLow.z && p.z <= cone.boxHigh.z);
            // The chain's own operation finds the same hit, and its normal gives the side.
            WalkState walk = TestScene::rayFrom(origin, direction);
            intersectWalk(scene.chainHead(), walk);
            ASSERT_EQ(walk.ray.hitObject, &cone.head);
            EXPECT_EQ(std::bit_cast<std::uint64_t>(walk.ray.nearestT),
                      std::bit_cast<std::uint64_t>(hit.t));
            EXPECT_EQ(walk.ray.hitInside, hit.inside ? 1u : 0u);
            walk.ray.origin = p;
            const Vec3 normal = cone.head.ops->normal(cone.head, walk.ray);
            EXPECT_NEAR(length(normal), 1.0, 1e-15);
            const double side = dot(normalized(direction), normal);
            if (std::fabs(side) > 1e-6) {
                EXPECT_EQ(hit.inside, side > 0.0) << "side " << side;
            }
        }
    }
    EXPECT_GT(hits, rays * 99 / 100);
}

// Scaling the direction scales t and leaves the hit point where it was.
TEST(ConeGeometry, DirectionLengthMovesNoHit) {
    Random random(7);
    int compared = 0;
    int disagreed = 0;
    for (int i = 0; i < 20000; ++i) {
        TestScene scene;
        scene.addMaterial();
        const ConeRecord& cone = addCone(scene, randomCone(random));
        const Vec3 origin = random.inBox({-8, -8, -8}, {8, 8, 8});
        const Vec3 unit = normalized(inBox(random, cone) - origin);
        const morvante::ConeHit one = coneNearestHit(cone, origin, unit, kInf);
        const double k = random.between(0.9, 1.1);
        const morvante::ConeHit scaled = coneNearestHit(cone, origin, unit * k, kInf);
        // Only a ray that grazes the surface or an end circle may find it at one length and
        // not at the other.
        if (one.found != scaled.found)
            ++disagreed;
        if (!one.found || !scaled.found)
            continue;
        const Vec3 a = origin + unit * one.t;
        const Vec3 b = origin + (unit * k) * scaled.t;
        RayState at;
        at.origin = a;
        if (std::fabs(dot(unit, cone.head.ops->normal(cone.head, at))) < 1e-3)
            continue;  // grazing: the crossing slides along the tangent by rounding
        ++compared;
        EXPECT_LE(length(a - b), 1e-9 * (1 + length(origin))) << "ray " << i;
        EXPECT_EQ(one.inside, scaled.inside) << "ray " << i;
    }
    EXPECT_GT(compared, 1000);
    EXPECT_LE(disagreed, 2);
}

// The box holds the surface and no more than its end circles' extent and the margin.
TEST(ConeGeometry, BoxIsTheEndCirclesExtent) {
    Random random(11);
    for (int i = 0; i < 2000; ++i) {
        SCOPED_TRACE(i);
        TestScene scene;
        scene.addMaterial();
        const ConeRecord& cone = addCone(scene, randomCone(random));
        for (int k = 0; k < 50; ++k) {
            const Vec3 p = surfacePoint(cone,
                                        k % 10 == 0   ? 0.0
                                        : k % 10 == 1 ? 1.0
                                                      : random.uniform(),
                                        random.between(0, 6.283));
            for (unsigned axis = 0; axis < 3; ++axis) {
                EXPECT_GE(p[axis], cone.boxLow[axis]);
                EXPECT_LE(p[axis], cone.boxHigh[axis]);
            }
        }
        // Each end circle reaches r·sqrt(1 − axis²) across each axis.
        for (unsigned axis = 0; axis < 3; ++axis) {
            const double share = std::sqrt(std::max(0.0, 1 - cone.axis[axis] * cone.axis[axis]));
            const double e0 = std::fabs(cone.baseRadius) * share;
            const double e1 = std::fabs(cone.apexRadius) * share;
            const double low = std::min(cone.base[axis] - e0, cone.apex[axis] - e1);
            const double high = std::max(cone.base[axis] + e0, cone.apex[axis] + e1);
            const double slack = 1e-10 * (1 + std::fabs(low) + std::fabs(high));
            EXPECT_GE(cone.boxLow[axis], low - slack);
            EXPECT_LE(cone.boxHigh[axis], high + slack);
        }
    }
}

// The shadow operation counts the crossings the nearest-hit operation finds: a probe from the
// ray's origin to beyond the nearest hit crosses at least once, and one ending short of it
// not at all.
TEST(ConeGeometry, ShadowCrossingsAgreeWithTheNearestHit) {
    Random random(13);
    int compared = 0;
    for (int i = 0; i < 20000; ++i) {
        TestScene scene;
        scene.addMaterial();
        const ConeRecord& cone = addCone(scene, randomCone(random));
        const Vec3 origin = random.inBox({-8, -8, -8}, {8, 8, 8});
        const Vec3 direction = normalized(inBox(random, cone) - origin) * random.between(0.9, 1.1);
        const morvante::ConeHit hit = coneNearestHit(cone, origin, direction, kInf);
        if (!hit.found) {
            // Only a touching ray, which the nearest hit passes by, crosses (twice).
            const int crossings = coneShadowCrossings(cone, origin, direction, kInf);
            EXPECT_TRUE(crossings == 0 || crossings == 2) << crossings << ", ray " << i;
            continue;
        }
        ++compared;
        EXPECT_GE(coneShadowCrossings(cone, origin, direction, hit.t * 1.0000001), 1) << i;
        EXPECT_EQ(coneShadowCrossings(cone, origin, direction, hit.t), 0) << i;
    }
    EXPECT_GT(compared, 1000);
}

}  // namespace
}  // namespace morvante::testing
