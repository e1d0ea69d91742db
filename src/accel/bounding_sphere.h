// Bounding sphere records: enter the group or pass it, for rays and shadow probes.
#pragma once

#include <cstddef>
#include <type_traits>

#include "scene/records.h"

namespace morvante {

struct BoundingSphereRecord {
    RecordHead head;
    const RecordHead* next;   // where a walk goes when the volume is missed
    const RecordHead* group;  // where it goes when the volume may hold a hit
    Vec3 center;              // centre of the group's axis-aligned extent
    double radiusSquared;
};
static_assert(std::is_standard_layout_v<BoundingSphereRecord> &&
              std::is_trivially_copyable_v<BoundingSphereRecord>);
static_assert(offsetof(BoundingSphereRecord, head) == 0 &&
              sizeof(BoundingSphereRecord) == 7 * sizeof(double));

extern const RecordOps boundingSphereOps;

// Whether a ray from origin along a unit direction must enter a sphere whose nearest hit
// so far lies at `limit`.
bool entersBoundingSphere(const BoundingSphereRecord& sphere, const Vec3& origin,
                          const Vec3& direction, double limit) noexcept;

}  // namespace morvante
