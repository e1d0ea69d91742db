// Every record kind the bounding phase and the accelerated walks know, with what they need of
// it beyond its operations: one row per kind, so that a new kind is added in one table.
#pragma once

#include <cstdint>
#include <vector>

#include "accel/fan_index.h"
#include "scene/records.h"

namespace morvante {

struct RecordKind {
    const RecordOps* ops;

    // Objects. What the bounding phase weighs a test of it at, against kBoundThreshold.
    unsigned boundingCost = 0;
    // Folds the extent of its surface into [low, high] (a point at a time, as it lies).
    void (*foldExtent)(const RecordHead& self, Vec3& low, Vec3& high) noexcept = nullptr;
    // The largest distance from `center` to a point of its surface.
    double (*reach)(const RecordHead& self, const Vec3& center) noexcept = nullptr;
    // Its link to the record after it, which the bounding phase relinks.
    const RecordHead** (*nextLink)(RecordHead& self) noexcept = nullptr;

    // Spheres: the centre and squared radius their tests take, which the walks run over a
    // leaf's spheres side by side (LeafSpheres).
    void (*sphereOf)(const RecordHead& self, Vec3& center,
                     double& radiusSquared) noexcept = nullptr;

    // Flat records (polygons, patches): their fan triangles as FanIndex takes them, and their
    // own tests trying only the triangles a fan index names.
    std::vector<FanTriangleReach> (*fanTriangles)(const RecordHead& self) = nullptr;
    void (*nearestWithFan)(const RecordHead& self, WalkState& walk,
                           const FanIndex& fan) noexcept = nullptr;
    int (*crossingsWithFan)(const RecordHead& self, const WalkState& walk,
                            const FanIndex& fan) noexcept = nullptr;

    // Bounding volumes: the record a walk goes on with when it enters, and when it passes.
    const RecordHead* (*group)(const RecordHead& self) noexcept = nullptr;
    const RecordHead* (*passed)(const RecordHead& self) noexcept = nullptr;
};

// The row of the record's kind; nullptr for the material record, the chain's end and kinds
// this table does not hold.
const RecordKind* kindOf(const RecordHead& record);

// Flat records with this many vertices or more are given a fan index.
inline constexpr std::uint32_t kFannedVertices = 8;

// The number of vertices of a flat record (a kind with fanTriangles).
std::uint32_t flatVertexCount(const RecordHead& record);

}  // namespace morvante
