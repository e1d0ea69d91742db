// The accelerated walks against the chain walks: every nearest hit and every shadow
// transmission equal to the last bit, over generated scenes full of what breaks culling: rays
// from surfaces and from volumes, directions that are not of unit length or have exact zeros,
// coincident and touching objects, ties, slivers, long rows of bounding volumes.
#include "accel/accelerated_walks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "accel/bounding_box.h"
#include "accel/bounding_sphere.h"
#include "accel/wide_bvh.h"
#include "scene/scene.h"
#include "scene/walks.h"
#include "support/random.h"
#include "support/test_scene.h"
#include "support/walk_comparison.h"

namespace morvante::testing {
namespace {

constexpr BoundingMode kModes[] = {BoundingMode::none, BoundingMode::spheres, BoundingMode::boxes,
                                   BoundingMode::both};
constexpr const char* kModeNames[] = {"none", "spheres", "boxes", "both"};
// Per mode and seed: one small seed in the default run; the long run's three seeds make with it
// a million rays and a million probes per mode.
constexpr int kRaysPerSeed = 1 << 18;
constexpr int kRaysPerSmallSeed = 1 << 13;

// The long runs go on with MORVANTE_LONG_TESTS set in the environment.
bool longTestsWanted() {
    const char* value = std::getenv("MORVANTE_LONG_TESTS");
    return value != nullptr && *value != '\0' && std::string(value) != "0";
}

// Every difference the comparison described, as test failures.
void reportDifferences(const AcceleratedComparison& comparison) {
    for (const std::string& difference : comparison.described()) ADD_FAILURE() << difference;
    EXPECT_EQ(comparison.differences(), 0u) << "of " << comparison.walks() << " walks";
}

// The materials: opaque, several transparencies (whose products round differently in different
// orders) and glass.
std::vector<MaterialFields> materials() {
    std::vector<MaterialFields> all(6);
    all[1].transmission = 0.5;
    all[2].transmission = 0.3;
    all[3].transmission = 0.7;
    all[4].transmission = 0.9;
    all[4].refractionIndex = 1.5;
    all[5].transmission = 0.1;
    return all;
}

// A scene of groups of every kind, with the points that rays and probes like to start from;
// with `cones`, groups of cones and cylinders follow the others.
class GeneratedScene {
   public:
    GeneratedScene(std::uint64_t seed, BoundingMode mode, bool cones = false)
        : scene_(std::size_t{4} << 20) {
        Random random(seed);
        build(random);
        if (cones)
            buildCones(random);
        std::byte* const chainEnd = scene_.arena().nextFree();
        scene_.close(mode);
        collectVolumes(chainEnd + sizeof(ChainEnd), scene_.arena().nextFree());
    }

    const RecordHead* chainHead() const { return scene_.chainHead(); }
    const SceneArena& arena() { return scene_.arena(); }
    const std::vector<Vec3>& points() const { return points_; }
    const std::vector<Vec3>& volumePoints() const { return volumePoints_; }
    long objects() const { return objects_; }

   private:
    void group(Random& random) { scene_.addMaterial(palette_[random.below(palette_.size())]); }
    Vec3 somewhere(Random& random) { return random.inBox({-9, -9, -9}, {9, 9, 9}); }

    void addSphere(const Vec3& center, double radius) {
        ++objects_;
        scene_.addSphere(center, radius);
        const double r = std::fabs(radius);
        for (const Vec3& pole : {Vec3{r, 0, 0}, Vec3{0, r, 0}, Vec3{0, 0, r}}) {
            points_.push_back(center + pole);
            points_.push_back(center - pole);
        }
    }
    void addPolygon(const std::vector<Vec3>& vertices) {
        ++objects_;
        scene_.addPolygon(std::span<const Vec3>(vertices));
        points_.insert(points_.end(), vertices.begin(), vertices.end());
    }
    void addPatch(const std::vector<PatchVertex>& vertices) {
        ++objects_;
        scene_.addPatch(std::span<const PatchVertex>(vertices));
        for (const PatchVertex& v : vertices) points_.push_back(v.position);
    }

    // Its end circles' points where they reach furthest along each axis (where its culling box
    // is tight), and points of its surface.
    void addCone(const Vec3& base, double baseRadius, const Vec3& apex, double apexRadius,
                 Random& random) {
        ++objects_;
        const ConeRecord& cone = scene_.addCone(base, baseRadius, apex, apexRadius);
        if (cone.drawn == 0) {
            points_.push_back(base);
            return;
        }
        Vec3 side = cross(cone.axis, Vec3{1, 0, 0});
        if (length(side) < 0.5)
            side = cross(cone.axis, Vec3{0, 1, 0});
        side = normalized(side);
        const Vec3 up = cross(cone.axis, side);
        for (const auto& [centre, r] :
             {std::pair{base, std::fabs(baseRadius)}, std::pair{apex, std::fabs(apexRadius)}}) {
            for (const Vec3& toward : {Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}}) {
                const Vec3 across = toward - cone.axis * dot(toward, cone.axis);
                if (length(across) > 1e-9) {
                    points_.push_back(centre + normalized(across) * r);
                    points_.push_back(centre - normalized(across) * r);
                }
            }
        }
        for (int i = 0; i < 4; ++i) {
            const double along = random.uniform();
            const double angle = random.between(0, 6.283185307179586);
            const double r =
                std::fabs(baseRadius) + (std::fabs(apexRadius) - std::fabs(baseRadius)) * along;
            points_.push_back(base + (apex - base) * along +
                              (side * std::cos(angle) + up * std::sin(angle)) * r);
        }
    }

