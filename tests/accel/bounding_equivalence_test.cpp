// Bounded and unbounded chains agree: the same nearest hits and shadow transmissions, bit for bit.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "accel/bounding_box.h"
#include "accel/bounding_builder.h"
#include "accel/bounding_sphere.h"
#include "scene/walks.h"
#include "support/random.h"
#include "support/test_scene.h"
#include "support/walk_comparison.h"

namespace morvante::testing {
namespace {

constexpr BoundingMode kModes[] = {BoundingMode::none, BoundingMode::spheres, BoundingMode::boxes,
                                   BoundingMode::both};
constexpr const char* kModeNames[] = {"none", "spheres", "boxes", "both"};
constexpr std::uint64_t kSeeds[] = {1, 2, 3};
constexpr int kRaysPerKind = 5000;

// The scene: groups of every kind and cost, transparent and opaque, an empty group, a sphere
// of negative radius and a glass cube of six squares with outward normals.
void buildScene(TestScene& scene) {
    MaterialFields opaque;
    MaterialFields halfClear;
    halfClear.transmission = 0.5;
    MaterialFields glass;
    glass.transmission = 0.9;
    glass.refractionIndex = 1.5;

    scene.addMaterial(opaque);  // eight spheres at the corners of a cube
    for (const double x : {-7.0, -5.0})
        for (const double y : {-1.0, 1.0})
            for (const double z : {-1.0, 1.0}) scene.addSphere({x, y, z}, 1.0);
    scene.addMaterial(halfClear);  // five spheres in a row
    for (int i = 0; i < 5; ++i) scene.addSphere({3.0 * i, 2.5, 4}, 1.0);
    scene.addMaterial(opaque);  // four squares in a plane
    for (const double x : {0.0, 2.0})
        for (const double z : {0.0, 2.0})
            scene.addPolygon({{x, -2, z}, {x, -2, z + 1}, {x + 1, -2, z + 1}, {x + 1, -2, z}});
    scene.addMaterial(halfClear);  // four tilted patches
    for (int i = 0; i < 4; ++i) {
        const double x = -8.0 + 1.5 * i;
        scene.addPatch({{{x, -5, 3}, {0.1, 0.2, -1}},
                        {{x + 1.25, -4.5, 3.75}, {-0.3, 0.1, -1}},
                        {{x + 0.5, -3, 3.5}, {0.2, -0.4, -1}}});
    }
    scene.addMaterial(opaque);  // two spheres: unbounded
    scene.addSphere({8, -4, -1}, 0.75);
    scene.addSphere({9.5, -4, -1}, 0.5);
    scene.addMaterial(halfClear);  // empty
    scene.addMaterial(opaque);     // three polygons
    scene.addPolygon({{-3, 4, -2}, {-1, 5, -1.5}, {-2, 6, -3}});
    scene.addPolygon({{-1.5, 4.5, 0}, {0.5, 4, 1}, {0, 6.5, 0.25}});
    scene.addPolygon({{-4, 5, 1}, {-3, 7, 0.5}, {-2.5, 5, 2}});
    scene.addMaterial(halfClear);  // spheres of negative radius making the extent and R
    scene.addSphere({12, 5, 2}, -1.5);
    scene.addSphere({11.5, 5, 2}, 0.25);
    scene.addSphere({12.5, 5, 2}, 0.25);
    scene.addSphere({12, 5.5, 2.5}, 0.3);
    scene.addSphere({13.25, 5, 2}, -0.5);
    scene.addMaterial(glass);  // the glass cube, centred at (4, 4, -3), side 2
    const double x0 = 3, x1 = 5, y0 = 3, y1 = 5, z0 = -4, z1 = -2;
    scene.addPolygon({{x0, y0, z0}, {x0, y1, z0}, {x1, y1, z0}, {x1, y0, z0}});  // -z
    scene.addPolygon({{x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}});  // +z
    scene.addPolygon({{x0, y0, z0}, {x0, y0, z1}, {x0, y1, z1}, {x0, y1, z0}});  // -x
    scene.addPolygon({{x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1}, {x1, y0, z1}});  // +x
    scene.addPolygon({{x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1}});  // -y
    scene.addPolygon({{x0, y1, z0}, {x0, y1, z1}, {x1, y1, z1}, {x1, y1, z0}});  // +y
    scene.addMaterial(opaque);  // a polygon and a sphere: unbounded
    scene.addPolygon({{-10, -6, -6}, {16, -6, -6}, {16, -6, 9}, {-10, -6, 9}});
    scene.addSphere({4, 4, -3}, 0.5);  // inside the glass cube
    scene.addLight({0, 20, -20});
}

// Where a point of the scene lies, for rays that start on it.
struct SurfacePoint {
    Vec3 point;
    std::ptrdiff_t object;    // offset of the record whose surface holds it
    std::ptrdiff_t material;  // offset of the material record in force for it
};

// A volume of one of the bounded scenes.
struct VolumeShape {
    bool isSphere;
    Vec3 center;
    double radius;
    Vec3 minCorner;
    Vec3 maxCorner;
};

class BoundingEquivalence : public ::testing::Test {
   protected:
    void SetUp() override {
        for (int m = 0; m < 4; ++m) {
            scenes_[m] = std::make_unique<TestScene>();
            buildScene(*scenes_[m]);
            std::byte* const endPlace = scenes_[m]->arena().nextFree();
            counts_[m] = scenes_[m]->close(kModes[m]);
            collectVolumes(endPlace + sizeof(ChainEnd), scenes_[m]->arena().nextFree());
        }
        collectSurfacePoints();
    }

