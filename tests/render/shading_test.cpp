// Local shading: background, ambient, the light loop with shadows and highlights, inside hits.
#include "render/shading.h"

#include <gtest/gtest.h>

#include <cmath>

#include "render/render_probes.h"

namespace morvante::testing {
namespace {

constexpr Vec3 kAxis{0, 0, 1};

Color shade(TestScene& scene, const Vec3& origin, const Vec3& direction) {
    TraceContext context;
    context.walk.ray.origin = origin;
    return shadeRay(scene.scene(), context, direction, 1);
}

// A square across the z axis at depth z whose normal is −z: its front faces rays along +z.
void addSquareFacingMinusZ(TestScene& scene, double z, double half) {
    scene.addPolygon({{-half, -half, z}, {-half, half, z}, {half, half, z}, {half, -half, z}});
}

TEST(ShadeRay, MissGivesTheBackgroundPrimaryAndSecondary) {
    TestScene scene;
    scene.addMaterial({.ambient = {0.25, 0.5, 0.75}, .specular = 0.5});
    scene.addSphere({0, 0, 0}, 1.0);
    scene.close();
    scene.scene().background = {0.5, 0.25, 1.0};
    // Beside the sphere: exactly the background.
    expectSameBits(shade(scene, {3, 0, -10}, kAxis), {0.5, 0.25, 1.0});
    // Onto the mirror sphere: the reflected ray goes back along −z and finds nothing.
    expectSameBits(shade(scene, {0, 0, -10}, kAxis),
                   {0.25 + 0.5 * 0.5, 0.5 + 0.5 * 0.25, 0.75 + 0.5 * 1.0});
}

TEST(ShadeRay, WithoutLightsEveryHitShowsItsAmbient) {
    TestScene scene;
    scene.addMaterial({.diffuse = {1, 1, 1}, .ambient = {0.1, 0.2, 0.3}, .shine = 20});
    scene.addSphere({0, 0, 0}, 1.0);
    scene.close();
    scene.scene().background = {1, 1, 1};
    expectSameBits(shade(scene, {0, 0, -10}, kAxis), {0.1, 0.2, 0.3});
    expectSameBits(shade(scene, {0.5, 0, -10}, kAxis), {0.1, 0.2, 0.3});
}

TEST(ShadeRay, LightsBehindInOrOnTheTangentPlaneAddNothing) {
    struct Case {
        const char* name;
        Vec3 light;
        bool lights;
    };
    // The ray meets the sphere at the origin, where the turned normal is −z.
    const Case cases[] = {
        {"InTheTangentPlane", {5, 0, 0}, false},
        {"AtTheHitPoint", {0, 0, 0}, false},
        {"BehindTheSurface", {0, 3, 4}, false},
        {"JustInFrontOfThePlane", {5, 0, -1e-3}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestScene scene;
        scene.addMaterial({.diffuse = {1, 1, 1}, .ambient = {0.125, 0.25, 0.5}, .shine = 1});
        scene.addSphere({0, 0, 1}, 1.0);
        scene.addLight(c.light);
        scene.close();
        const Color color = shade(scene, {0, 0, -2}, kAxis);
        if (c.lights) {
            EXPECT_GT(color.red, 0.125);
        } else {
            expectSameBits(color, {0.125, 0.25, 0.5});
        }
    }
}

// The point (0, 0, 0) of a square facing −z, seen from (0, 0, −2), lit by a light on the
// axis at (0, 0, −8): the light falls along the normal (cosine 1) and the mirror direction
// points straight at it (r = 1), so a light term is diffuse × shadowFactor plus a highlight
// of highlightWeight × shadowFactor. Whatever lies between z = −8 and z = −2 shades the point
// without being seen.
class LitPoint : public ::testing::Test {
   protected:
    static constexpr Color kAmbient{0.0625, 0.0625, 0.0625};
    static constexpr Color kDiffuse{0.5, 0.25, 0.125};

    Color lightTerm(double shadowFactor) const {
        const double h = 0.5 * 1.0 * shadowFactor;
        return {kAmbient.red + 1.0 * kDiffuse.red * shadowFactor + h,
                kAmbient.green + 1.0 * kDiffuse.green * shadowFactor + h,
                kAmbient.blue + 1.0 * kDiffuse.blue * shadowFactor + h};
    }
    void addLitSquare(const MaterialFields& material) {
        scene_.addMaterial(material);
        addSquareFacingMinusZ(scene_, 0.0, 10.0);
    }
    Color shadeLitPoint() {
        scene_.close();
        return shade(scene_, {0, 0, -2}, kAxis);
    }

    TestScene scene_;
};

TEST_F(LitPoint, BlockersBetweenLightAndPoint) {
    enum class Blocker { none, sphere, polygon, twoPolygons, sphereAroundLight, sphereBeyond };
    struct Case {
        const char* name;
        Blocker blocker;
        double transmission;
        double shadowFactor;
    };
    const Case cases[] = {
        {"Unblocked", Blocker::none, 0.0, 1.0},
        {"OpaqueSphere", Blocker::sphere, 0.0, 0.0},
        {"OpaquePolygon", Blocker::polygon, 0.0, 0.0},
        {"HalfPolygonHalves", Blocker::polygon, 0.5, 0.5},
        {"HalfSphereQuarters", Blocker::sphere, 0.5, 0.25},
        {"TwoHalfPolygonsQuarter", Blocker::twoPolygons, 0.5, 0.25},
        {"HalfSphereAroundTheLightHalves", Blocker::sphereAroundLight, 0.5, 0.5},
        {"SphereBeyondTheLight", Blocker::sphereBeyond, 0.0, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestScene scene;
        scene.addMaterial({.diffuse = kDiffuse, .ambient = kAmbient, .shine = 1});
        addSquareFacingMinusZ(scene, 0.0, 10.0);
        scene.addMaterial({.transmission = c.transmission});
        switch (c.blocker) {
            case Blocker::none:
                break;
            case Blocker::sphere:
                scene.addSphere({0, 0, -5}, 1.0);
                break;
            case Blocker::polygon:
                addSquareFacingMinusZ(scene, -5.0, 1.0);
                break;
            case Blocker::twoPolygons:
                addSquareFacingMinusZ(scene, -5.0, 1.0);
                addSquareFacingMinusZ(scene, -4.0, 1.0);
                break;
            case Blocker::sphereAroundLight:
                scene.addSphere({0, 0, -8}, 1.0);
                break;
            case Blocker::sphereBeyond:
                scene.addSphere({0, 0, -12}, 1.0);
                break;
        }
        scene.addLight({0, 0, -8});
        scene.close();
        expectSameBits(shade(scene, {0, 0, -2}, kAxis), lightTerm(c.shadowFactor));
    }
}

TEST_F(LitPoint, HighlightWeightAndShineThreshold) {
    constexpr double kNone = -1.0;
    struct Case {
        const char* name;
        double specular;
        double shine;
        double highlight;  // kNone: no highlight
    };
    const double shineThreshold = double(1e-7f);
    const Case cases[] = {
        {"SpecularZeroWeighsHalf", 0.0, 20.0, 0.5},
        {"ShineZeroHasNone", 0.0, 0.0, kNone},
        {"SpecularIsTheWeight", 0.25, 20.0, 0.25},
        {"TinySpecularStillWeighs", 1e-5, 3.0, 1e-5},
        {"ShineAtTheThresholdHasNone", 0.0, shineThreshold, kNone},
        {"ShineJustAboveTheThreshold", 0.0, std::nextafter(shineThreshold, 1.0), 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestScene scene;
        // No diffuse colour: only the highlight adds to the ambient.
        scene.addMaterial(
            {.diffuse = {0, 0, 0}, .ambient = kAmbient, .specular = c.specular, .shine = c.shine});
        addSquareFacingMinusZ(scene, 0.0, 10.0);
        scene.addLight({0, 0, -8});
        scene.close();
        // The background is black, so a reflected ray adds nothing.
        const Color color = shade(scene, {0, 0, -2}, kAxis);
        const double expected = c.highlight == kNone ? kAmbient.red : kAmbient.red + c.highlight;
        expectSameBits(color, {expected, expected, expected});
    }
}

TEST_F(LitPoint, HighlightThresholdsOnTheMirrorCosine) {
    // With the light at (a, 0, −1) the direction toward it makes r = 1 / sqrt(a² + 1): a of
    // sqrt(15) gives r = 0.25 exactly (with shine 1, x = −2: kept), the next double above
    // gives r just below 0.25, whose x rounds below −2 (dropped, not faded). A faint shine
    // keeps x above −2 for far smaller r, which must still lie above 1e-7 (single precision).
    const double a = std::sqrt(15.0);
    const double epsilon = double(1e-7f);
    struct Case {
        const char* name;
        double lightX;
        double shine;
        bool kept;
    };
    const Case cases[] = {
        {"QuarterKept", a, 1.0, true},
        {"JustBelowAQuarterDropped", std::nextafter(a, 4.0), 1.0, false},
        {"RAboveEpsilonKept", 5e6, 0.05, true},
        {"RAtMostEpsilonDropped", 2e7, 0.05, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // r as shading works it out, to be sure of the side of each threshold.
        const Vec3 v{0.0 - c.lightX, 0.0, 0.0 - -1.0};
        const double distance = std::sqrt((v.x * v.x + v.y * v.y) + v.z * v.z);
        const double r =
            -(0.0 * (v.x / distance) + 0.0 * (v.y / distance) + -1.0 * (v.z / distance));
        const double x = c.shine * std::log2(r);
        if (c.shine == 1.0) {
            ASSERT_EQ(r <= epsilon, false);
            ASSERT_EQ(x < -2.0, !c.kept);
            if (c.kept) {
                ASSERT_EQ(r, 0.25);
            }
        } else {
            ASSERT_EQ(r <= epsilon, !c.kept);
            ASSERT_GE(x, -2.0);
        }
        TestScene scene;
        scene.addMaterial({.diffuse = {0, 0, 0}, .ambient = kAmbient, .shine = c.shine});
        addSquareFacingMinusZ(scene, 0.0, 10.0);
        scene.addLight({c.lightX, 0, -1});
        scene.close();
        const double expected = c.kept ? kAmbient.red + 0.5 * std::exp2(x) * 1.0 : kAmbient.red;
        expectSameBits(shade(scene, {0, 0, -2}, kAxis), {expected, expected, expected});
    }
}

TEST_F(LitPoint, ColouredLightsTintOnlyTheirDiffuseTerms) {
    addLitSquare({.diffuse = {1, 1, 1}, .shine = 1});
    scene_.addMaterial({.transmission = 0.5});
    addSquareFacingMinusZ(scene_, -6.0, 1.0);  // halves the red light only
    scene_.addLight({0, 0, -8}, {1, 0, 0});
    scene_.addLight({0, 0, -4}, {0, 0, 1});
    // Red: diffuse 0.5 in red, highlight 0.25 white. Blue: diffuse 1 in blue, highlight 0.5.
    expectSameBits(shadeLitPoint(), {0.5 + 0.25 + 0.5, 0.25 + 0.5, 0.25 + 1.0 + 0.5});
}

// Sums whose rounding shows the order: 1 + 2^-52 + 2^-53 is 1 + 2^-51 (the tie goes to even),
// while 1 + 2^-53 + 2^-52 is 1 + 2^-52.
constexpr double kHalfUlp = 0x1p-53;
constexpr double kUlp = 0x1p-52;

TEST_F(LitPoint, TheLastLightAddedIsSummedFirst) {
    addLitSquare({.diffuse = {1, 1, 1}, .ambient = {1, 1, 1}});
    scene_.addLight({0, 0, -8}, {kHalfUlp, kUlp, 0});  // the file's first "l" line
    scene_.addLight({0, 0, -4}, {kUlp, kHalfUlp, 0});  // its last: visited first
    expectSameBits(shadeLitPoint(), {1.0 + 0x1p-51, 1.0 + kUlp, 1.0});
}

TEST_F(LitPoint, EachLightAddsItsDiffuseTermThenItsHighlight) {
    // A specular weight this small traces no reflection but still weighs the highlight.
    addLitSquare({.diffuse = {1, 1, 1}, .ambient = {1, 1, 1}, .specular = kHalfUlp, .shine = 1});
    scene_.addLight({0, 0, -8}, {kUlp, kUlp, 0});
    expectSameBits(shadeLitPoint(), {1.0 + 0x1p-51, 1.0 + 0x1p-51, 1.0});  // blue: the tie stays 1
}

TEST(ShadeRay, NormalTurnsByItsSignAloneNotByTheInsideFlag) {
    // A negative radius turns the sphere's normal inward: seen from outside it points away
    // from the ray (hitInside clear), from the centre toward it (hitInside set). Either way
    // the turned normal faces the ray, and a light beside the eye lights the point fully.
    struct Case {
        const char* name;
        double radius;
        Vec3 eye;
        double transmission;  // scales the colour seen from inside
    };
    const Case cases[] = {
        {"OutsidePositive", 1.0, {0, 0, -1}, 0.0},
        {"OutsideNegative", -1.0, {0, 0, -1}, 0.0},
        {"InsidePositive", 1.0, {0, 0, 1}, 0.5},
        {"InsideNegative", -1.0, {0, 0, 1}, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestScene scene;
        scene.addMaterial({.diffuse = {0.5, 0.25, 0.125},
                           .ambient = {0.0625, 0.0625, 0.0625},
                           .shine = 1,
                           .transmission = c.transmission});
        scene.addSphere({0, 0, 1}, c.radius);  // the ray meets it at the origin
        scene.addLight(c.eye);
        scene.close();
        const double scale = c.transmission == 0.0 ? 1.0 : c.transmission;
        expectSameBits(shade(scene, c.eye, c.eye.z < 0 ? kAxis : Vec3{0, 0, -1}),
                       {(0.0625 + 0.5 + 0.5) * scale, (0.0625 + 0.25 + 0.5) * scale,
                        (0.0625 + 0.125 + 0.5) * scale});
    }
}

TEST(ShadeRay, HitFromInsideScalesTheLocalColourByTransmission) {
    // From the centre of the sphere, lit from there: ambient 0.25, diffuse (0.5, 0.25, 0)
    // with cosine 1, highlight 0.5, all halved; the transmitted ray goes on and meets the
    // background, which is not scaled.
    TestScene scene;
    scene.addMaterial({.diffuse = {0.5, 0.25, 0.0},
                       .ambient = {0.25, 0.25, 0.25},
                       .shine = 1,
                       .transmission = 0.5});
    scene.addSphere({0, 0, 0}, 1.0);
    scene.addLight({0, 0, 0});
    scene.close();
    scene.scene().background = {0.5, 0.5, 0.5};
    expectSameBits(shade(scene, {0, 0, 0}, kAxis),
                   {(0.25 + 0.5 + 0.5) * 0.5 + 0.5 * 0.5, (0.25 + 0.25 + 0.5) * 0.5 + 0.5 * 0.5,
                    (0.25 + 0.0 + 0.5) * 0.5 + 0.5 * 0.5});
}

TEST(ShadeRay, OpaquePolygonFromItsBackShowsNoLocalColour) {
    struct Case {
        const char* name;
        double specular;
        Color expected;
    };
    const Color background{0.25, 0.5, 0.75};
    const Case cases[] = {
        {"Black", 0.0, {0.0, 0.0, 0.0}},
        {"OnlyItsReflection", 0.5, {0.5 * 0.25, 0.5 * 0.5, 0.5 * 0.75}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestScene scene;
        scene.addMaterial(
            {.diffuse = {1, 1, 1}, .ambient = {1, 1, 1}, .specular = c.specular, .shine = 1});
        addSquareFacingMinusZ(scene, 0.0, 10.0);
        scene.addLight({0, 0, 4});  // on the side the ray comes from
        scene.close();
        scene.scene().background = background;
        expectSameBits(shade(scene, {0, 0, 2}, {0, 0, -1}), c.expected);
    }
}

}  // namespace
}  // namespace morvante::testing