    void buildCones(Random& random) {
        for (int g = 0; g < 24; ++g) {
            group(random);
            switch (random.below(7)) {
                case 0: {  // a ring of cylinders joined by spheres, as rings-s7 has them
                    const Vec3 c = somewhere(random);
                    const Vec3 u = random.unit();
                    const Vec3 v = normalized(cross(u, random.unit()));
                    const double big = random.between(0.5, 2);
                    const double r = random.between(0.03, 0.2);
                    const int n = 4 + static_cast<int>(random.below(4));
                    for (int k = 0; k < n; ++k) {
                        const double a0 = 6.283185307179586 * k / n;
                        const double a1 = 6.283185307179586 * (k + 1) / n;
                        const Vec3 p0 = c + (u * std::cos(a0) + v * std::sin(a0)) * big;
                        const Vec3 p1 = c + (u * std::cos(a1) + v * std::sin(a1)) * big;
                        addCone(p0, r, p1, r, random);
                        addSphere(p0, r);
                    }
                    break;
                }
                case 1: {  // a trunk and branches, tapering to points, sharing end circles
                    const Vec3 base = somewhere(random);
                    const Vec3 top = base + random.unit() * random.between(1, 3);
                    const double r = random.between(0.1, 0.5);
                    addCone(base, r, top, r * 0.7, random);
                    for (int k = 0; k < 3; ++k)
                        addCone(top, r * 0.7, top + random.unit() * random.between(0.5, 2), 0.0,
                                random);
                    break;
                }
                case 2: {  // rods along the axes on whole coordinates, and a copy of one
                    const double x = std::floor(random.between(-8, 7));
                    const double y = std::floor(random.between(-8, 7));
                    const double z = std::floor(random.between(-8, 7));
                    const double r = random.chance(0.5) ? 0.25 : 0.5;
                    addCone({x, y, z}, r, {x + 2, y, z}, r, random);
                    addCone({x, y, z}, r, {x, y + 2, z}, r, random);
                    addCone({x, y, z}, r, {x, y, z + 2}, r * 0.5, random);
                    addCone({x, y, z}, r, {x + 2, y, z}, r, random);
                    break;
                }
                case 3: {  // a cone and a sphere touching its side, a cylinder around a cone
                    const Vec3 base = somewhere(random);
                    const Vec3 axis = random.unit();
                    addCone(base, 1.0, base + axis * 2.0, 1.0, random);
                    addCone(base, 0.9, base + axis * 2.0, 0.0, random);
                    const Vec3 across = normalized(cross(axis, random.unit()));
                    addSphere(base + axis + across * 1.5, 0.5);
                    break;
                }
                case 4: {  // negative radii, and radii of mixed signs
                    const Vec3 base = somewhere(random);
                    const Vec3 apex = base + random.unit() * random.between(0.5, 3);
                    addCone(base, -random.between(0.1, 1), apex, -random.between(0, 1), random);
                    addCone(apex, -0.3, apex + random.unit(), 0.4, random);
                    break;
                }
                case 5: {  // degenerate cones, kept and never hit, beside a drawn one
                    const Vec3 c = somewhere(random);
                    addCone(c, 0.5, c, 0.25, random);
                    addCone(c, 0.0, c + random.unit(), 0.0, random);
                    addCone(c, 0.3, c + random.unit() * 2.0, 0.6, random);
                    break;
                }
                default: {  // one big cone alone, or with a short thin one
                    const Vec3 base = somewhere(random);
                    addCone(base, random.between(0.5, 3),
                            base + random.unit() * random.between(1, 6), random.between(0, 2),
                            random);
                    if (random.chance(0.5)) {
                        const Vec3 b = somewhere(random);
                        addCone(b, 0.02, b + random.unit() * 0.1, 0.02, random);
                    }
                    break;
                }
            }
        }
    }

