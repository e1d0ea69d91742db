// Reflection and refraction: the medium rules, the rays each level traces, the depth limit.
#include "render/secondary_rays.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "render/pixel_loop.h"
#include "render/render_probes.h"
#include "scene/walks.h"

namespace morvante::testing {
namespace {

// D mirrored at the turned normal n: D + 2 × cos × n.
Vec3 mirrored(const Vec3& d, const Vec3& n, double cos) {
    return {d.x + (2.0 * cos) * n.x, d.y + (2.0 * cos) * n.y, d.z + (2.0 * cos) * n.z};
}

// Snell's law as documented: ratio × D + (ratio × cos − sqrt(1 − k)) × n.
Vec3 bent(double ratio, const Vec3& d, const Vec3& n, double cos) {
    const double k = (ratio * ratio) * (1.0 - cos * cos);
    const double m = ratio * cos - std::sqrt(1.0 - k);
    return {ratio * d.x + m * n.x, ratio * d.y + m * n.y, ratio * d.z + m * n.z};
}

enum class Turn { bend, straight, mirror };

// ---- The medium rules, on a level made by hand ----

// Stacks are written as letters, bottom first; letters after '|' lie above the depth in use.
struct RefractionCase {
    const char* name;
    const char* before;
    char material;
    bool inside;
    Vec3 direction;
    double cos;  // against the normal (0, 0, −1)
    Turn turn;
    double ratio;  // in force, for Turn::bend and Turn::mirror
    const char* after;
};

constexpr Vec3 kSteep{0.6, 0.0, 0.8};   // cos 0.8
constexpr Vec3 kLow{0.8, 0.0, 0.6};     // cos 0.6: beyond the critical angle of glass to air
constexpr Vec3 kFlat{0.96, 0.0, 0.28};  // cos 0.28
// cos 0.1: Snell's law with ratio 1 would not give D back bit for bit here.
constexpr Vec3 kShallow{0.99498743710662, 0.0, 0.1};
const double kGrazing = std::sqrt(0.75);                     // with index ratio 2, k just above 1
const double kBelowGrazing = std::nextafter(kGrazing, 1.0);  // k just below 1
const Vec3 kGrazingDirection{0.5, 0.0, kGrazing};

const RefractionCase kRefractionCases[] = {
    {"EnterGlassFromAir", "", 'G', false, kSteep, 0.8, Turn::bend, 1.0 / 1.5, "G"},
    {"LeaveGlassToAir", "G", 'G', true, kSteep, 0.8, Turn::bend, 1.5 / 1.0, ""},
    {"TotalReflectionInsideGlassKeepsIt", "G", 'G', true, kLow, 0.6, Turn::mirror, 1.5, "G"},
    {"EnterGlassFromWater", "W", 'G', false, kSteep, 0.8, Turn::bend, 1.33 / 1.5, "WG"},
    {"LeaveGlassIntoWater", "WG", 'G', true, kSteep, 0.8, Turn::bend, 1.5 / 1.33, "W"},
    {"TotalReflectionEnteringWaterFromGlass", "G", 'W', false, kFlat, 0.28, Turn::mirror,
     1.5 / 1.33, "G"},
    {"EnterIndexOneStraight", "", 'O', false, kShallow, 0.1, Turn::straight, 0, "O"},
    {"LeaveIndexOneStraight", "O", 'O', true, kShallow, 0.1, Turn::straight, 0, ""},
    {"EqualIndicesStraight", "W", 'V', false, kShallow, 0.1, Turn::straight, 0, "WV"},
    {"LeaveTheOuterOfTwoFromBelow", "AB", 'A', true, kSteep, 0.8, Turn::straight, 0, "B"},
    {"LeaveWithAnEmptyStack", "", 'G', true, kSteep, 0.8, Turn::straight, 0, ""},
    {"LeaveWhatIsNotOnTheStack", "B", 'A', true, kSteep, 0.8, Turn::straight, 0, "B"},
    {"LeaveRemovesTheLowestOfTwo", "AAB", 'A', true, kSteep, 0.8, Turn::straight, 0, "AB"},
    {"LeaveSearchesOnlyTheDepthInUse", "B|A", 'A', true, kSteep, 0.8, Turn::straight, 0, "B"},
    {"KJustBelowOneBends", "D", 'D', true, kGrazingDirection, kBelowGrazing, Turn::bend, 2.0, ""},
    {"KJustAboveOneMirrors", "D", 'D', true, kGrazingDirection, kGrazing, Turn::mirror, 2.0, "D"},
};

double indexOf(char letter) {
    switch (letter) {
        case 'G':
        case 'A':
            return 1.5;
        case 'W':
        case 'V':
            return 1.33;
        case 'B':
            return 1.2;
        case 'D':
            return 2.0;
        default:
            return 1.0;  // 'O'
    }
}

// The case name, instead of the bytes of the whole row, in test listings.
void PrintTo(const RefractionCase& c, std::ostream* out) {
    *out << c.name;
}

class RefractedDirection : public ::testing::TestWithParam<RefractionCase> {
   protected:
    const MaterialRecord* material(char letter) {
        MaterialRecord& m = materials_[letter];
        m.refractionIndex = indexOf(letter);
        return &m;
    }
    // Every letter is written to the entries; the depth counts those before any '|'.
    MediumStack stackOf(const std::string& letters) {
        MediumStack stack;
        std::uint32_t at = 0;
        for (const char letter : letters) {
            if (letter == '|') {
                stack.depth = at;
                continue;
            }
            stack.entries[at++] = material(letter);
            if (letters.find('|') == std::string::npos)
                stack.depth = at;
        }
        return stack;
    }

