// Polygonal patch records: a polygon whose normal is blended from its vertex normals.
#pragma once

#include "primitives/flat_record.h"

namespace morvante {

// A "pp" line: the flat fields, then vertexCount PatchVertex entries.
using PatchRecord = FlatRecord<PatchVertex>;
static_assert(std::is_standard_layout_v<PatchRecord> && sizeof(PatchRecord) == 7 * sizeof(double));

extern const RecordOps patchOps;

}  // namespace morvante