    void build(Random& random) {
        palette_ = materials();
        for (int g = 0; g < 40; ++g) {
            group(random);
            switch (random.below(10)) {
                case 0: {  // a row of spheres: bounded from three on
                    const Vec3 start = somewhere(random);
                    const Vec3 step = random.unit() * random.between(0.3, 2.0);
                    const double r = random.between(0.05, 0.8);
                    const int count = 2 + static_cast<int>(random.below(6));
                    for (int i = 0; i < count; ++i) addSphere(start + step * i, r);
                    break;
                }
                case 1: {  // coincident spheres, touching spheres, a negative radius
                    const Vec3 c = somewhere(random);
                    const double r = random.between(0.2, 1.5);
                    addSphere(c, r);
                    addSphere(c, r);
                    addSphere(c + Vec3{2 * r, 0, 0}, r);
                    addSphere(c + Vec3{0, -r - 0.5, 0}, -0.5);
                    break;
                }
                case 2: {  // axis-aligned squares on whole coordinates, and a copy of one
                    const double x = std::floor(random.between(-8, 7));
                    const double y = std::floor(random.between(-8, 7));
                    const double z = std::floor(random.between(-8, 7));
                    const std::vector<Vec3> square{
                        {x, y, z}, {x + 1, y, z}, {x + 1, y + 1, z}, {x, y + 1, z}};
                    addPolygon(square);
                    addPolygon({{x, y, z}, {x, y, z + 1}, {x, y + 1, z + 1}, {x, y + 1, z}});
                    addPolygon(square);
                    break;
                }
                case 3: {  // random triangles and quads, a non-planar quad, a sliver
                    const int count = 1 + static_cast<int>(random.below(5));
                    for (int i = 0; i < count; ++i) {
                        const Vec3 a = somewhere(random);
                        const Vec3 b = a + random.unit() * random.between(0.5, 4);
                        const Vec3 c = a + random.unit() * random.between(0.5, 4);
                        if (random.chance(0.3))
                            addPolygon({a, b, c, (b + c) * 0.5 + random.unit()});
                        else
                            addPolygon({a, b, c});
                    }
                    const Vec3 a = somewhere(random);
                    const Vec3 d = random.unit();
                    addPolygon({a, a + d * 3.0, a + d * 1.5 + random.unit() * 1e-6});
                    break;
                }
                case 4: {  // patches with normals of every length
                    const int count = 1 + static_cast<int>(random.below(6));
                    for (int i = 0; i < count; ++i) {
                        const Vec3 a = somewhere(random);
                        std::vector<PatchVertex> vertices;
                        const Vec3 u = random.unit();
                        const Vec3 v = random.unit();
                        const int n = 3 + static_cast<int>(random.below(2));
                        const double corners[4][2] = {{0, 0}, {2, 0}, {2, 2}, {0, 2}};
                        for (int k = 0; k < n; ++k)
                            vertices.push_back({a + u * corners[k][0] + v * corners[k][1],
                                                random.unit() * random.between(0.3, 1.4)});
                        addPatch(vertices);
                    }
                    break;
                }
                case 5:  // an empty group
                    break;
                case 9: {  // polygons and patches of many vertices: a regular one and a star
                    const Vec3 c = somewhere(random);
                    const Vec3 u = random.unit();
                    Vec3 v = cross(u, random.unit());
                    v = v / length(v);
                    const int n = 8 + static_cast<int>(random.below(40));
                    std::vector<Vec3> ring;
                    std::vector<Vec3> star;
                    std::vector<PatchVertex> patch;
                    for (int k = 0; k < n; ++k) {
                        const double a = 6.283185307179586 * k / n;
                        const Vec3 along = u * std::cos(a) + v * std::sin(a);
                        ring.push_back(c + along * 2.0);
                        star.push_back(c + Vec3{0, 0.5, 0} + along * (k % 2 == 0 ? 2.5 : 1.0));
                        patch.push_back({c + Vec3{0, -0.5, 0} + along * 1.5,
                                         along * 0.3 + random.unit() * random.between(0.5, 1.5)});
                    }
                    addPolygon(ring);
                    addPolygon(star);
                    addPatch(patch);
                    break;
                }
                case 6: {  // collinear vertices: a NaN normal, never hit
                    const Vec3 a = somewhere(random);
                    const Vec3 d = random.unit();
                    addPolygon({a, a + d, a + d * 2.0});
                    addSphere(somewhere(random), random.between(0.1, 1));
                    break;
                }
                case 7: {  // a row of bounded groups, one after another: a decision row
                    const Vec3 start = somewhere(random);
                    const Vec3 step = random.unit() * 1.2;
                    for (int k = 0; k < 10; ++k) {
                        if (k > 0)
                            group(random);
                        for (int i = 0; i < 3; ++i)
                            addSphere(start + step * k + random.unit() * 0.3, 0.2);
                    }
                    break;
                }
                default: {  // a big flat floor and a sphere resting on it
                    const double y = std::floor(random.between(-9, -6));
                    addPolygon({{-12, y, -12}, {-12, y, 12}, {12, y, 12}, {12, y, -12}});
                    const double r = random.between(0.5, 2);
                    addSphere({random.between(-8, 8), y + r, random.between(-8, 8)}, r);
                    break;
                }
            }
        }
    }

