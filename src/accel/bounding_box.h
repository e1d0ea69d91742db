// Bounding box records: enter the group or pass it, by the candidate-plane test.
#pragma once

#include <cstddef>
#include <type_traits>

#include "scene/records.h"

namespace morvante {

struct BoundingBoxRecord {
    RecordHead head;
    const RecordHead* next;   // where a walk goes when the volume is missed
    const RecordHead* group;  // where it goes when the volume may hold a hit
    Vec3 minCorner;           // smallest x, y, z of the group
    Vec3 maxCorner;           // largest x, y, z
};
static_assert(std::is_standard_layout_v<BoundingBoxRecord> &&
              std::is_trivially_copyable_v<BoundingBoxRecord>);
static_assert(offsetof(BoundingBoxRecord, head) == 0 &&
              sizeof(BoundingBoxRecord) == 9 * sizeof(double));

extern const RecordOps boundingBoxOps;

// Whether a ray from origin along direction must enter the box, the nearest hit so far
// lying at `limit`.
bool entersBoundingBox(const BoundingBoxRecord& box, const Vec3& origin, const Vec3& direction,
                       double limit) noexcept;

}  // namespace morvante