    std::byte* bottom(int m) const { return scenes_[m]->arena().bottom(); }

    std::ptrdiff_t offsetOf(int m, const void* record) const {
        return record == nullptr ? -1 : static_cast<const std::byte*>(record) - bottom(m);
    }
    template <class Record>
    const Record* recordAt(int m, std::ptrdiff_t offset) const {
        return offset < 0 ? nullptr : reinterpret_cast<const Record*>(bottom(m) + offset);
    }

    HitSummary trace(int m, const Vec3& origin, const Vec3& direction) const {
        WalkState walk = TestScene::rayFrom(origin, direction);
        intersectWalk(scenes_[m]->chainHead(), walk);
        return summarize(walk.ray, bottom(m));
    }

    double shadow(int m, const Vec3& light, const Vec3& point, std::ptrdiff_t lit,
                  std::ptrdiff_t litMaterial) const {
        WalkState walk = TestScene::probeFrom(light, point, recordAt<RecordHead>(m, lit),
                                              recordAt<MaterialRecord>(m, litMaterial));
        return shadowWalk(scenes_[m]->chainHead(), walk);
    }

    // Compares modes 1 to 3 with mode none (the expected walk).
    void expectSameHit(const Vec3& origin, const Vec3& direction, const std::string& where) {
        const HitSummary unbounded = trace(0, origin, direction);
        if (unbounded.object >= 0)
            ++hits_;
        ++walks_;
        for (int m = 1; m < 4; ++m)
            compare_.hits(unbounded, trace(m, origin, direction),
                          where + ", mode " + kModeNames[m] + ": ray from " + describe(origin) +
                              " along " + describe(direction));
    }

    void expectSameShadow(const Vec3& light, const Vec3& point, std::ptrdiff_t lit,
                          std::ptrdiff_t litMaterial, const std::string& where) {
        const double unbounded = shadow(0, light, point, lit, litMaterial);
        if (unbounded < 1.0)
            ++hits_;
        ++walks_;
        for (int m = 1; m < 4; ++m)
            compare_.shadows(unbounded, shadow(m, light, point, lit, litMaterial),
                             where + ", mode " + kModeNames[m] + ": probe from " + describe(light) +
                                 " to " + describe(point) + " lit " + std::to_string(lit));
    }

    // A ray of mode none's walk and the point it hits, for secondary rays and shadow probes.
    struct Hit {
        bool found;
        Vec3 point;
        std::ptrdiff_t object;
        std::ptrdiff_t material;
    };
    Hit firstHit(const Vec3& origin, const Vec3& direction) const {
        WalkState walk = TestScene::rayFrom(origin, direction);
        intersectWalk(scenes_[0]->chainHead(), walk);
        if (walk.ray.hitObject == nullptr)
            return {false, {}, -1, -1};
        return {true, origin + direction * walk.ray.nearestT, offsetOf(0, walk.ray.hitObject),
                offsetOf(0, walk.ray.hitMaterial)};
    }

