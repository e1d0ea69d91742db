// Bounding box records: enter the group or pass it, by the candidate-plane test.
#include "accel/bounding_box.h"

#include <cmath>
#include <limits>

#include "accel/bounding_ops.h"

namespace morvante {

namespace {

constexpr unsigned kAxisOrder[3] = {2, 1, 0};  // z, y, x: on equal candidates z stays
constexpr unsigned kNoAxis = 3;

}  // namespace

bool entersBoundingBox(const BoundingBoxRecord& box, const Vec3& origin, const Vec3& direction,
                       double limit) noexcept {
    double tEntry = -std::numeric_limits<double>::infinity();
    unsigned entryAxis = kNoAxis;
    for (const unsigned axis : kAxisOrder) {
        if (direction[axis] == 0.0)
            continue;
        double candidate;
        if (origin[axis] < box.minCorner[axis])
            candidate = (box.minCorner[axis] - origin[axis]) / direction[axis];
        else if (origin[axis] > box.maxCorner[axis])
            candidate = (box.maxCorner[axis] - origin[axis]) / direction[axis];
        else
            continue;
        if (candidate > tEntry) {
            tEntry = candidate;
            entryAxis = axis;
        }
    }
    // Inside the box, or outside only along axes the ray does not move on.
    if (entryAxis == kNoAxis)
        return true;
    // Zero, not the distance epsilon: a ray starting on a face, or rounded a hair outside it,
    // and pointing in must enter; the group's objects are tested exactly.
    if (tEntry <= 0.0 || tEntry >= limit)
        return false;
    for (const unsigned axis : kAxisOrder) {
        if (axis == entryAxis)
            continue;
        const double q = origin[axis] + tEntry * direction[axis];
        if (q < box.minCorner[axis] || q > box.maxCorner[axis])
            return false;
    }
    return true;
}

// It enters where the ray starts inside, or meets a face within the limit, or starts outside
// only along axes on which it does not move.
CullingBox boundingBoxCullingBox(const BoundingBoxRecord& box) noexcept {
    CullingBox culling;
    culling.low = box.minCorner;
    culling.high = box.maxCorner;
    culling.unboundedAlongStillAxes = true;
    const auto finite = [](const Vec3& p) {
        return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
    };
    culling.everywhere = !finite(box.minCorner) || !finite(box.maxCorner);
    return culling;
}

const RecordOps boundingBoxOps =
    boundingOpsFor<BoundingBoxRecord, entersBoundingBox, boundingBoxCullingBox>;

}  // namespace morvante
