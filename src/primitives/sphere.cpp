// Sphere records: placement, nearest hit, shadow crossings, normal.
#include "primitives/sphere.h"

#include <cmath>
#include <new>

#include "scene/constants.h"
#include "scene/culling_allowances.h"
#include "scene/walks.h"
// After the headers above: it includes none.
#include "primitives/sphere_arithmetic.h"

namespace morvante {

namespace {

// One sphere at a time: the arithmetic of sphere_arithmetic.h on plain doubles.
struct OneLane {
    using Doubles = double;
    static double add(double a, double b) { return a + b; }
    static double sub(double a, double b) { return a - b; }
    static double mul(double a, double b) { return a * b; }
};

SphereReach<OneLane> reachOf(const SphereRecord& sphere, const Vec3& origin,
                             const Vec3& direction) {
    const Vec3& c = sphere.center;
    return sphereReach<OneLane>(c.x, c.y, c.z, sphere.radiusSquared, origin.x, origin.y, origin.z,
                                direction.x, direction.y, direction.z);
}

const SphereRecord& asSphere(const RecordHead& self) {
    return reinterpret_cast<const SphereRecord&>(self);
}

// The direction has unit length, so the crossings lie at b ± sqrt(d) with d = b² − L·L + r².
const RecordHead* sphereIntersect(const RecordHead& self, WalkState& walk) noexcept {
    const SphereRecord& sphere = asSphere(self);
    const auto [b, d] = reachOf(sphere, walk.ray.origin, walk.ray.direction);
    if (d <= 0.0)
        return sphere.next;  // a touching ray misses
    const double s = std::sqrt(d);
    const double nearT = b - s;
    const double farT = b + s;
    if (farT <= kDistanceEpsilon)
        return sphere.next;
    const bool fromInside = nearT <= kDistanceEpsilon;
    recordHit(walk, self, fromInside ? farT : nearT, fromInside);
    return sphere.next;
}

// The probe's segment crosses the surface where the stretch inside the sphere overlaps the
// open interval from the epsilon to the light: twice when both crossings lie inside it.
[[gnu::always_inline]] inline int sphereCrossings(const RecordHead& self,
                                                  const WalkState& walk) noexcept {
    const SphereRecord& sphere = asSphere(self);
    const ShadowProbe& probe = walk.probe;
    const auto [b, d] = reachOf(sphere, probe.origin, probe.direction);
    if (d < 0.0)
        return 0;  // unlike intersect, a touching probe crosses twice
    const double s = std::sqrt(d);
    const double nearT = b - s;
    const double farT = b + s;
    if (farT <= kDistanceEpsilon || nearT >= probe.lightDistance)
        return 0;
    return nearT > kDistanceEpsilon && farT < probe.lightDistance ? 2 : 1;
}

const RecordHead* sphereNext(const RecordHead& self) noexcept {
    return asSphere(self).next;
}

Vec3 sphereNormal(const RecordHead& self, const RayState& ray) noexcept {
    const SphereRecord& sphere = asSphere(self);
    return (ray.origin - sphere.center) / sphere.radius;
}

// Every crossing the tests report with a unit direction lies in the ball of radius
// sqrt(radiusSquared), up to rounding: the discriminant's cancellation moves a grazing hit
// off the surface by at most about 6e-8 times the distance from the origin, which the
// accelerated walks' allowance covers. A sphere whose numbers are not finite (a NaN centre
// crosses every probe) has no box.
CullingBox sphereCullingBox(const RecordHead& self) noexcept {
    const SphereRecord& sphere = asSphere(self);
    const Vec3& c = sphere.center;
    CullingBox box;
    box.assumesUnitDirection = true;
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

}  // namespace

const RecordOps sphereOps = {.intersect = sphereIntersect,
                             .shadow = objectShadow<sphereCrossings, sphereNext>,
                             .normal = sphereNormal,
                             .role = RecordRole::object,
                             .bytes = fixedBytes<SphereRecord>,
                             .next = sphereNext,
                             .crossings = sphereCrossings,
                             .cullingBox = sphereCullingBox};

SphereRecord& placeSphere(void* place, const Vec3& center, double radius) noexcept {
    auto* sphere = new (place) SphereRecord{{&sphereOps}, nullptr, center, radius * radius, radius};
    sphere->next = reinterpret_cast<const RecordHead*>(sphere + 1);
    return *sphere;
}

}  // namespace morvante
