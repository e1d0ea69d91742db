// Cone records: the open truncated cone of a "c" entry (a cylinder when the radii are equal),
// its crossings with a ray or probe as pure functions, its culling box, and its operations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "scene/culling_allowances.h"
#include "scene/records.h"

namespace morvante {

// The surface between the base circle and the apex circle, without end caps. The operations
// work with the radii's magnitudes; the signs only turn the normal (see inward).
struct ConeRecord {
    RecordHead head;         // first member: ConeRecord* and RecordHead* interconvert
    const RecordHead* next;  // where a walk goes on
    Vec3 base;               // centre of the base circle, as read
    Vec3 apex;               // centre of the apex circle, as read
    double baseRadius;       // as read, sign included
    double apexRadius;       // as read, sign included
    Vec3 axis;               // unit, from base to apex
    double height;           // |apex − base|
    double radius;           // |baseRadius|: the radius at the base
    double slope;            // (|apexRadius| − |baseRadius|) / height: radius gained per unit
    // Every point the operations report, as origin + direction · t rounded per component,
    // lies in [boxLow, boxHigh]: the end circles' extent, widened by allowance::kConeBoxMargin.
    Vec3 boxLow;
    Vec3 boxHigh;
    // A sphere around the end circles, widened by allowance::kConeSphereMargin: a line that passes
    // it by is turned away before the quadratic.
    Vec3 sphereCenter;
    double sphereRadiusSquared;
    std::uint32_t drawn;   // 0: a degenerate cone, accepted and never hit
    std::uint32_t inward;  // 1: no radius positive and one negative, the normal turned inward
};
static_assert(std::is_standard_layout_v<ConeRecord> && std::is_trivially_copyable_v<ConeRecord>);
static_assert(offsetof(ConeRecord, head) == 0 && sizeof(ConeRecord) == 27 * sizeof(double));

extern const RecordOps coneOps;

// The box's and the sphere's margins are allowance::kConeBoxMargin and kConeSphereMargin
// (scene/culling_allowances.h).

// Fills a cone record at `place` (sizeof(ConeRecord) bytes); next is the place right after.
// A cone whose base equals its apex, whose radii are both 0, or whose numbers are not all
// finite (or overflow, as a length of 1e200 squared does) is degenerate: it keeps its place in
// the chain and is never hit.
ConeRecord& placeCone(void* place, const Vec3& base, double baseRadius, const Vec3& apex,
                      double apexRadius) noexcept;

// The nearest crossing with t strictly between kDistanceEpsilon and `limit`, for any origin
// and any direction length; inside: the ray leaves the cone's solid there.
struct ConeHit {
    bool found = false;
    bool inside = false;
    double t = 0.0;
};
ConeHit coneNearestHit(const ConeRecord& cone, const Vec3& origin, const Vec3& direction,
                       double limit) noexcept;

// The crossings a shadow probe counts, with t strictly between kDistanceEpsilon and `limit`:
// 0, 1 or 2. A touching probe crosses twice, as at a sphere.
int coneShadowCrossings(const ConeRecord& cone, const Vec3& origin, const Vec3& direction,
                        double limit) noexcept;

// Where a cone's surface lies, for the bounding phase: the largest distance from `center` to
// a point of its end circles, widened as the box is. A degenerate cone gives its two centres.
double coneReach(const ConeRecord& cone, const Vec3& center) noexcept;

}  // namespace morvante
