// Cone records: placement, crossings with a ray or probe, nearest hit, shadow, normal.
#include "primitives/cone.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

#include "scene/constants.h"
#include "scene/walks.h"

namespace morvante {

namespace {

const ConeRecord& asCone(const RecordHead& self) {
    return reinterpret_cast<const ConeRecord&>(self);
}

bool isFinite(const Vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The ray origin + t·direction against the surface |p⊥|² = (radius + slope·s)², with s the
// height above the base along the axis and p⊥ the part of p − base across it: a quadratic
// a·t² + 2b·t + c = 0 with the direction's own length in a, so that any direction length gives
// points on the surface. Both roots come back, the nearer first; `leaving` says the ray goes
// from inside the solid (c < 0) to outside there.
struct Roots {
    bool real = false;      // false: the ray misses the surface altogether
    bool touching = false;  // the two roots are one
    double t[2] = {0.0, 0.0};
    bool leaving[2] = {false, false};
    double originHeight = 0.0;  // s at the origin
    double heightRate = 0.0;    // ds/dt
};

Roots solve(const ConeRecord& cone, const Vec3& origin, const Vec3& direction) {
    Roots roots;
    // The line's distance from the sphere's centre is |l × d| / |d|: most lines that reach a
    // cone's test pass it by, and this costs a third of the quadratic.
    const Vec3 l = cone.sphereCenter - origin;
    const Vec3 m = cross(l, direction);
    if (dot(m, m) > cone.sphereRadiusSquared * dot(direction, direction))
        return roots;
    const Vec3 w = origin - cone.base;
    roots.originHeight = dot(w, cone.axis);
    roots.heightRate = dot(direction, cone.axis);
    // Across the axis by subtracting the along-axis parts, never |d|² − (d·axis)²: that would
    // cancel for directions near the axis.
    const Vec3 wp = w - cone.axis * roots.originHeight;
    const Vec3 dp = direction - cone.axis * roots.heightRate;
    const double rw = cone.radius + cone.slope * roots.originHeight;  // radius at the origin's s
    const double kd = cone.slope * roots.heightRate;
    const double a = dot(dp, dp) - kd * kd;
    const double b = dot(wp, dp) - kd * rw;
    const double c = dot(wp, wp) - rw * rw;
    // b² − a·c by Lagrange's identity: |rw·dp − kd·wp|² − |wp × dp|². Both terms stay of the
    // size of the radius however far away the origin lies, where b² and a·c would be of the
    // size of the distance and cancel.
    const Vec3 e = dp * rw - wp * kd;
    const Vec3 n = cross(wp, dp);
    const double disc = dot(e, e) - dot(n, n);
    if (!(disc >= 0.0))
        return roots;  // also NaN
    // The root of larger magnitude from q, the other as c / q: neither cancels, and a = 0 (a
    // ray along the slant, or along a cylinder's axis) leaves one finite root.
    const double s = std::sqrt(disc);
    const double q = -(b + std::copysign(s, b));
    roots.real = true;
    roots.touching = disc == 0.0;
    roots.t[0] = q / a;
    roots.t[1] = c / q;
    // a·t + b, the slope of the quadratic at each root, is −copysign(s, b) at q / a and the
    // negation at c / q: exact signs, whatever the rounding of t.
    roots.leaving[0] = -std::copysign(s, b) > 0.0;
    roots.leaving[1] = std::copysign(s, b) > 0.0;
    if (roots.t[1] < roots.t[0]) {
        std::swap(roots.t[0], roots.t[1]);
        std::swap(roots.leaving[0], roots.leaving[1]);
    }
    return roots;
}

// The root lies on the truncated surface: between the end circles, and in the cone's box at
// the very point shading will compute.
bool onCone(const ConeRecord& cone, const Roots& roots, const Vec3& origin, const Vec3& direction,
            double t) {
    const double height = roots.originHeight + t * roots.heightRate;
    if (!(height >= 0.0 && height <= cone.height))
        return false;
    const Vec3 p = origin + direction * t;
    const Vec3& lo = cone.boxLow;
    const Vec3& hi = cone.boxHigh;
    return p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y && p.z >= lo.z && p.z <= hi.z;
}

// The share of the box's widening: allowance::kConeBoxMargin of its largest coordinate magnitude.
double boxMargin(const Vec3& lo, const Vec3& hi) {
    const double most = std::max({std::fabs(lo.x), std::fabs(lo.y), std::fabs(lo.z),
                                  std::fabs(hi.x), std::fabs(hi.y), std::fabs(hi.z)});
    return allowance::kConeBoxMargin * most;
}

// The extent of the two end circles. Across axis i a circle reaches radius·sqrt(1 − axis_i²),
// worked out as sqrt(h_j² + h_k²) / |h| from the axis vector h, which does not cancel.
void setBox(ConeRecord& cone, double r0, double r1) {
    const Vec3 h = cone.apex - cone.base;
    const double across[3] = {std::sqrt(h.y * h.y + h.z * h.z), std::sqrt(h.x * h.x + h.z * h.z),
                              std::sqrt(h.x * h.x + h.y * h.y)};
    double lo[3];
    double hi[3];
    for (unsigned i = 0; i < 3; ++i) {
        const double share = std::min(1.0, across[i] / cone.height);
        const double e0 = r0 * share;
        const double e1 = r1 * share;
        lo[i] = std::min(cone.base[i] - e0, cone.apex[i] - e1);
        hi[i] = std::max(cone.base[i] + e0, cone.apex[i] + e1);
    }
    const Vec3 low{lo[0], lo[1], lo[2]};
    const Vec3 high{hi[0], hi[1], hi[2]};
    const double m = boxMargin(low, high);
    cone.boxLow = low - Vec3{m, m, m};
    cone.boxHigh = high + Vec3{m, m, m};
}

// Centred halfway along the axis, the sphere through both end circles' rims (the wider one's
// when the other lies inside).
void setSphere(ConeRecord& cone, double r0, double r1) {
    const double half = cone.height * 0.5;
    const double widest = std::max(r0, r1);
    const double radius =
        std::sqrt(half * half + widest * widest) * (1.0 + allowance::kConeSphereMargin);
    cone.sphereCenter = cone.base + cone.axis * half;
    cone.sphereRadiusSquared = radius * radius;
}

const RecordHead* coneIntersect(const RecordHead& self, WalkState& walk) noexcept {
    const ConeRecord& cone = asCone(self);
    const ConeHit hit =
        coneNearestHit(cone, walk.ray.origin, walk.ray.direction, walk.ray.nearestT);
    if (hit.found)
        recordHit(walk, self, hit.t, hit.inside);
    return cone.next;
}

int coneCrossings(const RecordHead& self, const WalkState& walk) noexcept {
    const ShadowProbe& probe = walk.probe;
    return coneShadowCrossings(asCone(self), probe.origin, probe.direction, probe.lightDistance);
}

const RecordHead* coneNext(const RecordHead& self) noexcept {
    return asCone(self).next;
}

// The operations check every point they report against the box itself, so the box holds them
// exactly as computed, for any origin and any direction length; a degenerate cone is never hit.
CullingBox coneCullingBox(const RecordHead& self) noexcept {
    const ConeRecord& cone = asCone(self);
    CullingBox box;
    box.low = cone.boxLow;
    box.high = cone.boxHigh;
    box.never = cone.drawn == 0;
    return box;
}

// Outward: the unit vector away from the axis, tilted back along it by the slope. At a
// pointed end, where there is no way away from the axis, it points along the axis; so it does
// wherever rounding leaves no direction at all (a hair-thin cylinder), lest a NaN reach the
// picture.
Vec3 coneNormal(const RecordHead& self, const RayState& ray) noexcept {
    const ConeRecord& cone = asCone(self);
    const Vec3 w = ray.origin - cone.base;
    const Vec3 across = w - cone.axis * dot(w, cone.axis);
    const double distance = length(across);
    const Vec3 radial = distance > 0.0 ? across / distance : Vec3{};
    Vec3 normal = normalized(radial - cone.axis * cone.slope);
    if (!isFinite(normal))
        normal = cone.axis;
    return cone.inward != 0 ? -normal : normal;
}

}  // namespace

const RecordOps coneOps = {.intersect = coneIntersect,
                           .shadow = objectShadow<coneCrossings, coneNext>,
                           .normal = coneNormal,
                           .role = RecordRole::object,
                           .bytes = fixedBytes<ConeRecord>,
                           .next = coneNext,
                           .crossings = coneCrossings,
                           .cullingBox = coneCullingBox};

ConeRecord& placeCone(void* place, const Vec3& base, double baseRadius, const Vec3& apex,
                      double apexRadius) noexcept {
    auto* cone = new (place) ConeRecord{};
    cone->head.ops = &coneOps;
    cone->next = reinterpret_cast<const RecordHead*>(cone + 1);
    cone->base = base;
    cone->apex = apex;
    cone->baseRadius = baseRadius;
    cone->apexRadius = apexRadius;
    // As a negative sphere radius does; NFF's "only the inside is seen".
    cone->inward =
        !(baseRadius > 0.0) && !(apexRadius > 0.0) && (baseRadius < 0.0 || apexRadius < 0.0);
    const double r0 = std::fabs(baseRadius);
    const double r1 = std::fabs(apexRadius);
    const Vec3 h = apex - base;
    cone->height = length(h);
    cone->axis = h / cone->height;
    cone->radius = r0;
    cone->slope = (r1 - r0) / cone->height;
    const bool shaped = cone->height > 0.0 && (r0 > 0.0 || r1 > 0.0);
    const bool finite = isFinite(base) && isFinite(apex) && std::isfinite(r0) &&
                        std::isfinite(r1) && std::isfinite(cone->height) && isFinite(cone->axis) &&
                        std::isfinite(cone->slope);
    if (shaped && finite) {
        setBox(*cone, r0, r1);
        setSphere(*cone, r0, r1);
        cone->drawn = isFinite(cone->boxLow) && isFinite(cone->boxHigh) &&
                              std::isfinite(cone->sphereRadiusSquared)
                          ? 1
                          : 0;
    }
    if (cone->drawn == 0) {
        cone->boxLow = {std::min(base.x, apex.x), std::min(base.y, apex.y),
                        std::min(base.z, apex.z)};
        cone->boxHigh = {std::max(base.x, apex.x), std::max(base.y, apex.y),
                         std::max(base.z, apex.z)};
    }
    return *cone;
}

ConeHit coneNearestHit(const ConeRecord& cone, const Vec3& origin, const Vec3& direction,
                       double limit) noexcept {
    if (cone.drawn == 0)
        return {};
    const Roots roots = solve(cone, origin, direction);
    if (!roots.real || roots.touching)
        return {};  // a touching ray misses, as at a sphere
    for (int i = 0; i < 2; ++i) {
        const double t = roots.t[i];
        if (!(t > kDistanceEpsilon))
            continue;  // behind the origin, or the surface the ray starts on
        if (!(t < limit))
            return {};  // the other root is farther still
        if (onCone(cone, roots, origin, direction, t))
            return {true, roots.leaving[i], t};
    }
    return {};
}

int coneShadowCrossings(const ConeRecord& cone, const Vec3& origin, const Vec3& direction,
                        double limit) noexcept {
    if (cone.drawn == 0)
        return 0;
    const Roots roots = solve(cone, origin, direction);
    if (!roots.real)
        return 0;
    int crossings = 0;
    for (const double t : roots.t) {
        if (t > kDistanceEpsilon && t < limit && onCone(cone, roots, origin, direction, t))
            ++crossings;
    }
    return crossings;
}

double coneReach(const ConeRecord& cone, const Vec3& center) noexcept {
    if (cone.drawn == 0)
        return std::max(length(cone.base - center), length(cone.apex - center));
    // The point of a circle farthest from `center`: its distance along the axis, and across it
    // its distance from the axis plus the radius.
    const auto farthest = [&](const Vec3& circleCenter, double radius) {
        const Vec3 w = circleCenter - center;
        const double along = dot(w, cone.axis);
        const double across = length(w - cone.axis * along) + radius;
        return std::sqrt(along * along + across * across);
    };
    const double reach = std::max(farthest(cone.base, std::fabs(cone.baseRadius)),
                                  farthest(cone.apex, std::fabs(cone.apexRadius)));
    return reach + boxMargin(cone.boxLow, cone.boxHigh);
}

}  // namespace morvante
