// The walks over chains without geometry: no hit, full transmission.
#include "scene/walks.h"

#include <gtest/gtest.h>

#include "support/test_scene.h"

namespace morvante::testing {
namespace {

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

}  // namespace
}  // namespace morvante::testing