    std::map<char, MaterialRecord> materials_;
};

TEST_P(RefractedDirection, FollowsTheMediumRules) {
    const RefractionCase& c = GetParam();
    ShadingLevel level{};
    level.material = material(c.material);
    level.hitInside = c.inside;
    level.direction = c.direction;
    level.hitNormal = {0.0, 0.0, -1.0};
    level.cosIncidence = c.cos;
    MediumStack media = stackOf(c.before);
    const Vec3 direction = refractedDirection(media, level);

    switch (c.turn) {
        case Turn::bend:
            ASSERT_LE((c.ratio * c.ratio) * (1.0 - c.cos * c.cos), 1.0);
            expectSameBits(direction, bent(c.ratio, c.direction, level.hitNormal, c.cos));
            break;
        case Turn::straight:
            expectSameBits(direction, c.direction);
            break;
        case Turn::mirror:
            ASSERT_GT((c.ratio * c.ratio) * (1.0 - c.cos * c.cos), 1.0);
            expectSameBits(direction, mirrored(c.direction, level.hitNormal, c.cos));
            break;
    }
    const MediumStack expected = stackOf(c.after);
    ASSERT_EQ(media.depth, expected.depth);
    for (std::uint32_t i = 0; i < media.depth; ++i)
        EXPECT_EQ(media.entries[i], expected.entries[i]);
}

INSTANTIATE_TEST_SUITE_P(Cases, RefractedDirection, ::testing::ValuesIn(kRefractionCases),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// ---- Whole shadings, watched by a probe at the head of the chain ----

// The shadings one primary ray from `origin` along `direction` began, in order.
std::vector<ProbeCall> trace(TestScene& scene, ProbeLog& log, const Vec3& origin,
                             const Vec3& direction, Color* color = nullptr,
                             const MediumStack& media = {}) {
    TraceContext context;
    context.media = media;
    log.media = &context.media;
    log.calls.clear();
    context.walk.ray.origin = origin;
    const Color result = shadeRay(scene.scene(), context, direction, 1);
    if (color != nullptr)
        *color = result;
    log.media = nullptr;
    return log.calls;
}

// What the level begun by `call` hit, seen by a walk of our own.
RayState hitOf(TestScene& scene, const ProbeCall& call) {
    WalkState walk = TestScene::rayFrom(call.origin, call.direction);
    intersectWalk(scene.chainHead(), walk);
    return walk.ray;
}

Vec3 outwardNormal(const RecordHead& object, const Vec3& point) {
    if (object.ops == &sphereOps) {
        const auto& sphere = reinterpret_cast<const SphereRecord&>(object);
        return {(point.x - sphere.center.x) / sphere.radius,
                (point.y - sphere.center.y) / sphere.radius,
                (point.z - sphere.center.z) / sphere.radius};
    }
    return reinterpret_cast<const PolygonRecord&>(object).flat.planeNormal;
}

// `next` is a ray of the level begun by `from`: it starts exactly at that level's hit point
// (no offset) and goes as `turn` says, with the normal turned toward the incoming ray.
void expectNextRay(TestScene& scene, const ProbeCall& from, const ProbeCall& next, Turn turn,
                   double ratio, bool inside) {
    const RayState hit = hitOf(scene, from);
    ASSERT_NE(hit.hitObject, nullptr);
    EXPECT_EQ(hit.hitInside != 0, inside);
    const Vec3& d = from.direction;
    const double t = hit.nearestT;
    const Vec3 point{from.origin.x + d.x * t, from.origin.y + d.y * t, from.origin.z + d.z * t};
    expectSameBits(next.origin, point);
    Vec3 n = outwardNormal(*hit.hitObject, point);
    double cos = (n.x * -d.x + n.y * -d.y) + n.z * -d.z;
    if (cos < 0.0) {
        n = {-n.x, -n.y, -n.z};
        cos = -cos;
    }
    switch (turn) {
        case Turn::bend:
            ASSERT_LE((ratio * ratio) * (1.0 - cos * cos), 1.0);
            expectSameBits(next.direction, bent(ratio, d, n, cos));
            break;
        case Turn::straight:
            expectSameBits(next.direction, d);
            break;
        case Turn::mirror:
            expectSameBits(next.direction, mirrored(d, n, cos));
            break;
    }
}

void expectStack(const ProbeCall& call, std::vector<const MaterialRecord*> entries) {
    ASSERT_EQ(call.depth, entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) EXPECT_EQ(call.entries[i], entries[i]);
}

// A polygon from the four corners p, p + u, p + u + v, p + v: its normal lies along u × v.
void addQuad(TestScene& scene, const Vec3& p, const Vec3& u, const Vec3& v) {
    scene.addPolygon({p, p + u, (p + u) + v, p + v});
}

// The faces of the cube of half size h about the origin, normals outward.
void addCube(TestScene& scene, double h) {
    const double s = 2 * h;
    addQuad(scene, {-h, -h, -h}, {0, s, 0}, {s, 0, 0});  // −z
    addQuad(scene, {-h, -h, h}, {s, 0, 0}, {0, s, 0});   // +z
    addQuad(scene, {-h, -h, -h}, {0, 0, s}, {0, s, 0});  // −x
    addQuad(scene, {h, -h, -h}, {0, s, 0}, {0, 0, s});   // +x
    addQuad(scene, {-h, -h, -h}, {s, 0, 0}, {0, 0, s});  // −y
    addQuad(scene, {-h, h, -h}, {0, 0, s}, {s, 0, 0});   // +y
}

constexpr Vec3 kAxis{0, 0, 1};

class SecondaryRays : public ::testing::Test {
   protected:
    SecondaryRays() { addProbe(scene_, log_); }

    std::vector<ProbeCall> traceFrom(const Vec3& origin, const Vec3& direction,
                                     Color* color = nullptr, const MediumStack& media = {}) {
        scene_.close();
        return trace(scene_, log_, origin, direction, color, media);
    }

    TestScene scene_;
    ProbeLog log_;
};

TEST_F(SecondaryRays, TwoParallelMirrorsStopAtTheFifthLevel) {
    const Color a{0.25, 0.5, 0.125};
    const Color b{0.5, 0.125, 0.25};
    scene_.addMaterial({.ambient = a, .specular = 0.8});
    scene_.addPolygon({{-10, -10, 0}, {-10, 10, 0}, {10, 10, 0}, {10, -10, 0}});  // faces −z
    scene_.addMaterial({.ambient = b, .specular = 0.8});
    scene_.addPolygon({{-10, -10, -4}, {10, -10, -4}, {10, 10, -4}, {-10, 10, -4}});  // +z
    Color color;
    const std::vector<ProbeCall> calls = traceFrom({0, 0, -1}, kAxis, &color);

    ASSERT_EQ(calls.size(), 5u);  // the fifth hit traces nothing further
    for (std::size_t i = 1; i < calls.size(); ++i) {
        SCOPED_TRACE(i);
        expectSameBits(calls[i].origin, {0.0, 0.0, i % 2 == 1 ? 0.0 : -4.0});
        expectSameBits(calls[i].direction, {0.0, 0.0, i % 2 == 1 ? -1.0 : 1.0});
    }
    // L1 + 0.8 × (L2 + 0.8 × (L3 + 0.8 × (L4 + 0.8 × L5))), the levels alternating a and b.
    const auto nested = [](double la, double lb) {
        return la + (lb + (la + (lb + la * 0.8) * 0.8) * 0.8) * 0.8;
    };
    expectSameBits(color, {nested(a.red, b.red), nested(a.green, b.green), nested(a.blue, b.blue)});
}

TEST_F(SecondaryRays, SpecularAndTransmissionThresholdsInSinglePrecision) {
    struct Case {
        const char* name;
        double specular;
        double transmission;
        std::size_t shadings;
    };
    const double reflectAbove = double(1e-4f);
    const double refractAbove = double(1e-7f);
    const Case cases[] = {
        {"SpecularAtTheThreshold", reflectAbove, 0.0, 1},
        {"SpecularJustAbove", std::nextafter(reflectAbove, 1.0), 0.0, 2},
        {"SpecularDoubleTenThousandthIsAbove", 1e-4, 0.0, 2},
        {"TransmissionAtTheThreshold", 0.0, refractAbove, 1},
        {"TransmissionJustAbove", 0.0, std::nextafter(refractAbove, 1.0), 2},
        {"TransmissionDoubleTenMillionthIsBelow", 0.0, 1e-7, 1},
        {"Both", 0.5, 0.5, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestScene scene;
        ProbeLog log;
        addProbe(scene, log);
        scene.addMaterial({.specular = c.specular, .transmission = c.transmission});
        scene.addPolygon({{-10, -10, 0}, {-10, 10, 0}, {10, 10, 0}, {10, -10, 0}});
        scene.close();
        const std::vector<ProbeCall> calls = trace(scene, log, {0, 0, -1}, kAxis);
        ASSERT_EQ(calls.size(), c.shadings);
        if (c.shadings == 1)
            continue;
        // The reflection comes first, back along −z; the transmitted ray goes on along +z.
        const bool reflects = c.specular > 0.0;
        expectSameBits(calls[1].direction, {0.0, 0.0, reflects ? -1.0 : 1.0});
        if (c.shadings == 3)
            expectSameBits(calls[2].direction, kAxis);
    }
}

TEST_F(SecondaryRays, GlassSphereSeenFromOutside) {
    const Color ambient{0.5, 0.25, 0.125};
    const MaterialRecord& glass =
        scene_.addMaterial({.ambient = ambient, .transmission = 0.9, .refractionIndex = 1.5});
    scene_.addSphere({0, 0, 0}, 5.0);
    scene_.scene().background = {0.25, 0.5, 1.0};
    Color color;
    const std::vector<ProbeCall> calls = traceFrom({3, 0, -10}, kAxis, &color);

    ASSERT_EQ(calls.size(), 3u);
    expectStack(calls[0], {});
    expectStack(calls[1], {&glass});
    expectNextRay(scene_, calls[0], calls[1], Turn::bend, 1.0 / 1.5, false);
    expectStack(calls[2], {});
    expectNextRay(scene_, calls[1], calls[2], Turn::bend, 1.5 / 1.0, true);
    // The far side's local colour is scaled by 0.9, then its transmitted background added.
    const Color& bg = scene_.scene().background;
    const auto through = [](double local, double behind) {
        return local + (local * 0.9 + behind * 0.9) * 0.9;
    };
    expectSameBits(color, {through(ambient.red, bg.red), through(ambient.green, bg.green),
                           through(ambient.blue, bg.blue)});
}

TEST_F(SecondaryRays, TotalInternalReflectionInsideTheGlassSphere) {
    // A ray already inside the sphere (its glass on the stack) meets the surface at cos 0.6,
    // below the critical 0.745: it is mirrored back in, and so is every later ray along the
    // same kind of chord, the glass staying on the stack down to the fifth level.
    const MaterialRecord& glass = scene_.addMaterial({.transmission = 0.9, .refractionIndex = 1.5});
    scene_.addSphere({0, 0, 0}, 5.0);
    MediumStack inGlass;
    inGlass.push(&glass);
    const std::vector<ProbeCall> calls = traceFrom({0, 4, 0}, {1, 0, 0}, nullptr, inGlass);

    ASSERT_EQ(calls.size(), 5u);
    for (std::size_t i = 1; i < calls.size(); ++i) {
        SCOPED_TRACE(i);
        expectStack(calls[i], {&glass});
        expectNextRay(scene_, calls[i - 1], calls[i], Turn::mirror, 0, true);
    }
    expectSameBits(calls[1].origin, {3.0, 4.0, 0.0});
}

TEST_F(SecondaryRays, SteepRayLeavesTheGlassSphere) {
    const MaterialRecord& glass = scene_.addMaterial({.transmission = 0.9, .refractionIndex = 1.5});
    scene_.addSphere({0, 0, 0}, 5.0);
    MediumStack inGlass;
    inGlass.push(&glass);
    const std::vector<ProbeCall> calls = traceFrom({0, 2, 0}, {1, 0, 0}, nullptr, inGlass);

    ASSERT_EQ(calls.size(), 2u);
    expectStack(calls[1], {});
    expectNextRay(scene_, calls[0], calls[1], Turn::bend, 1.5 / 1.0, true);
}

TEST_F(SecondaryRays, TotalInternalReflectionKeepsTheMaterialOnTheStack) {
    // A glass solid's front face z = 0 and its side face x = 1, normals outward: the ray
    // enters steeply through the front and meets the side at cos 0.4, beyond the critical
    // angle.
    const MaterialRecord& glass = scene_.addMaterial({.transmission = 0.9, .refractionIndex = 1.5});
    addQuad(scene_, {-1, -1, 0}, {0, 2, 0}, {2, 0, 0});  // −z
    addQuad(scene_, {1, -1, 0}, {0, 2, 0}, {0, 0, 10});  // +x
    const std::vector<ProbeCall> calls = traceFrom({-3, 0, -4}, {0.6, 0.0, 0.8});

    ASSERT_EQ(calls.size(), 3u);
    expectStack(calls[1], {&glass});
    expectNextRay(scene_, calls[0], calls[1], Turn::bend, 1.0 / 1.5, false);
    const double cos = calls[1].direction.x;
    ASSERT_GT((1.5 * 1.5) * (1.0 - cos * cos), 1.0);
    expectStack(calls[2], {&glass});
    expectNextRay(scene_, calls[1], calls[2], Turn::mirror, 0, true);
}

TEST_F(SecondaryRays, IndexOnePassesStraightThrough) {
    const MaterialRecord& clear = scene_.addMaterial({.transmission = 0.5});
    scene_.addSphere({0, 0, 0}, 5.0);
    const Vec3 d = normalized({0.1, 0.05, 1.0});
    const std::vector<ProbeCall> calls = traceFrom({2, 0, -10}, d);

    ASSERT_EQ(calls.size(), 3u);
    expectStack(calls[1], {&clear});
    expectNextRay(scene_, calls[0], calls[1], Turn::straight, 0, false);
    expectStack(calls[2], {});
    expectNextRay(scene_, calls[1], calls[2], Turn::straight, 0, true);
}

TEST_F(SecondaryRays, GlassInsideWater) {
    const MaterialRecord& water =
        scene_.addMaterial({.transmission = 0.8, .refractionIndex = 1.33});
    scene_.addSphere({0, 0, 0}, 5.0);
    const MaterialRecord& glass = scene_.addMaterial({.transmission = 0.9, .refractionIndex = 1.5});
    scene_.addSphere({0, 0, 0}, 2.0);
    const std::vector<ProbeCall> calls = traceFrom({1, 0, -10}, kAxis);

    ASSERT_EQ(calls.size(), 5u);
    expectStack(calls[1], {&water});
    expectNextRay(scene_, calls[0], calls[1], Turn::bend, 1.0 / 1.33, false);
    expectStack(calls[2], {&water, &glass});
    expectNextRay(scene_, calls[1], calls[2], Turn::bend, 1.33 / 1.5, false);
    expectStack(calls[3], {&water});
    expectNextRay(scene_, calls[2], calls[3], Turn::bend, 1.5 / 1.33, true);
    expectStack(calls[4], {});
    expectNextRay(scene_, calls[3], calls[4], Turn::bend, 1.33 / 1.0, true);
}

TEST_F(SecondaryRays, OverlappingSpheresLeftInTheOrderEntered) {
    // A reaches from z = −3 to 1, B from −1 to 3: the ray enters A, then B, leaves A while
    // still inside B (A goes from below B, no bend), then leaves B.
    const MaterialRecord& a = scene_.addMaterial({.transmission = 0.5, .refractionIndex = 1.5});
    scene_.addSphere({0, 0, -1}, 2.0);
    const MaterialRecord& b = scene_.addMaterial({.transmission = 0.5, .refractionIndex = 1.2});
    scene_.addSphere({0, 0, 1}, 2.0);
    const std::vector<ProbeCall> calls = traceFrom({0.5, 0, -10}, kAxis);

    ASSERT_EQ(calls.size(), 5u);
    expectStack(calls[1], {&a});
    expectNextRay(scene_, calls[0], calls[1], Turn::bend, 1.0 / 1.5, false);
    expectStack(calls[2], {&a, &b});
    expectNextRay(scene_, calls[1], calls[2], Turn::bend, 1.5 / 1.2, false);
    expectStack(calls[3], {&b});
    expectNextRay(scene_, calls[2], calls[3], Turn::straight, 0, true);
    expectStack(calls[4], {});
    expectNextRay(scene_, calls[3], calls[4], Turn::bend, 1.2 / 1.0, true);
}

TEST_F(SecondaryRays, ReflectionFirstThenRefractionWithTheLevelsOwnValues) {
    // A reflective pane of glass faces the eye; the reflected ray goes back to a second
    // pane Q at z = −20, which either shows it its back (setting the ray's inside flag) or
    // takes it in through its front (pushing Q). Either way the glass's own refraction
    // afterwards enters the glass from the level's own stack depth.
    struct Case {
        const char* name;
        bool qFacesTheReflection;
        double qTransmission;
        std::size_t shadings;
    };
    const Case cases[] = {
        {"ReflectionMeetsABackFace", false, 0.0, 3},
        {"ReflectionEntersAnotherPane", true, 0.5, 4},
    };
    const Vec3 d{0.6, 0.0, 0.8};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestScene scene;
        ProbeLog log;
        addProbe(scene, log);
        const MaterialRecord& glass =
            scene.addMaterial({.specular = 0.5, .transmission = 0.5, .refractionIndex = 1.5});
        addQuad(scene, {-10, -10, 0}, {0, 20, 0}, {20, 0, 0});  // faces −z
        const MaterialRecord& q = scene.addMaterial({.transmission = c.qTransmission});
        if (c.qFacesTheReflection)
            addQuad(scene, {-100, -100, -20}, {200, 0, 0}, {0, 200, 0});
        else
            addQuad(scene, {-100, -100, -20}, {0, 200, 0}, {200, 0, 0});
        scene.close();
        const std::vector<ProbeCall> calls = trace(scene, log, {-3, 0, -4}, d);

        ASSERT_EQ(calls.size(), c.shadings);
        expectStack(calls[1], {});
        expectNextRay(scene, calls[0], calls[1], Turn::mirror, 0, false);
        EXPECT_EQ(hitOf(scene, calls[1]).hitInside != 0, !c.qFacesTheReflection);
        if (c.qFacesTheReflection) {
            expectStack(calls[2], {&q});
            expectNextRay(scene, calls[1], calls[2], Turn::straight, 0, false);
        }
        const ProbeCall& refracted = calls.back();
        expectStack(refracted, {&glass});
        expectNextRay(scene, calls[0], refracted, Turn::bend, 1.0 / 1.5, false);
    }
}

TEST_F(SecondaryRays, TransparentPolygonFromItsFrontStaysOnTheStack) {
    // A flat pane has no far side: what the ray meets later sees the pane's glass beneath.
    const MaterialRecord& pane = scene_.addMaterial({.transmission = 0.5, .refractionIndex = 1.5});
    addQuad(scene_, {-10, -10, 0}, {0, 20, 0}, {20, 0, 0});  // faces −z
    const MaterialRecord& clear = scene_.addMaterial({.transmission = 0.5});
    addQuad(scene_, {-10, -10, 5}, {0, 20, 0}, {20, 0, 0});  // faces −z
    const std::vector<ProbeCall> calls = traceFrom({-3, 0, -4}, {0.6, 0.0, 0.8});

    ASSERT_EQ(calls.size(), 3u);
    expectStack(calls[1], {&pane});
    expectNextRay(scene_, calls[0], calls[1], Turn::bend, 1.0 / 1.5, false);
    expectStack(calls[2], {&pane, &clear});
    expectNextRay(scene_, calls[1], calls[2], Turn::bend, 1.5 / 1.0, false);
}

TEST_F(SecondaryRays, TransparentPolygonFromItsBackWithAnEmptyStackGoesStraightOn) {
    scene_.addMaterial({.transmission = 0.5, .refractionIndex = 1.5});
    addQuad(scene_, {-10, -10, 0}, {20, 0, 0}, {0, 20, 0});  // faces +z, away from the eye
    const std::vector<ProbeCall> calls = traceFrom({-3, 0, -4}, {0.6, 0.0, 0.8});

    ASSERT_EQ(calls.size(), 2u);
    expectStack(calls[1], {});
    expectNextRay(scene_, calls[0], calls[1], Turn::straight, 0, true);
}

TEST_F(SecondaryRays, ClosedSolidOfPolygonsIsEnteredAndLeft) {
    const MaterialRecord& glass = scene_.addMaterial({.transmission = 0.5, .refractionIndex = 1.5});
    addCube(scene_, 1.0);
    const std::vector<ProbeCall> calls = traceFrom({0, 0, -4}, normalized({0.1, 0.05, 1.0}));

    ASSERT_EQ(calls.size(), 3u);
    expectStack(calls[1], {&glass});
    expectNextRay(scene_, calls[0], calls[1], Turn::bend, 1.0 / 1.5, false);
    expectStack(calls[2], {});
    expectNextRay(scene_, calls[1], calls[2], Turn::bend, 1.5 / 1.0, true);
}

TEST(RenderImage, NoPixelNeedsMoreThanThirtyOneShadings) {
    // Six nested cubes, every face reflective and transparent: whatever a ray of the first
    // five levels does, it meets a face, and every level below the fifth branches twice.
    TestScene scene;
    ProbeLog log;
    addProbe(scene, log);
    scene.addMaterial({.specular = 0.5, .transmission = 0.5});
    for (int h = 1; h <= 6; ++h) addCube(scene, h);
    scene.close();
    ViewSetup& view = scene.scene().view;
    view.from = {0.1, 0.2, 0.05};
    view.at = {0.4, 0.3, 1.0};
    view.up = {0, 1, 0};
    view.angle = 120.0;
    setPictureSize(view, 5, 5);
    ImageFileCapture file(512);
    TraceContext context;
    renderImage(scene.scene(), context, file.buffer());

    // Each pixel's shadings begin with its primary ray, the only one starting at the eye.
    std::vector<std::size_t> perPixel;
    for (const ProbeCall& call : log.calls) {
        if (call.origin == view.from)
            perPixel.push_back(0);
        ASSERT_FALSE(perPixel.empty());
        ++perPixel.back();
    }
    ASSERT_EQ(perPixel.size(), 25u);
    for (std::size_t i = 0; i < perPixel.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(perPixel[i], 31u);
    }
}

}  // namespace
}  // namespace morvante::testing
