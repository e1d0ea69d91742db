// Polygonal patch records: a polygon whose normal is blended from its vertex normals.
#pragma once

#include <span>

#include "primitives/flat_record.h"

namespace morvante {

struct PatchVertex {
    Vec3 position;
    Vec3 normal;  // as read: not normalised
};

// A "pp" line: the flat fields, then vertexCount PatchVertex entries.
struct PatchRecord {
    FlatFields flat;

    std::span<const PatchVertex> vertices() const noexcept {
        return {reinterpret_cast<const PatchVertex*>(this + 1), flat.vertexCount};
    }
    std::span<PatchVertex> vertices() noexcept {
        return {reinterpret_cast<PatchVertex*>(this + 1), flat.vertexCount};
    }
    static std::size_t bytesFor(std::uint32_t vertexCount) noexcept {
        return sizeof(PatchRecord) + std::size_t{vertexCount} * sizeof(PatchVertex);
    }
};
static_assert(std::is_standard_layout_v<PatchRecord> && sizeof(PatchRecord) == 7 * 8);

extern const RecordOps patchOps;

// As placePolygon and finishPolygon.
PatchRecord& placePatch(void* place, std::uint32_t vertexCount) noexcept;
void finishPatch(PatchRecord& patch) noexcept;

}  // namespace morvante
