// Polygon records: placement, nearest hit, shadow crossing, normal.
#pragma once

#include "primitives/flat_record.h"

namespace morvante {

// A "p" line: the flat fields, then vertexCount positions.
using PolygonRecord = FlatRecord<Vec3>;
static_assert(std::is_standard_layout_v<PolygonRecord> &&
              sizeof(PolygonRecord) == 7 * sizeof(double));

extern const RecordOps polygonOps;

// Starts a polygon record at `place` (bytesFor(vertexCount) bytes): the vertices are filled
// by the caller, then finishPolygon works out the plane and links next behind the last vertex.
inline PolygonRecord& placePolygon(void* place, std::uint32_t vertexCount) noexcept {
    return placeFlat<Vec3>(place, polygonOps, vertexCount);
}
inline void finishPolygon(PolygonRecord& polygon) noexcept {
    finishFlat(polygon);
}

}  // namespace morvante