    // A point on the surface of a volume of the bounded scenes: sphere, box face, edge or corner.
    Vec3 onVolume(Random& random) const {
        const VolumeShape& v = volumes_[random.below(volumes_.size())];
        if (v.isSphere)
            return v.center + random.unit() * v.radius;
        Vec3 p = random.inBox(v.minCorner, v.maxCorner);
        double c[3] = {p.x, p.y, p.z};
        const double low[3] = {v.minCorner.x, v.minCorner.y, v.minCorner.z};
        const double high[3] = {v.maxCorner.x, v.maxCorner.y, v.maxCorner.z};
        // One, two or three coordinates on the faces: a face, an edge or a corner.
        const std::size_t pinned = 1 + random.below(3);
        for (std::size_t i = 0; i < pinned; ++i) {
            const std::size_t axis = random.below(3);
            c[axis] = random.uniform() < 0.5 ? low[axis] : high[axis];
        }
        return {c[0], c[1], c[2]};
    }

    Vec3 inScene(Random& random) const { return random.inBox({-14, -9, -9}, {19, 11, 12}); }

    std::array<std::unique_ptr<TestScene>, 4> scenes_;
    std::array<BoundingCounts, 4> counts_;
    std::vector<VolumeShape> volumes_;
    std::vector<SurfacePoint> extentPoints_;  // sphere poles and vertices
    std::vector<SurfacePoint> litPoints_;     // those that belong to one record only
    std::vector<std::ptrdiff_t> spheres_;     // offsets of the sphere records
    WalkComparison compare_{12};
    int walks_ = 0;
    int hits_ = 0;  // walks of mode none that hit something, or probes that lost light

    // Every difference, and that the walks were not all misses.
    void expectNoDifferences() {
        for (const std::string& difference : compare_.described()) ADD_FAILURE() << difference;
        EXPECT_EQ(compare_.differences(), 0u) << "of " << walks_ << " walks, each in three modes";
        EXPECT_GT(hits_, walks_ / 4) << "too few walks meet anything to compare";
    }

   private:
    void collectVolumes(std::byte* at, std::byte* end) {
        while (at < end) {
            const auto* head = reinterpret_cast<const RecordHead*>(at);
            if (head->ops == &boundingSphereOps) {
                const auto& s = *reinterpret_cast<const BoundingSphereRecord*>(at);
                volumes_.push_back({true, s.center, std::sqrt(s.radiusSquared), {}, {}});
                at += sizeof(BoundingSphereRecord);
            } else {
                ASSERT_EQ(head->ops, &boundingBoxOps);
                const auto& b = *reinterpret_cast<const BoundingBoxRecord*>(at);
                volumes_.push_back({false, {}, 0.0, b.minCorner, b.maxCorner});
                at += sizeof(BoundingBoxRecord);
            }
        }
    }

