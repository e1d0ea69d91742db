// The bounding-volume builder: group costs, volume choice, extents, linking, arena room.
#include "accel/bounding_builder.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "accel/bounding_box.h"
#include "accel/bounding_sphere.h"
#include "scene/walks.h"
#include "support/test_scene.h"

namespace morvante::testing {
namespace {

constexpr BoundingMode kModes[] = {BoundingMode::none, BoundingMode::spheres, BoundingMode::boxes,
                                   BoundingMode::both};
constexpr const char* kModeNames[] = {"none", "spheres", "boxes", "both"};

std::uint64_t bits(double value) {
    return std::bit_cast<std::uint64_t>(value);
}

const RecordHead* headOf(const void* record) {
    return static_cast<const RecordHead*>(record);
}

// What close() left behind: the ChainEnd and the bounding records after it, in placing order.
struct Closed {
    const RecordHead* chainEnd = nullptr;
    std::vector<const RecordHead*> volumes;
    BoundingCounts counts;
};

Closed closeScene(TestScene& scene, BoundingMode mode) {
    std::byte* const endPlace = scene.arena().nextFree();
    Closed closed;
    closed.counts = scene.close(mode);
    closed.chainEnd = headOf(endPlace);
    EXPECT_EQ(closed.chainEnd->ops, &chainEndOps) << "the ChainEnd goes at nextFree";
    std::byte* at = endPlace + sizeof(ChainEnd);
    while (at < scene.arena().nextFree()) {
        const RecordHead* record = headOf(at);
        closed.volumes.push_back(record);
        if (record->ops == &boundingSphereOps) {
            at += sizeof(BoundingSphereRecord);
        } else if (record->ops == &boundingBoxOps) {
            at += sizeof(BoundingBoxRecord);
        } else {
            ADD_FAILURE() << "a record after the ChainEnd that is no bounding record";
            break;
        }
    }
    EXPECT_EQ(at, scene.arena().nextFree()) << "bounding records lie back to back";
    return closed;
}

const BoundingSphereRecord& asSphere(const RecordHead* record) {
    return *reinterpret_cast<const BoundingSphereRecord*>(record);
}
const BoundingBoxRecord& asBox(const RecordHead* record) {
    return *reinterpret_cast<const BoundingBoxRecord*>(record);
}

void expectVec(const Vec3& actual, const Vec3& expected, const char* what) {
    EXPECT_EQ(bits(actual.x), bits(expected.x)) << what << ".x " << actual.x;
    EXPECT_EQ(bits(actual.y), bits(expected.y)) << what << ".y " << actual.y;
    EXPECT_EQ(bits(actual.z), bits(expected.z)) << what << ".z " << actual.z;
}

// The single bounding sphere of a one-group scene, after checking it is the only record made.
const BoundingSphereRecord* onlySphere(const Closed& closed) {
    EXPECT_EQ(closed.volumes.size(), 1u);
    EXPECT_EQ(closed.counts.spheres, 1u);
    EXPECT_EQ(closed.counts.boxes, 0u);
    if (closed.volumes.size() != 1 || closed.volumes[0]->ops != &boundingSphereOps) {
        ADD_FAILURE() << "expected one bounding sphere";
        return nullptr;
    }
    return &asSphere(closed.volumes[0]);
}
const BoundingBoxRecord* onlyBox(const Closed& closed) {
    EXPECT_EQ(closed.volumes.size(), 1u);
    EXPECT_EQ(closed.counts.spheres, 0u);
    EXPECT_EQ(closed.counts.boxes, 1u);
    if (closed.volumes.size() != 1 || closed.volumes[0]->ops != &boundingBoxOps) {
        ADD_FAILURE() << "expected one bounding box";
        return nullptr;
    }
    return &asBox(closed.volumes[0]);
}

// ---------------------------------------------------------------------------------------------
// Which groups get a volume, and of which kind.

enum class Kind { none, sphere, box };

struct CostCase {
    const char* name;
    int spheres;
    int polygons;
    int patches;
    Kind expected[4];  // per mode: none, spheres, boxes, both
};

// The objects stand in a row along x, three apart, so a group above the box threshold is long
// and thin and mode both takes the box for it.
const CostCase kCostCases[] = {
    {"TwoSpheres", 2, 0, 0, {Kind::none, Kind::none, Kind::none, Kind::none}},         // 218
    {"PolygonAndSphere", 1, 1, 0, {Kind::none, Kind::none, Kind::none, Kind::none}},   // 263
    {"PatchAndSphere", 1, 0, 1, {Kind::none, Kind::none, Kind::none, Kind::none}},     // 263
    {"TwoPolygons", 0, 2, 0, {Kind::none, Kind::sphere, Kind::none, Kind::sphere}},    // 308
    {"ThreeSpheres", 3, 0, 0, {Kind::none, Kind::sphere, Kind::none, Kind::sphere}},   // 327
    {"ThreePolygons", 0, 3, 0, {Kind::none, Kind::sphere, Kind::none, Kind::sphere}},  // 462
    {"FourSpheres", 4, 0, 0, {Kind::none, Kind::sphere, Kind::none, Kind::sphere}},    // 436
    {"PolygonAndThreeSpheres", 3, 1, 0, {Kind::none, Kind::sphere, Kind::none, Kind::sphere}},
    {"TwoPolygonsTwoSpheres", 2, 2, 0, {Kind::none, Kind::sphere, Kind::box, Kind::box}},  // 526
    {"FiveSpheres", 5, 0, 0, {Kind::none, Kind::sphere, Kind::box, Kind::box}},            // 545
    {"FourPatches", 0, 0, 4, {Kind::none, Kind::sphere, Kind::box, Kind::box}},            // 616
};

void addRow(TestScene& scene, const CostCase& c) {
    double x = 0.0;
    for (int i = 0; i < c.spheres; ++i, x += 3.0) scene.addSphere({x, 0, 0}, 1.0);
    for (int i = 0; i < c.polygons; ++i, x += 3.0)
        scene.addPolygon({{x - 1, -1, 0}, {x + 1, -1, 0}, {x, 1, 0}});
    for (int i = 0; i < c.patches; ++i, x += 3.0)
        scene.addPatch(
            {{{x - 1, -1, 0}, {0, 0, 1}}, {{x + 1, -1, 0}, {0, 0, 1}}, {{x, 1, 0}, {0, 0, 1}}});
}

void PrintTo(const CostCase& c, std::ostream* out) {
    *out << c.name;
}

class BoundingBuilderCost : public ::testing::TestWithParam<CostCase> {};

TEST_P(BoundingBuilderCost, VolumeKindPerMode) {
    const CostCase& c = GetParam();
    for (int m = 0; m < 4; ++m) {
        SCOPED_TRACE(kModeNames[m]);
        TestScene scene;
        const MaterialRecord& material = scene.addMaterial();
        addRow(scene, c);
        const Closed closed = closeScene(scene, kModes[m]);
        switch (c.expected[m]) {
            case Kind::none:
                EXPECT_TRUE(closed.volumes.empty());
                EXPECT_EQ(closed.counts.spheres, 0u);
                EXPECT_EQ(closed.counts.boxes, 0u);
                EXPECT_EQ(scene.chainHead(), &material.head);
                break;
            case Kind::sphere:
                if (onlySphere(closed) != nullptr) {
                    EXPECT_EQ(scene.chainHead(), closed.volumes[0]);
                }
                break;
            case Kind::box:
                if (onlyBox(closed) != nullptr) {
                    EXPECT_EQ(scene.chainHead(), closed.volumes[0]);
                }
                break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Groups, BoundingBuilderCost, ::testing::ValuesIn(kCostCases),
                         [](const auto& param) { return std::string(param.param.name); });

// ---------------------------------------------------------------------------------------------
// Extents and the sphere-or-box choice on the worked examples.

void addEightSpheres(TestScene& scene) {
    scene.addMaterial();
    for (const double x : {-1.0, 1.0})
        for (const double y : {-1.0, 1.0})
            for (const double z : {-1.0, 1.0}) scene.addSphere({x, y, z}, 1.0);
}

TEST(BoundingBuilder, EightSpheresAtCubeCorners) {
    // C is the origin; each centre lies sqrt((1 + 1) + 1) from it, and R adds the radius.
    const double reach = std::sqrt((1.0 * 1.0 + 1.0 * 1.0) + 1.0 * 1.0) + 1.0;
    for (const BoundingMode mode : {BoundingMode::both, BoundingMode::spheres}) {
        TestScene scene;
        addEightSpheres(scene);
        if (const BoundingSphereRecord* sphere = onlySphere(closeScene(scene, mode))) {
            expectVec(sphere->center, {0, 0, 0}, "center");
            EXPECT_EQ(bits(sphere->radiusSquared), bits(reach * reach)) << sphere->radiusSquared;
        }
    }
    TestScene scene;
    addEightSpheres(scene);
    if (const BoundingBoxRecord* box = onlyBox(closeScene(scene, BoundingMode::boxes))) {
        expectVec(box->minCorner, {-2, -2, -2}, "minCorner");
        expectVec(box->maxCorner, {2, 2, 2}, "maxCorner");
    }
}

void addFiveSpheres(TestScene& scene) {
    scene.addMaterial();
    for (int i = 0; i < 5; ++i) scene.addSphere({3.0 * i, 0, 0}, 1.0);
}

TEST(BoundingBuilder, FiveSpheresInARow) {
    {
        TestScene scene;
        addFiveSpheres(scene);
        if (const BoundingBoxRecord* box = onlyBox(closeScene(scene, BoundingMode::both))) {
            expectVec(box->minCorner, {-1, -1, -1}, "minCorner");
            expectVec(box->maxCorner, {13, 1, 1}, "maxCorner");
        }
    }
    TestScene scene;
    addFiveSpheres(scene);
    if (const BoundingSphereRecord* sphere = onlySphere(closeScene(scene, BoundingMode::spheres))) {
        expectVec(sphere->center, {6, 0, 0}, "center");
        EXPECT_EQ(sphere->radiusSquared, 49.0);
    }
}

void addFourSquares(TestScene& scene) {
    scene.addMaterial();
    for (const double x : {0.0, 2.0})
        for (const double y : {0.0, 2.0})
            scene.addPolygon({{x, y, 0}, {x + 1, y, 0}, {x + 1, y + 1, 0}, {x, y + 1, 0}});
}

TEST(BoundingBuilder, FourUnitSquares) {
    {
        TestScene scene;
        addFourSquares(scene);
        if (const BoundingBoxRecord* box = onlyBox(closeScene(scene, BoundingMode::both))) {
            expectVec(box->minCorner, {0, 0, 0}, "minCorner");
            expectVec(box->maxCorner, {3, 3, 0}, "maxCorner");
        }
    }
    // In mode spheres R is the distance from (1.5, 1.5, 0) to the far corners.
    TestScene scene;
    addFourSquares(scene);
    if (const BoundingSphereRecord* sphere = onlySphere(closeScene(scene, BoundingMode::spheres))) {
        expectVec(sphere->center, {1.5, 1.5, 0}, "center");
        const double reach = std::sqrt((1.5 * 1.5 + 1.5 * 1.5) + 0.0 * 0.0);
        EXPECT_EQ(bits(sphere->radiusSquared), bits(reach * reach));
    }
}

TEST(BoundingBuilder, ModeBothWeighsTheSurfaceAreas) {
    // Six faces of a cube of side 2 (cost 924): the box's area 24 is below the sphere's
    // 4π × 3 ≈ 37.7, but 212 × 24 ≥ 100 × 37.7 keeps the sphere.
    TestScene scene;
    scene.addMaterial();
    scene.addPolygon({{-1, -1, -1}, {-1, 1, -1}, {1, 1, -1}, {1, -1, -1}});
    scene.addPolygon({{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}});
    scene.addPolygon({{-1, -1, -1}, {-1, -1, 1}, {-1, 1, 1}, {-1, 1, -1}});
    scene.addPolygon({{1, -1, -1}, {1, 1, -1}, {1, 1, 1}, {1, -1, 1}});
    scene.addPolygon({{-1, -1, -1}, {1, -1, -1}, {1, -1, 1}, {-1, -1, 1}});
    scene.addPolygon({{-1, 1, -1}, {-1, 1, 1}, {1, 1, 1}, {1, 1, -1}});
    if (const BoundingSphereRecord* sphere = onlySphere(closeScene(scene, BoundingMode::both))) {
        expectVec(sphere->center, {0, 0, 0}, "center");
        const double reach = std::sqrt((1.0 * 1.0 + 1.0 * 1.0) + 1.0 * 1.0);
        EXPECT_EQ(bits(sphere->radiusSquared), bits(reach * reach));
    }
}

TEST(BoundingBuilder, PatchExtentIsItsVertexPositions) {
    // The vertex normals point far out of the patches' extent and must not widen it.
    TestScene scene;
    scene.addMaterial();
    for (int i = 0; i < 4; ++i) {
        const double x = 4.0 * i;
        scene.addPatch({{{x, 0, 0}, {0, 0, 50}},
                        {{x + 2, 0, 0}, {0, -50, 0}},
                        {{x + 2, 1, 0.5}, {-50, 0, 0}}});
    }
    if (const BoundingBoxRecord* box = onlyBox(closeScene(scene, BoundingMode::both))) {
        expectVec(box->minCorner, {0, 0, 0}, "minCorner");
        expectVec(box->maxCorner, {14, 1, 0.5}, "maxCorner");
    }
}

TEST(BoundingBuilder, NegativeRadiusCountsByItsMagnitude) {
    // The last sphere reaches furthest in x, and alone beyond |y| = 1 and |z| = 1, only by
    // its magnitude, 1.5.
    {
        TestScene scene;
        scene.addMaterial();
        for (int i = 0; i < 4; ++i) scene.addSphere({3.0 * i, 0, 0}, 1.0);
        scene.addSphere({12, 0, 0}, -1.5);
        if (const BoundingBoxRecord* box = onlyBox(closeScene(scene, BoundingMode::boxes))) {
            expectVec(box->minCorner, {-1, -1.5, -1.5}, "minCorner");
            expectVec(box->maxCorner, {13.5, 1.5, 1.5}, "maxCorner");
        }
    }
    // Two spheres of radius -2 off the axis reach further from C = (5.25, 0, 0) than the
    // sphere at the origin, whose reach is 5.75.
    TestScene scene;
    scene.addMaterial();
    scene.addSphere({0, 0, 0}, 0.5);
    scene.addSphere({3, 0, 0}, 0.5);
    scene.addSphere({9, 1, 0}, -2.0);
    scene.addSphere({9, -1, 0}, -2.0);
    if (const BoundingSphereRecord* sphere = onlySphere(closeScene(scene, BoundingMode::spheres))) {
        expectVec(sphere->center, {5.25, 0, 0}, "center");
        const Vec3 offset = Vec3{9, 1, 0} - Vec3{5.25, 0, 0};
        const double reach =
            std::sqrt((offset.x * offset.x + offset.y * offset.y) + offset.z * offset.z) + 2.0;
        EXPECT_EQ(bits(sphere->radiusSquared), bits(reach * reach)) << sphere->radiusSquared;
    }
}

// ---------------------------------------------------------------------------------------------
// Mode none, and chains without groups.

TEST(BoundingBuilder, ModeNoneWritesOnlyTheChainEnd) {
    TestScene scene;
    addFiveSpheres(scene);  // bounded in every other mode
    const Closed closed = closeScene(scene, BoundingMode::none);
    EXPECT_TRUE(closed.volumes.empty());
    EXPECT_EQ(closed.counts.spheres, 0u);
    EXPECT_EQ(closed.counts.boxes, 0u);
    EXPECT_EQ(scene.chainHead(), headOf(scene.arena().bottom()));
}

TEST(BoundingBuilder, ChainOfOnlyTheChainEndGetsNothing) {
    for (int m = 0; m < 4; ++m) {
        SCOPED_TRACE(kModeNames[m]);
        TestScene scene;
        const Closed closed = closeScene(scene, kModes[m]);
        EXPECT_TRUE(closed.volumes.empty());
        EXPECT_EQ(closed.counts.spheres, 0u);
        EXPECT_EQ(closed.counts.boxes, 0u);
        EXPECT_EQ(scene.chainHead(), closed.chainEnd);
        WalkState walk = TestScene::rayFrom({0, 0, -5}, {0, 0, 1});
        intersectWalk(scene.chainHead(), walk);
        EXPECT_EQ(walk.ray.hitObject, nullptr);
    }
}

TEST(BoundingBuilder, MaterialsWithoutObjectsGetNothing) {
    for (int m = 0; m < 4; ++m) {
        SCOPED_TRACE(kModeNames[m]);
        TestScene scene;
        const MaterialRecord& first = scene.addMaterial();
        scene.addMaterial();
        scene.addMaterial();
        const Closed closed = closeScene(scene, kModes[m]);
        EXPECT_TRUE(closed.volumes.empty());
        EXPECT_EQ(scene.chainHead(), &first.head);
    }
}

// ---------------------------------------------------------------------------------------------
// Linking: where each bounding record is hooked in, and where its links lead.

// A ray from far along -z straight at `point`, and the object it must hit first.
struct Aim {
    Vec3 point;
    const RecordHead* object;
    const MaterialRecord* material;
};

void expectWalkHits(const TestScene& scene, const std::vector<Aim>& aims) {
    for (const Aim& aim : aims) {
        WalkState walk = TestScene::rayFrom({aim.point.x, aim.point.y, -50}, {0, 0, 1});
        intersectWalk(scene.chainHead(), walk);
        EXPECT_EQ(walk.ray.hitObject, aim.object) << "aimed at x " << aim.point.x;
        EXPECT_EQ(walk.ray.hitMaterial, aim.material) << "aimed at x " << aim.point.x;
    }
    // Between the rows of objects nothing is hit.
    WalkState walk = TestScene::rayFrom({0, 30, -50}, {0, 0, 1});
    intersectWalk(scene.chainHead(), walk);
    EXPECT_EQ(walk.ray.hitObject, nullptr);
}

// Three spheres (cost 327, a bounding sphere in mode spheres) centred from x0 on.
std::vector<const SphereRecord*> addThreeSpheres(TestScene& scene, double x0) {
    std::vector<const SphereRecord*> spheres;
    for (int i = 0; i < 3; ++i) spheres.push_back(&scene.addSphere({x0 + 3.0 * i, 0, 0}, 1.0));
    return spheres;
}

TEST(BoundingBuilder, LinksEachVolumeWhereTheChainReachesItsGroup) {
    TestScene scene;
    const MaterialRecord& m0 = scene.addMaterial();
    const auto g0 = addThreeSpheres(scene, 0);
    const MaterialRecord& m1 = scene.addMaterial();  // two objects: unbounded
    const SphereRecord& g1a = scene.addSphere({20, 0, 0}, 1.0);
    const PolygonRecord& g1b = scene.addPolygon({{22, -1, 0}, {24, -1, 0}, {23, 1, 0}});
    const MaterialRecord& m2 = scene.addMaterial();
    const auto g2 = addThreeSpheres(scene, 40);
    const MaterialRecord& m3 = scene.addMaterial();
    const auto g3 = addThreeSpheres(scene, 60);
    const Closed closed = closeScene(scene, BoundingMode::spheres);

    ASSERT_EQ(closed.volumes.size(), 3u);
    EXPECT_EQ(closed.counts.spheres, 3u);
    EXPECT_EQ(closed.counts.boxes, 0u);
    const BoundingSphereRecord& b0 = asSphere(closed.volumes[0]);
    const BoundingSphereRecord& b2 = asSphere(closed.volumes[1]);
    const BoundingSphereRecord& b3 = asSphere(closed.volumes[2]);
    // The first group is reached through chainHead.
    EXPECT_EQ(scene.chainHead(), &b0.head);
    EXPECT_EQ(b0.group, &m0.head);
    EXPECT_EQ(b0.next, &m1.head);
    // The objects of a bounded group keep their links; the last still leads to the next group.
    EXPECT_EQ(g0[2]->next, &m1.head);
    // After an unbounded group its last object's next is redirected; its vertices stay put.
    EXPECT_EQ(g1a.next, &g1b.flat.head);
    EXPECT_EQ(g1b.flat.next, &b2.head);
    EXPECT_EQ(g1b.vertices()[2], (Vec3{23, 1, 0}));
    EXPECT_EQ(b2.group, &m2.head);
    // After a bounded group the volume's next is redirected, not the last object's.
    EXPECT_EQ(b2.next, &b3.head);
    EXPECT_EQ(g2[2]->next, &m3.head);
    EXPECT_EQ(b3.group, &m3.head);
    EXPECT_EQ(b3.next, closed.chainEnd);
    EXPECT_EQ(g3[2]->next, closed.chainEnd);

    expectWalkHits(scene, {{{0, 0, 0}, &g0[0]->head, &m0},
                           {{20, 0, 0}, &g1a.head, &m1},
                           {{23, 0, 0}, &g1b.flat.head, &m1},
                           {{43, 0, 0}, &g2[1]->head, &m2},
                           {{66, 0, 0}, &g3[2]->head, &m3}});
}

TEST(BoundingBuilder, GroupsAfterEmptyGroupsStayReachable) {
    TestScene scene;
    scene.addMaterial();  // empty, first
    const MaterialRecord& m1 = scene.addMaterial();
    const auto g1 = addThreeSpheres(scene, 0);
    const MaterialRecord& m2 = scene.addMaterial();  // empty
    scene.addMaterial();                             // empty
    const MaterialRecord& m4 = scene.addMaterial();
    const auto g4 = addThreeSpheres(scene, 20);
    const MaterialRecord& m5 = scene.addMaterial();  // two spheres: unbounded
    const SphereRecord& g5a = scene.addSphere({40, 0, 0}, 1.0);
    const SphereRecord& g5b = scene.addSphere({43, 0, 0}, 1.0);
    scene.addMaterial();  // empty
    const MaterialRecord& m7 = scene.addMaterial();
    const auto g7 = addThreeSpheres(scene, 60);
    const MaterialRecord& m8 = scene.addMaterial();  // empty, last
    const Closed closed = closeScene(scene, BoundingMode::spheres);

    ASSERT_EQ(closed.volumes.size(), 3u);
    EXPECT_EQ(closed.counts.spheres, 3u);
    const BoundingSphereRecord& b1 = asSphere(closed.volumes[0]);
    const BoundingSphereRecord& b4 = asSphere(closed.volumes[1]);
    const BoundingSphereRecord& b7 = asSphere(closed.volumes[2]);
    // Each volume goes where the link into the empty groups before it was; its group is the
    // material of the group it encloses, its next the record that ends that group.
    EXPECT_EQ(scene.chainHead(), &b1.head);
    EXPECT_EQ(b1.group, &m1.head);
    EXPECT_EQ(b1.next, &b4.head);
    EXPECT_EQ(g1[2]->next, &m2.head);
    EXPECT_EQ(b4.group, &m4.head);
    EXPECT_EQ(b4.next, &m5.head);
    EXPECT_EQ(g5b.next, &b7.head);
    EXPECT_EQ(b7.group, &m7.head);
    EXPECT_EQ(b7.next, &m8.head);
    EXPECT_EQ(g7[2]->next, &m8.head);

    expectWalkHits(scene, {{{3, 0, 0}, &g1[1]->head, &m1},
                           {{20, 0, 0}, &g4[0]->head, &m4},
                           {{40, 0, 0}, &g5a.head, &m5},
                           {{43, 0, 0}, &g5b.head, &m5},
                           {{66, 0, 0}, &g7[2]->head, &m7}});
}

// ---------------------------------------------------------------------------------------------
// Bounding records that do not fit the arena are not made.

// A group of five spheres in a long row (a box, 72 bytes, in mode both) and a group of three
// (a sphere, 56 bytes); one light sits at the arena's top.
constexpr std::size_t kTwoGroupsChainBytes = 2 * sizeof(MaterialRecord) + 8 * sizeof(SphereRecord);

std::vector<Aim> addTwoGroups(TestScene& scene) {
    std::vector<Aim> aims;
    const MaterialRecord& m0 = scene.addMaterial();
    for (int i = 0; i < 5; ++i) {
        const SphereRecord& s = scene.addSphere({5.0 * i, 0, 0}, 1.0);
        aims.push_back({s.center, &s.head, &m0});
    }
    const MaterialRecord& m1 = scene.addMaterial();
    for (int i = 0; i < 3; ++i) {
        const SphereRecord& s = scene.addSphere({30.0 + 2.0 * i, 0, 0}, 1.0);
        aims.push_back({s.center, &s.head, &m1});
    }
    scene.addLight({1, 2, 3}, {0.25, 0.5, 0.75});
    return aims;
}

struct RoomCase {
    const char* name;
    std::size_t bytesAfterChain;  // arena bytes beyond the chain records and the light
    BoundingMode mode;
    std::uint32_t spheres;
    std::uint32_t boxes;
};

// A record fits when it leaves the room of a ChainEnd free after it.
const RoomCase kRoomCases[] = {
    {"BothFit", 8 + 56 + 56 + 8, BoundingMode::spheres, 2, 0},
    {"SecondShortByEight", 8 + 56 + 48 + 8, BoundingMode::spheres, 1, 0},
    {"FirstShortByEight", 8 + 48 + 8, BoundingMode::spheres, 0, 0},
    {"OnlyTheChainEnd", 8, BoundingMode::spheres, 0, 0},
    {"BoxAndSphereFit", 8 + 72 + 56 + 8, BoundingMode::both, 1, 1},
    {"BoxTooBigSphereFits", 8 + 64 + 8, BoundingMode::both, 1, 0},
};

void PrintTo(const RoomCase& c, std::ostream* out) {
    *out << c.name;
}

class BoundingBuilderRoom : public ::testing::TestWithParam<RoomCase> {};

TEST_P(BoundingBuilderRoom, MakesOnlyWhatFitsAndWalksStayCorrect) {
    const RoomCase& c = GetParam();
    TestScene scene(kTwoGroupsChainBytes + sizeof(LightRecord) + c.bytesAfterChain);
    const std::vector<Aim> aims = addTwoGroups(scene);
    ASSERT_EQ(scene.arena().freeBytes(), c.bytesAfterChain);
    const Closed closed = closeScene(scene, c.mode);
    EXPECT_EQ(closed.counts.spheres, c.spheres);
    EXPECT_EQ(closed.counts.boxes, c.boxes);
    EXPECT_EQ(closed.volumes.size(), std::size_t{c.spheres + c.boxes});
    EXPECT_EQ(scene.arena().freeBytes(), c.bytesAfterChain - sizeof(ChainEnd) -
                                             c.spheres * sizeof(BoundingSphereRecord) -
                                             c.boxes * sizeof(BoundingBoxRecord));
    ASSERT_EQ(scene.scene().lights.size(), 1u);
    const LightRecord& light = scene.scene().lights[0];
    EXPECT_EQ(light.position, (Vec3{1, 2, 3}));
    EXPECT_EQ(light.color, (Color{0.25, 0.5, 0.75}));
    expectWalkHits(scene, aims);
    // Shadow probes through every sphere of both groups, lit point beyond the last one.
    for (const Aim& aim : aims) {
        WalkState probe =
            TestScene::probeFrom({aim.point.x, 0, -50}, {aim.point.x, 0, 50}, nullptr, nullptr);
        EXPECT_EQ(shadowWalk(scene.chainHead(), probe), 0.0) << "through x " << aim.point.x;
    }
}

INSTANTIATE_TEST_SUITE_P(Arena, BoundingBuilderRoom, ::testing::ValuesIn(kRoomCases),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace morvante::testing
