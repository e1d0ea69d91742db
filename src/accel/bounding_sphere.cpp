// Bounding sphere records: enter the group or pass it, for rays and shadow probes.
#include "accel/bounding_sphere.h"

#include <cmath>

#include "accel/bounding_ops.h"
#include "scene/constants.h"
#include "scene/culling_allowances.h"

namespace morvante {

bool entersBoundingSphere(const BoundingSphereRecord& sphere, const Vec3& origin,
                          const Vec3& direction, double limit) noexcept {
    const Vec3 l = sphere.center - origin;
    const double ll = dot(l, l);
    if (ll < sphere.radiusSquared)
        return true;  // the origin is strictly inside
    const double b = dot(direction, l);
    const double d = (sphere.radiusSquared - ll) + b * b;
    if (d <= 0.0)
        return false;
    const double s = std::sqrt(d);
    const double nearT = b - s;
    const double farT = b + s;
    if (farT <= kDistanceEpsilon)
        return false;
    // A ray that starts on the surface, or rounded a hair outside it, and points in must
    // enter: the group's objects are tested exactly, so entering never loses a hit.
    if (nearT <= kDistanceEpsilon)
        return true;
    return !(nearT >= limit);
}

// It enters where the ray starts strictly inside, and where the test's crossings fall within
// the limit: for a unit direction inside the ball up to rounding; where near ≤ 1e-7, within
// 1e-7·|D| of its surface (the absolute allowance of CullingBox covers that).
CullingBox boundingSphereCullingBox(const BoundingSphereRecord& sphere) noexcept {
    CullingBox box;
    box.assumesUnitDirection = true;
    const Vec3& c = sphere.center;
    const double r = std::sqrt(sphere.radiusSquared);
    if (!std::isfinite(c.x) || !std::isfinite(c.y) || !std::isfinite(c.z) || !std::isfinite(r)) {
        box.everywhere = true;
        return box;
    }
    const double reach = r + r * allowance::kSquareRootReach;
    box.low = {c.x - reach, c.y - reach, c.z - reach};
    box.high = {c.x + reach, c.y + reach, c.z + reach};
    return box;
}

const RecordOps boundingSphereOps =
    boundingOpsFor<BoundingSphereRecord, entersBoundingSphere, boundingSphereCullingBox>;

}  // namespace morvante