    // Points on the volumes' surfaces: spheres, box faces, edges and corners.
    void collectVolumes(std::byte* at, std::byte* end) {
        Random random(7);
        while (at < end) {
            const auto* head = reinterpret_cast<const RecordHead*>(at);
            if (head->ops == &boundingSphereOps) {
                const auto& s = *reinterpret_cast<const BoundingSphereRecord*>(at);
                for (int i = 0; i < 8; ++i)
                    volumePoints_.push_back(s.center + random.unit() * std::sqrt(s.radiusSquared));
                at += sizeof(BoundingSphereRecord);
            } else {
                const auto& b = *reinterpret_cast<const BoundingBoxRecord*>(at);
                for (int i = 0; i < 8; ++i) {
                    Vec3 p = random.inBox(b.minCorner, b.maxCorner);
                    double c[3] = {p.x, p.y, p.z};
                    const std::size_t pinned = 1 + random.below(3);
                    for (std::size_t k = 0; k < pinned; ++k) {
                        const std::size_t axis = random.below(3);
                        c[axis] = random.chance(0.5) ? b.minCorner[axis] : b.maxCorner[axis];
                    }
                    volumePoints_.push_back({c[0], c[1], c[2]});
                }
                at += sizeof(BoundingBoxRecord);
            }
        }
    }

