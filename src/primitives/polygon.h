// Polygon records: a "p" line as a flat record; its operations are in polygon.cpp.
#pragma once

#include "primitives/flat_record.h"

namespace morvante {

// A "p" line: the flat fields, then vertexCount positions.
using PolygonRecord = FlatRecord<Vec3>;
static_assert(std::is_standard_layout_v<PolygonRecord> &&
              sizeof(PolygonRecord) == 7 * sizeof(double));

extern const RecordOps polygonOps;

}  // namespace morvante
