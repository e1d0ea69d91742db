// Shared check of a bounding record's two operations against its enter-or-pass decision.
#pragma once

#include <gtest/gtest.h>

#include <limits>

#include "scene/records.h"

namespace morvante::testing {

// Stand-ins for the records a bounding record links to, and the material in force.
struct VolumeLinks {
    ChainEnd group{{&chainEndOps}};  // stands for the group's material record
    ChainEnd next{{&chainEndOps}};   // stands for the record after the group
    MaterialRecord material{{&materialOps}, {}, {}, 0, 0, 0, 1};

    const RecordHead* expected(bool enters) const { return enters ? &group.head : &next.head; }
};

// The nearest-hit operation reads the ray (the probe holds values that would decide
// otherwise) and touches nothing the walk has found; the shadow operation reads the probe,
// never skips itself as the lit object, and leaves the transmission as it was.
inline void expectOperationsFollow(const RecordHead& volume, const VolumeLinks& links,
                                   const Vec3& origin, const Vec3& direction, double limit,
                                   bool enters) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    const RecordHead* const expected = links.expected(enters);

    WalkState walk;
    walk.ray.origin = origin;
    walk.ray.direction = direction;
    walk.ray.nearestT = limit;
    walk.probe = {{0, 0, 0}, {0, 0, 1}, enters ? 0.0 : kInf, 1.0};
    walk.currentMaterial = &links.material;
    EXPECT_EQ(volume.ops->intersect(volume, walk), expected);
    EXPECT_EQ(walk.ray.nearestT, limit);
    EXPECT_EQ(walk.ray.hitObject, nullptr);
    EXPECT_EQ(walk.currentMaterial, &links.material);

    WalkState shadow;
    shadow.probe = {origin, direction, limit, 0.5};
    shadow.ray.origin = {0, 0, 0};
    shadow.ray.direction = {0, 0, 1};
    shadow.ray.nearestT = enters ? 0.0 : kInf;
    shadow.ray.hitObject = &volume;
    shadow.currentMaterial = &links.material;
    const ShadowStep step = volume.ops->shadow(volume, shadow);
    EXPECT_EQ(step.next, expected);
    EXPECT_EQ(shadow.probe.transmission, 0.5);
    EXPECT_EQ(shadow.currentMaterial, &links.material);
}

}  // namespace morvante::testing
