// The walks over chains without geometry: no hit, full transmission, the material in force.
#include "scene/walks.h"

#include <gtest/gtest.h>

#include <limits>

#include "support/test_scene.h"

namespace morvante::testing {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

TEST(Walks, MaterialsOnlyChainHasNoHitAndFullTransmission) {
    TestScene scene;
    scene.addMaterial();
    scene.addMaterial();
    scene.close();
    WalkState walk = TestScene::rayFrom({0, 0, 0}, {0, 0, 1});
    intersectWalk(scene.chainHead(), walk);
    EXPECT_EQ(walk.ray.hitObject, nullptr);
    WalkState probe = TestScene::probeFrom({0, 0, 5}, {0, 0, 0}, nullptr, nullptr);
    EXPECT_EQ(shadowWalk(scene.chainHead(), probe), 1.0);
}

TEST(Walks, ChainEndAloneEndsBothWalks) {
    TestScene scene;
    scene.close();
    WalkState walk = TestScene::rayFrom({0, 0, 0}, {1, 0, 0});
    walk.ray.nearestT = 2.0;  // left from an earlier walk
    walk.ray.hitObject = scene.chainHead();
    intersectWalk(scene.chainHead(), walk);
    EXPECT_EQ(walk.ray.hitObject, nullptr);
    EXPECT_EQ(walk.ray.nearestT, kInfinity);
    // The chain end yields the probe's transmission as it stands.
    WalkState probe = TestScene::probeFrom({0, 0, 5}, {0, 0, 0}, nullptr, nullptr);
    probe.probe.transmission = 0.75;
    EXPECT_EQ(shadowWalk(scene.chainHead(), probe), 0.75);
}

TEST(Walks, LastMaterialPassedIsInForceAtTheEnd) {
    TestScene scene;
    scene.addMaterial();
    const MaterialRecord& last = scene.addMaterial({.transmission = 0.5});
    scene.close();
    WalkState walk = TestScene::rayFrom({0, 0, 0}, {0, 0, 1});
    intersectWalk(scene.chainHead(), walk);
    EXPECT_EQ(walk.currentMaterial, &last);
    WalkState probe = TestScene::probeFrom({0, 0, 5}, {0, 0, 0}, nullptr, nullptr);
    EXPECT_EQ(shadowWalk(scene.chainHead(), probe), 1.0);
    EXPECT_EQ(probe.currentMaterial, &last);
}

TEST(Walks, ObjectTakesTheLastMaterialBeforeIt) {
    TestScene scene;
    scene.addMaterial();
    const MaterialRecord& second = scene.addMaterial();
    const SphereRecord& sphere = scene.addSphere({0, 0, 4}, 1.0);
    scene.addMaterial();  // a material as the last record: the walk steps over it
    scene.close();
    WalkState walk = TestScene::rayFrom({0, 0, 0}, {0, 0, 1});
    walk.ray.hitMaterial = nullptr;
    intersectWalk(scene.chainHead(), walk);
    ASSERT_EQ(walk.ray.hitObject, &sphere.head);
    EXPECT_EQ(walk.ray.nearestT, 3.0);
    EXPECT_EQ(walk.ray.hitMaterial, &second);
}

// The shadow walk starts with the lit hit's material; it counts for an object met before any
// material record, and each crossing of a sphere counts twice.
TEST(Walks, ShadowWalkStartsWithTheHitMaterial) {
    TestScene scene;
    scene.addSphere({0, 0, 2}, 1.0);
    scene.close();
    const MaterialRecord litMaterial{{&materialOps}, {}, {}, 0.0, 0.0, 0.5, 1.0};
    const MaterialRecord earlier{{&materialOps}, {}, {}, 0.0, 0.0, 0.25, 1.0};
    WalkState probe = TestScene::probeFrom({0, 0, 5}, {0, 0, -5}, nullptr, &litMaterial);
    probe.currentMaterial = &earlier;  // left from an earlier walk
    EXPECT_EQ(shadowWalk(scene.chainHead(), probe), 0.25);
}

TEST(Walks, OpaqueBlockerEndsTheShadowWalkAtOnce) {
    TestScene scene;
    scene.addMaterial({.transmission = 0.5});
    scene.addSphere({0, 0, 8}, 1.0);
    scene.addMaterial({.transmission = 0.0});
    scene.addSphere({0, 0, 5}, 1.0);
    scene.addMaterial({.transmission = 0.5});
    scene.addSphere({0, 0, 2}, 1.0);
    scene.close();
    WalkState probe = TestScene::probeFrom({0, 0, 10}, {0, 0, -10}, nullptr, nullptr);
    EXPECT_EQ(shadowWalk(scene.chainHead(), probe), 0.0);
    EXPECT_EQ(probe.probe.transmission, 0.25);  // as the first sphere left it
}

TEST(Walks, LitObjectIsNotTestedInItsOwnShadowWalk) {
    TestScene scene;
    const MaterialRecord& opaque = scene.addMaterial({.transmission = 0.0});
    const SphereRecord& lit = scene.addSphere({0, 0, 0}, 1.0);
    scene.close();
    WalkState probe = TestScene::probeFrom({0, 0, 5}, {0, 0, -1}, &lit.head, &opaque);
    EXPECT_EQ(shadowWalk(scene.chainHead(), probe), 1.0);
}

// The run statistics: every object and volume record a walk reaches counts once, material
// records and the chain end not at all; counts add up over walks. Only when asked for.
TEST(WalkCounters, ObjectsAndVolumesReachedByEachWalk) {
    TestScene scene;
    scene.addMaterial({.transmission = 0.5});
    scene.addSphere({0, 0, 8}, 1.0);
    scene.addSphere({0, 3, 8}, 1.0);
    scene.addMaterial({.transmission = 0.0});
    scene.addSphere({0, 0, 5}, 1.0);
    scene.addMaterial({.transmission = 0.5});
    scene.addSphere({0, 0, 2}, 1.0);
    scene.close();
    WalkState walk = TestScene::rayFrom({0, 0, 0}, {0, 0, 1});
    walk.counters.counting = true;
    intersectWalk(scene.chainHead(), walk);
    EXPECT_EQ(walk.counters.objectTests, 4u);
    EXPECT_EQ(walk.counters.volumeTests, 0u);
    intersectWalk(scene.chainHead(), walk);
    EXPECT_EQ(walk.counters.objectTests, 8u);
    // The opaque sphere ends the shadow walk: the last one is never reached.
    walk.probe = TestScene::probeFrom({0, 0, 10}, {0, 0, -10}, nullptr, nullptr).probe;
    walk.ray.hitObject = nullptr;
    EXPECT_EQ(shadowWalk(scene.chainHead(), walk), 0.0);
    EXPECT_EQ(walk.counters.objectTests, 11u);
    EXPECT_EQ(walk.counters.volumeTests, 0u);

    WalkState uncounted = TestScene::rayFrom({0, 0, 0}, {0, 0, 1});
    intersectWalk(scene.chainHead(), uncounted);
    EXPECT_NE(uncounted.ray.hitObject, nullptr);
    uncounted.probe = TestScene::probeFrom({0, 0, 10}, {0, 0, -10}, nullptr, nullptr).probe;
    uncounted.ray.hitObject = nullptr;
    EXPECT_EQ(shadowWalk(scene.chainHead(), uncounted), 0.0);
    EXPECT_EQ(uncounted.counters.objectTests, 0u);
}

TEST(WalkCounters, BoundingVolumesCountAsVolumes) {
    TestScene scene;
    scene.addMaterial();
    for (int i = 0; i < 6; ++i) scene.addSphere({i * 3.0, 0, 20}, 1.0);
    const BoundingCounts counts = scene.close(BoundingMode::spheres);
    ASSERT_EQ(counts.spheres, 1u);
    // A ray away from the group: the volume is tested and passed, no object is.
    WalkState away = TestScene::rayFrom({0, 0, 0}, {0, 0, -1});
    away.counters.counting = true;
    intersectWalk(scene.chainHead(), away);
    EXPECT_EQ(away.counters.volumeTests, 1u);
    EXPECT_EQ(away.counters.objectTests, 0u);
    // Into the group: the volume, then every object in it.
    WalkState into = TestScene::rayFrom({0, 0, 0}, {0, 0, 1});
    into.counters.counting = true;
    intersectWalk(scene.chainHead(), into);
    EXPECT_EQ(into.counters.volumeTests, 1u);
    EXPECT_EQ(into.counters.objectTests, 6u);
}

}  // namespace
}  // namespace morvante::testing