    // The points that make the extents: each sphere's six poles, each vertex.
    void collectSurfacePoints() {
        std::byte* at = bottom(0);
        std::ptrdiff_t material = -1;
        for (;;) {
            const auto* head = reinterpret_cast<const RecordHead*>(at);
            const std::ptrdiff_t offset = at - bottom(0);
            if (head->ops == &materialOps) {
                material = offset;
                at += sizeof(MaterialRecord);
            } else if (head->ops == &sphereOps) {
                const auto& s = *reinterpret_cast<const SphereRecord*>(at);
                const double r = std::fabs(s.radius);
                for (const Vec3& pole : {Vec3{r, 0, 0}, Vec3{0, r, 0}, Vec3{0, 0, r}}) {
                    extentPoints_.push_back({s.center + pole, offset, material});
                    extentPoints_.push_back({s.center - pole, offset, material});
                }
                spheres_.push_back(offset);
                at += sizeof(SphereRecord);
            } else if (head->ops == &polygonOps) {
                const auto& p = *reinterpret_cast<const PolygonRecord*>(at);
                for (const Vec3& v : p.vertices()) extentPoints_.push_back({v, offset, material});
                at += PolygonRecord::bytesFor(p.flat.vertexCount);
            } else if (head->ops == &patchOps) {
                const auto& p = *reinterpret_cast<const PatchRecord*>(at);
                for (const PatchVertex& v : p.vertices())
                    extentPoints_.push_back({v.position, offset, material});
                at += PatchRecord::bytesFor(p.flat.vertexCount);
            } else {
                break;  // the ChainEnd
            }
        }
        // A point where faces of one group meet (the cube's corners) lies on the volume's
        // surface and on faces other than the lit one. Whether such a face shades it hangs on
        // the last bit of its crossing distance against lightDistance, and the volume's entry
        // distance is rounded otherwise; so probes ending there are left out.
        for (const SurfacePoint& p : extentPoints_) {
            bool shared = false;
            for (const SurfacePoint& q : extentPoints_)
                shared = shared || (q.object != p.object && q.point == p.point);
            if (!shared)
                litPoints_.push_back(p);
        }
    }
};

TEST_F(BoundingEquivalence, EveryBoundedModeBuildsVolumes) {
    // Otherwise the comparisons below would compare mode none with itself.
    // Bounded: the eight spheres, the row of five, the squares, the patches, the three
    // polygons, the spheres with negative radii and the cube; boxes only above cost 501 (not
    // the three polygons). In mode both the row, the squares and the patches take boxes.
    EXPECT_EQ(counts_[1].spheres, 7u);
    EXPECT_EQ(counts_[2].boxes, 6u);
    EXPECT_EQ(counts_[3].spheres, 4u);
    EXPECT_EQ(counts_[3].boxes, 3u);
}

TEST_F(BoundingEquivalence, NearestHitsOfRandomRays) {
    for (const std::uint64_t seed : kSeeds) {
        Random random(seed);
        for (int i = 0; i < kRaysPerKind; ++i) {
            const std::string where = "seed " + std::to_string(seed) + " ray " + std::to_string(i);
            const Vec3 origin = inScene(random);
            expectSameHit(origin, random.unit(), where + " from inside the scene");
            // Aimed at a sphere's centre, so most of these hit something.
            const std::ptrdiff_t target = spheres_[random.below(spheres_.size())];
            const Vec3 toward = recordAt<SphereRecord>(0, target)->center - origin;
            expectSameHit(origin, normalized(toward), where + " toward a sphere");
        }
    }
    expectNoDifferences();
}

TEST_F(BoundingEquivalence, NearestHitsOfRaysFromSurfaces) {
    for (const std::uint64_t seed : kSeeds) {
        Random random(seed);
        for (int i = 0; i < kRaysPerKind; ++i) {
            const std::string where = "seed " + std::to_string(seed) + " ray " + std::to_string(i);
            // From the points that make a volume's extent, in any direction.
            const SurfacePoint& extent = extentPoints_[random.below(extentPoints_.size())];
            expectSameHit(extent.point, random.unit(), where + " from an extent point");
            // From a volume's surface: any direction, and toward the scene's middle.
            const Vec3 onSurface = onVolume(random);
            expectSameHit(onSurface, random.unit(), where + " from a volume surface");
            expectSameHit(onSurface, normalized(Vec3{2, 1, 1} - onSurface),
                          where + " from a volume surface inward");
            // Secondary rays from the hit point of a ray: in any direction, as reflected and
            // refracted rays start, and straight on into the object.
            const Vec3 direction = random.unit();
            const Hit hit = firstHit(inScene(random), direction);
            if (hit.found) {
                expectSameHit(hit.point, random.unit(), where + " from a hit point");
                expectSameHit(hit.point, direction, where + " on through a hit point");
            }
        }
    }
    expectNoDifferences();
}

TEST_F(BoundingEquivalence, ShadowTransmissions) {
    for (const std::uint64_t seed : kSeeds) {
        Random random(seed);
        for (int i = 0; i < kRaysPerKind; ++i) {
            const std::string where =
                "seed " + std::to_string(seed) + " probe " + std::to_string(i);
            // From a light anywhere, or on a volume's surface, to a lit point on an object.
            const Hit hit = firstHit(inScene(random), random.unit());
            if (hit.found) {
                expectSameShadow(inScene(random), hit.point, hit.object, hit.material,
                                 where + " to a hit point");
                expectSameShadow(onVolume(random), hit.point, hit.object, hit.material,
                                 where + " from a volume surface to a hit point");
            }
            const SurfacePoint& extent = litPoints_[random.below(litPoints_.size())];
            expectSameShadow(inScene(random), extent.point, extent.object, extent.material,
                             where + " to an extent point");
            // Segments between free points, with no object lit.
            expectSameShadow(inScene(random), inScene(random), -1, -1, where + " between points");
        }
    }
    expectNoDifferences();
}

}  // namespace
}  // namespace morvante::testing
