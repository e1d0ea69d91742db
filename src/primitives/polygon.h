// Polygon records: placement, nearest hit, shadow crossing, normal.
#pragma once

#include <span>

#include "primitives/flat_record.h"

namespace morvante {

// A "p" line: the flat fields, then vertexCount positions.
struct PolygonRecord {
    FlatFields flat;  // first member: its head is the record's head

    std::span<const Vec3> vertices() const noexcept {
        return {reinterpret_cast<const Vec3*>(this + 1), flat.vertexCount};
    }
    std::span<Vec3> vertices() noexcept {
        return {reinterpret_cast<Vec3*>(this + 1), flat.vertexCount};
    }
    static std::size_t bytesFor(std::uint32_t vertexCount) noexcept {
        return sizeof(PolygonRecord) + std::size_t{vertexCount} * sizeof(Vec3);
    }
};
static_assert(std::is_standard_layout_v<PolygonRecord> && sizeof(PolygonRecord) == 7 * 8);

extern const RecordOps polygonOps;

// Starts a polygon record at `place` (bytesFor(vertexCount) bytes): the vertices are filled
// by the caller, then finishPolygon works out the plane and links next behind the last vertex.
PolygonRecord& placePolygon(void* place, std::uint32_t vertexCount) noexcept;
void finishPolygon(PolygonRecord& polygon) noexcept;

}  // namespace morvante
