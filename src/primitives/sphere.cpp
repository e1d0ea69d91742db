// Sphere records: placement, nearest hit, shadow crossings, normal.
#include "primitives/sphere.h"

#include <cmath>
#include <new>

#include "scene/constants.h"
#include "scene/walks.h"

namespace morvante {

namespace {

const SphereRecord& asSphere(const RecordHead& self) {
    return reinterpret_cast<const SphereRecord&>(self);
}

// The direction has unit length, so the crossings lie at b ± sqrt(d) with d = b² − L·L + r².
const RecordHead* sphereIntersect(const RecordHead& self, WalkState& walk) noexcept {
    const SphereRecord& sphere = asSphere(self);
    const Vec3 l = sphere.center - walk.ray.origin;
    const double b = dot(walk.ray.direction, l);
    const double d = (b * b - dot(l, l)) + sphere.radiusSquared;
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

ShadowStep sphereShadow(const RecordHead& self, WalkState& walk) noexcept {
    const SphereRecord& sphere = asSphere(self);
    if (&self == walk.ray.hitObject)
        return {sphere.next, 0.0};
    const ShadowProbe& probe = walk.probe;
    const Vec3 l = sphere.center - probe.origin;
    const double b = dot(probe.direction, l);
    const double d = (b * b - dot(l, l)) + sphere.radiusSquared;
    if (d < 0.0)
        return {sphere.next, 0.0};  // unlike intersect, a touching probe crosses twice
    const double s = std::sqrt(d);
    const double nearT = b - s;
    const double farT = b + s;
    if (farT <= kDistanceEpsilon || nearT >= probe.lightDistance)
        return {sphere.next, 0.0};
    const bool bothCrossings = nearT > kDistanceEpsilon && farT < probe.lightDistance;
    return attenuate(walk, sphere.next, bothCrossings ? 2 : 1);
}

Vec3 sphereNormal(const RecordHead& self, const RayState& ray) noexcept {
    const SphereRecord& sphere = asSphere(self);
    return (ray.origin - sphere.center) / sphere.radius;
}

}  // namespace

const RecordOps sphereOps = {sphereIntersect, sphereShadow, sphereNormal, RecordRole::object};

SphereRecord& placeSphere(void* place, const Vec3& center, double radius) noexcept {
    auto* sphere = new (place) SphereRecord{{&sphereOps}, nullptr, center, radius * radius, radius};
    sphere->next = reinterpret_cast<const RecordHead*>(sphere + 1);
    return *sphere;
}

}  // namespace morvante
