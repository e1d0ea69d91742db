// Sphere records: placement, nearest hit, shadow crossings, normal.
#pragma once

#include <cstddef>
#include <type_traits>

#include "scene/records.h"

namespace morvante {

struct SphereRecord {
    RecordHead head;         // first member: SphereRecord* and RecordHead* interconvert
    const RecordHead* next;  // where a walk goes on
    Vec3 center;
    double radiusSquared;  // radius * radius, worked out once when the record is placed
    double radius;         // as read, sign included: a negative radius turns the normal inward
};
static_assert(std::is_standard_layout_v<SphereRecord> &&
              std::is_trivially_copyable_v<SphereRecord>);
static_assert(offsetof(SphereRecord, head) == 0 && sizeof(SphereRecord) == 7 * sizeof(double));

extern const RecordOps sphereOps;

// Fills a sphere record at `place` (sizeof(SphereRecord) bytes); next is the place right after.
SphereRecord& placeSphere(void* place, const Vec3& center, double radius) noexcept;

}  // namespace morvante