    TestScene scene_;
    std::vector<MaterialFields> palette_;
    std::vector<Vec3> points_;
    std::vector<Vec3> volumePoints_;
    long objects_ = 0;
};

// Mode, seed, and whether cones join the scene.
class AcceleratedAgainstChain
    : public ::testing::TestWithParam<std::tuple<int, std::uint64_t, bool>> {
   protected:
    AcceleratedAgainstChain()
        : mode_(std::get<0>(GetParam())),
          seed_(std::get<1>(GetParam())),
          scene_(seed_, kModes[mode_], std::get<2>(GetParam())),
          compare_(scene_.arena(), scene_.chainHead()),
          random_(seed_ * 7919 + static_cast<std::uint64_t>(mode_)) {}

    // A direction of unit length, or stretched or shrunk as reflected and refracted
    // directions are, or along the axes with exact zeros.
    Vec3 direction() {
        const double pick = random_.uniform();
        if (pick < 0.5)
            return random_.unit();
        if (pick < 0.75)
            return random_.unit() * random_.between(0.9, 1.1);
        if (pick < 0.8)  // far from unit length, as deep reflections off tiny spheres get
            return random_.unit() * random_.between(0.5, 3.0);
        if (pick < 0.85)  // as long as a few such reflections make them, far past 2^22
            return random_.unit() * std::pow(10.0, random_.between(0.0, 13.0));
        const double s = random_.chance(0.5) ? 1.0 : random_.between(0.9, 1.1);
        Vec3 d;
        const std::size_t axis = random_.below(3);
        (axis == 0 ? d.x : axis == 1 ? d.y : d.z) = random_.chance(0.5) ? s : -s;
        if (random_.chance(0.3)) {  // one zero only
            const std::size_t other = (axis + 1) % 3;
            (other == 0 ? d.x : other == 1 ? d.y : d.z) = random_.between(-1, 1);
        }
        return d;
    }

    Vec3 origin() {
        const double pick = random_.uniform();
        const auto& points = scene_.points();
        const auto& volumes = scene_.volumePoints();
        if (pick < 0.3)
            return random_.inBox({-11, -11, -11}, {11, 11, 11});
        if (pick < 0.55 || volumes.empty())
            return points[random_.below(points.size())];
        if (pick < 0.8)
            return volumes[random_.below(volumes.size())];
        // Whole coordinates: on the planes of the squares.
        return {std::floor(random_.between(-9, 9)), std::floor(random_.between(-9, 9)),
                random_.between(-9, 9)};
    }

    WalkState chainRay(const Vec3& from, const Vec3& along) const {
        WalkState walk = TestScene::rayFrom(from, along);
        intersectWalk(scene_.chainHead(), walk);
        return walk;
    }

    void compareRay(const Vec3& from, const Vec3& along) {
        ++rays_;
        if (compare_.ray(from, along).ray.hitObject != nullptr)
            ++hits_;
    }

    void compareProbe(const Vec3& light, const WalkState& lit) {
        const Vec3 point = lit.ray.origin + lit.ray.direction * lit.ray.nearestT;
        WalkState probe =
            TestScene::probeFrom(light, point, lit.ray.hitObject, lit.ray.hitMaterial);
        if (random_.chance(0.1))  // not as shading makes them, but the walks must agree
            probe.probe.direction = probe.probe.direction * random_.between(0.95, 1.05);
        ++probes_;
        if (compare_.probe(probe) < 1.0)
            ++shaded_;
    }

    // Rays walked together, as a row of pixels makes them: from one point, or from points
    // close by, along directions a little apart; now and then one of any kind among them.
    void compareTogether() {
        const Vec3 from = origin();
        const Vec3 aim = random_.unit();
        const double spread = std::pow(10.0, random_.between(-7, -0.5));
        const bool oneOrigin = random_.chance(0.7);
        std::vector<WalkState> rays;
        for (std::size_t k = 1 + random_.below(WalkRoutes::kMostBundled); k > 0; --k) {
            const Vec3 start = oneOrigin ? from : from + random_.unit() * spread;
            const Vec3 along =
                random_.chance(0.05) ? direction() : normalized(aim + random_.unit() * spread);
            rays.push_back(TestScene::rayFrom(start, along));
        }
        compare_.rays(rays);
    }

    // `count` rays of every kind, probes to their hits, and rays on from them.
    void sweep(int count) {
        ASSERT_TRUE(compare_.built()) << "the generated chain is one the walks follow";
        for (int k = 0; k < 3; ++k) lights_.push_back(origin());
        for (int i = 0; i < count; ++i) {
            const Vec3 from = origin();
            compareRay(from, direction());
            compareTogether();
            // Aimed at a vertex or a pole: through the edges and corners of fans and spheres.
            const auto& points = scene_.points();
            const Vec3 target = points[random_.below(points.size())];
            compareRay(from, normalized(target - from));
            // A probe to a point that a ray found, from a light anywhere or on a volume, and a
            // secondary ray from that point, on or back, with the ray's own length.
            const WalkState hit =
                chainRay(random_.inBox({-11, -11, -11}, {11, 11, 11}), direction());
            if (hit.ray.hitObject == nullptr)
                continue;
            compareProbe(origin(), hit);
            // From one of a few lights, as shading makes them: the last blockers are tried.
            compareProbe(lights_[random_.below(lights_.size())], hit);
            compareProbe(random_.inBox({-11, -11, -11}, {11, 11, 11}), hit);
            const Vec3 point = hit.ray.origin + hit.ray.direction * hit.ray.nearestT;
            compareRay(point, random_.chance(0.5) ? hit.ray.direction : direction());
        }
        reportDifferences(compare_);
        // The comparisons mean something: rays hit, probes lose light, and the accelerated
        // walks leave out most of the objects that a walk over every object tests.
        EXPECT_GT(hits_, rays_ / 4);
        EXPECT_GT(shaded_, probes_ / 10);
        const auto kernels = static_cast<std::uint64_t>(compare_.kernels().size());
        EXPECT_LT(compare_.acceleratedObjectTests() / kernels,
                  static_cast<std::uint64_t>((rays_ + probes_) * scene_.objects() / 4));
    }

    int mode_;
    std::uint64_t seed_;
    GeneratedScene scene_;
    AcceleratedComparison compare_;
    Random random_;
    std::vector<Vec3> lights_;
    long rays_ = 0, hits_ = 0, probes_ = 0, shaded_ = 0;
};

TEST_P(AcceleratedAgainstChain, RaysAndProbesAgreeToTheBit) {
    sweep(kRaysPerSmallSeed);
}

using AcceleratedAgainstChainLong = AcceleratedAgainstChain;

TEST_P(AcceleratedAgainstChainLong, RaysAndProbesAgreeToTheBitLong) {
    if (!longTestsWanted())
        GTEST_SKIP() << "set MORVANTE_LONG_TESTS=1 for the long runs";
    sweep(kRaysPerSeed);
}

std::string modeAndSeed(
    const ::testing::TestParamInfo<std::tuple<int, std::uint64_t, bool>>& info) {
    return std::string(kModeNames[std::get<0>(info.param)]) + "Seed" +
           std::to_string(std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(Modes, AcceleratedAgainstChain,
                         ::testing::Combine(::testing::Range(0, 4), ::testing::Values(11u),
                                            ::testing::Values(false)),
                         modeAndSeed);
INSTANTIATE_TEST_SUITE_P(ModesWithCones, AcceleratedAgainstChain,
                         ::testing::Combine(::testing::Range(0, 4), ::testing::Values(31u),
                                            ::testing::Values(true)),
                         modeAndSeed);
INSTANTIATE_TEST_SUITE_P(Modes, AcceleratedAgainstChainLong,
                         ::testing::Combine(::testing::Range(0, 4),
                                            ::testing::Values(12u, 13u, 14u),
                                            ::testing::Values(false)),
                         modeAndSeed);
INSTANTIATE_TEST_SUITE_P(ModesWithCones, AcceleratedAgainstChainLong,
                         ::testing::Combine(::testing::Range(0, 4),
                                            ::testing::Values(32u, 33u, 34u),
                                            ::testing::Values(true)),
                         modeAndSeed);

// Scenes built to sit on the edges the culling allowances are there for; each in every mode,
// with a few rays in the default run and many in the long one.
class AcceleratedEdges : public ::testing::TestWithParam<std::tuple<int, bool>> {
   protected:
    void SetUp() override {
        if (std::get<1>(GetParam()) && !longTestsWanted())
            GTEST_SKIP() << "set MORVANTE_LONG_TESTS=1 for the long runs";
    }
    BoundingMode mode() const { return kModes[std::get<0>(GetParam())]; }
    // The long run's count, or a twentieth of it.
    int count(int full) const { return std::get<1>(GetParam()) ? full : full / 20; }

    // Walks every ray and probe the chain's way and each kernel's, counting what they meet.
    struct Comparer {
        AcceleratedComparison compare;
        int hits = 0;
        int walks = 0;

        explicit Comparer(TestScene& scene) : compare(scene.arena(), scene.chainHead()) {}
        void ray(const Vec3& from, const Vec3& along) {
            ++walks;
            hits += compare.ray(from, along).ray.hitObject != nullptr;
        }
        void probe(const Vec3& light, const Vec3& point) {
            probe(TestScene::probeFrom(light, point, nullptr, nullptr));
        }
        void probe(const WalkState& state) {
            ++walks;
            hits += compare.probe(state) < 1.0;
        }
    };
};

// A point on the surface of one of `spheres` (centre, radius) and a unit direction that
// leaves the sphere there.
std::pair<Vec3, Vec3> leavingASphere(const std::vector<std::pair<Vec3, double>>& spheres,
                                     Random& random) {
    const auto& [c, r] = spheres[random.below(spheres.size())];
    const Vec3 outward = random.unit();
    Vec3 along = random.unit();
    if (dot(along, outward) < 0.0)
        along = along - outward * (2.0 * dot(along, outward));
    return {c + outward * r, along};
}

// Tiny spheres near the coordinates' origin, rays from far away that graze them: the
// discriminant's cancellation lets a hit stand off the surface by a share of the distance
// travelled, far more than the rounding of the spheres' own small coordinates.
TEST_P(AcceleratedEdges, GrazingRaysFromFarAway) {
    TestScene scene;
    MaterialFields clear;
    clear.transmission = 0.5;
    scene.addMaterial(clear);
    Random random(21);
    std::vector<std::pair<Vec3, double>> spheres;
    for (int i = 0; i < 40; ++i) {
        const Vec3 c = random.inBox({-0.05, -0.05, -0.05}, {0.05, 0.05, 0.05});
        const double r = random.between(1e-4, 3e-3);
        scene.addSphere(c, r);
        spheres.emplace_back(c, r);
    }
    scene.close(mode());
    Comparer compare(scene);
    ASSERT_TRUE(compare.compare.built());
    for (int i = 0; i < count(200000); ++i) {
        const auto& [c, r] = spheres[random.below(spheres.size())];
        const Vec3 from = random.unit() * std::pow(10.0, random.between(2, 6));
        // Aim beside the centre at the radius, give or take a few parts in 10^9.
        const Vec3 toward = c - from;
        Vec3 side = cross(toward, random.unit());
        side = side / length(side);
        const Vec3 aim = c + side * (r * (1.0 + random.between(-4e-9, 4e-9)));
        compare.ray(from, normalized(aim - from));
        compare.probe(from, c + side * (r * 2.0) + random.unit() * r);
    }
    reportDifferences(compare.compare);
    EXPECT_GT(compare.hits, compare.walks / 10);
}

// A cluster of small spheres as deep in a sphere flake, with a floor and cylinders among
// them, and rays leaving sphere surfaces along directions 1.1 to 10^13 long, as mirror rays
// get there: such sphere tests report crossings far off the spheres, which the walks bound
// by the distances those tests can report rather than by boxes around the ray.
TEST_P(AcceleratedEdges, LongDirectionsFromSphereSurfaces) {
    TestScene scene;
    MaterialFields clear;
    clear.transmission = 0.5;
    scene.addMaterial(clear);
    Random random(24);
    std::vector<std::pair<Vec3, double>> spheres;
    for (int i = 0; i < count(3000); ++i) {
        const Vec3 c = random.inBox({-0.3, -0.3, -0.3}, {0.3, 0.3, 0.3});
        const double r = std::pow(10.0, random.between(-4, -1.5));
        scene.addSphere(c, r);
        spheres.emplace_back(c, r);
    }
    scene.addPolygon({{-2, -0.35, -2}, {2, -0.35, -2}, {2, -0.35, 2}, {-2, -0.35, 2}});
    for (int i = 0; i < 20; ++i) {
        const Vec3 base = random.inBox({-0.3, -0.3, -0.3}, {0.3, 0.3, 0.3});
        scene.addCone(base, 0.01, base + random.unit() * 0.1, 0.01);
    }
    scene.close(mode());
    Comparer compare(scene);
    ASSERT_TRUE(compare.compare.built());
    for (int i = 0; i < count(50000); ++i) {
        auto [from, along] = leavingASphere(spheres, random);
        along = along * std::pow(10.0, random.between(0.04, 13.0));
        compare.ray(from, along);
        // Probes are never so long in a picture; the walks answer them exactly all the same.
        WalkState probe;
        probe.probe = {from, along, std::pow(10.0, random.between(-7, 0)), 1.0};
        compare.probe(probe);
    }
    reportDifferences(compare.compare);
    EXPECT_GT(compare.hits, compare.walks / 2);
}

// A hierarchy large enough for its walks to fetch each leaf's records ahead, with leaves of
// up to eight spheres: small spheres packed as in a deep sphere flake, rays from far away one
// by one and together, rays and probes from sphere surfaces (mirror rays' directions up to
// 10^7 long among them). Long runs only: each chain walk meets a million spheres.
using AcceleratedLargeHierarchy = AcceleratedEdges;

TEST_P(AcceleratedLargeHierarchy, AMillionSpheresLong) {
    TestScene scene(std::size_t{1} << 27);
    MaterialFields clear;
    clear.transmission = 0.5;
    scene.addMaterial(clear);
    scene.addMaterial();
    Random random(25);
    const std::size_t count = WideBvh::kLargeFrom + 4096;
    std::vector<std::pair<Vec3, double>> spheres;
    spheres.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const Vec3 c = random.inBox({-1, -1, -1}, {1, 1, 1});
        const double r = std::pow(10.0, random.between(-3.5, -2));
        scene.addSphere(c, r);
        spheres.emplace_back(c, r);
    }
    scene.close(mode());
    Comparer compare(scene);
    ASSERT_TRUE(compare.compare.built());
    for (int i = 0; i < 150; ++i) {
        const Vec3 eye = random.unit() * random.between(3, 30);
        const Vec3 aim = normalized(random.inBox({-1, -1, -1}, {1, 1, 1}) - eye);
        compare.ray(eye, aim);
        std::vector<WalkState> rays;
        for (std::size_t k = 0; k < WalkRoutes::kMostBundled; ++k)
            rays.push_back(TestScene::rayFrom(eye, normalized(aim + random.unit() * 1e-3)));
        compare.compare.rays(rays);
        const auto [from, along] = leavingASphere(spheres, random);
        compare.ray(from, along * std::pow(10.0, random.between(0.0, 7.0)));
        compare.probe(random.unit() * 20.0, from);
    }
    reportDifferences(compare.compare);
    EXPECT_GT(compare.hits, compare.walks / 4);
}

// Thin cones and cylinders seen from up to a million away, the rays aimed at their rims and
// silhouettes give or take a few parts in 10^9, with directions of length 0.9 to 1.1: the
// crossings the cones report sit at the edges of their culling boxes.
TEST_P(AcceleratedEdges, GrazingRaysAtConesFromFarAway) {
    TestScene scene;
    MaterialFields clear;
    clear.transmission = 0.5;
    scene.addMaterial(clear);
    Random random(23);
    struct Rim {
        Vec3 centre;
        Vec3 axis;
        double radius;
    };
    std::vector<Rim> rims;
    for (int i = 0; i < 40; ++i) {
        const Vec3 base = random.inBox({-0.05, -0.05, -0.05}, {0.05, 0.05, 0.05});
        const Vec3 axis = random.chance(0.3) ? Vec3{0, 0, 1} : random.unit();
        const Vec3 apex = base + axis * random.between(1e-3, 3e-2);
        const double r0 = random.between(1e-4, 3e-3);
        const double r1 = random.chance(0.5) ? r0 : random.between(0, 3e-3);
        scene.addCone(base, r0, apex, r1);
        rims.push_back({base, axis, r0});
        rims.push_back({apex, axis, r1});
    }
    scene.close(mode());
    Comparer compare(scene);
    ASSERT_TRUE(compare.compare.built());
    for (int i = 0; i < count(200000); ++i) {
        const Rim& rim = rims[random.below(rims.size())];
        const Vec3 from = random.unit() * std::pow(10.0, random.between(2, 6));
        const Vec3 across = normalized(cross(rim.axis, random.unit()));
        const Vec3 aim = rim.centre + across * (rim.radius * (1.0 + random.between(-4e-9, 4e-9)));
        compare.ray(from, normalized(aim - from) * random.between(0.9, 1.1));
        compare.probe(from, rim.centre + across * (rim.radius * 2.0) + random.unit() * rim.radius);
    }
    reportDifferences(compare.compare);
    EXPECT_GT(compare.hits, compare.walks / 20);
}

// Rays that start a hair outside a bounding volume and point into it enter (the volume's test
// takes 1e-7 short of its surface as on it), and so do rays that lie outside a box only along
// axes they do not move on; both in rows of volumes long enough to be searched.
using AcceleratedVolumeEdges = AcceleratedEdges;

TEST_P(AcceleratedVolumeEdges, RaysFromJustOutsideVolumes) {
    TestScene scene;
    Random random(22);
    std::vector<Vec3> centres;
    for (int g = 0; g < 12; ++g) {
        scene.addMaterial();
        const Vec3 c{0.25 * g - 1.5, 0.1 * (g % 3), 0.0};
        centres.push_back(c);
        // Six spheres: cost enough for a box as well as a sphere.
        for (int i = 0; i < 6; ++i) scene.addSphere(c + random.unit() * 0.05, 0.02);
    }
    std::byte* const chainEnd = scene.arena().nextFree();
    scene.close(mode());
    Comparer compare(scene);
    ASSERT_TRUE(compare.compare.built());
    for (std::byte* at = chainEnd + sizeof(ChainEnd); at < scene.arena().nextFree();) {
        const auto* head = reinterpret_cast<const RecordHead*>(at);
        for (int i = 0; i < count(3000); ++i) {
            Vec3 on;
            Vec3 outward;
            if (head->ops == &boundingSphereOps) {
                const auto& s = *reinterpret_cast<const BoundingSphereRecord*>(at);
                outward = random.unit();
                on = s.center + outward * std::sqrt(s.radiusSquared);
            } else {
                const auto& b = *reinterpret_cast<const BoundingBoxRecord*>(at);
                const std::size_t axis = random.below(3);
                const bool high = random.chance(0.5);
                on = random.inBox(b.minCorner, b.maxCorner);
                double c[3] = {on.x, on.y, on.z};
                c[axis] = high ? b.maxCorner[axis] : b.minCorner[axis];
                on = {c[0], c[1], c[2]};
                double n[3] = {0, 0, 0};
                n[axis] = high ? 1 : -1;
                outward = {n[0], n[1], n[2]};
                // Along a face, outside only on the axis it does not move on.
                Vec3 along{0, 0, 0};
                double a[3] = {0, 0, 0};
                a[(axis + 1 + random.below(2)) % 3] = random.chance(0.5) ? 1 : -1;
                along = {a[0], a[1], a[2]};
                compare.ray(on + outward * random.between(0, 1e-3), along);
            }
            const Vec3 from = on + outward * random.between(0, 2e-7);
            compare.ray(from, normalized(random.unit() - outward * 1.5));
            compare.probe(from, centres[random.below(centres.size())]);
        }
        at += head->ops->bytes(*head);
    }
    reportDifferences(compare.compare);
    EXPECT_GT(compare.hits, compare.walks / 10);
}

std::string modeAndLength(const ::testing::TestParamInfo<std::tuple<int, bool>>& info) {
    return std::string(kModeNames[std::get<0>(info.param)]) +
           (std::get<1>(info.param) ? "Long" : "");
}

INSTANTIATE_TEST_SUITE_P(Modes, AcceleratedEdges,
                         ::testing::Combine(::testing::Range(0, 4), ::testing::Bool()),
                         modeAndLength);
INSTANTIATE_TEST_SUITE_P(Modes, AcceleratedLargeHierarchy,
                         ::testing::Combine(::testing::Range(0, 4), ::testing::Values(true)),
                         modeAndLength);
// The modes that build volumes.
INSTANTIATE_TEST_SUITE_P(Modes, AcceleratedVolumeEdges,
                         ::testing::Combine(::testing::Range(1, 4), ::testing::Bool()),
                         modeAndLength);

// A box that a ray enters without touching it (it lies outside only along an axis the ray does
// not move on) sends the walk on through every later group untested; a later polygon whose
// first three vertices tilt its plane below its own box is hit there, outside every volume
// the ray meets. Searched in a row of boxes, the first box must still be found to enter.
TEST(AcceleratedWalks, BoxEnteredAlongStillAxesReachesHitsOutsideLaterBoxes) {
    TestScene scene;
    const Vec3 cluster[5] = {{0, 0, 0}, {0.2, 0, 0}, {-0.2, 0, 0}, {0, 0.2, 0.1}, {0, -0.2, 0}};
    scene.addMaterial();
    for (const Vec3& c : cluster) scene.addSphere(c, 0.1);
    for (int g = 1; g < 9; ++g) {  // far away from the ray
        scene.addMaterial();
        for (const Vec3& c : cluster) scene.addSphere(c + Vec3{0, 10.0 * g, 0}, 0.1);
    }
    scene.addMaterial();
    // Plane z = 1.6 − 0.99 (x − 2.5) through the first three; the fourth vertex widens the fan.
    const PolygonRecord& tilted =
        scene.addPolygon({{2.5, 0, 1.6}, {2.5, 1, 1.6}, {3, 0, 1.6 - 0.495}, {6, 1, 1.2}});
    for (int i = 0; i < 3; ++i) scene.addPolygon({{2, 2, 1.2}, {2.1, 2, 1.3}, {2, 2.1, 1.25}});
    scene.close(BoundingMode::boxes);
    AcceleratedComparison compare(scene.arena(), scene.chainHead());
    ASSERT_TRUE(compare.built());
    const WalkState chain = compare.ray({5, 0.69, 0.1}, {0, 0, -1});
    ASSERT_EQ(chain.ray.hitObject, &tilted.flat.head) << "the scene is not what it means to be";
    reportDifferences(compare);
}

}  // namespace
}  // namespace morvante::testing
