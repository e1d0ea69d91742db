// The head every chain record starts with, its kind's operations, and the kinds of this folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "scene/vec3.h"
#include "scene/walk_state.h"

namespace morvante {

struct RecordOps;

// First member of every chain record: a record and its head are pointer-interconvertible.
struct RecordHead {
    const RecordOps* ops;
};

// What a shadow operation hands back: the record to go on with, or nullptr with the result.
struct ShadowStep {
    const RecordHead* next;
    double transmission;  // meaningful only when next is nullptr
};

// What a record is to a walk: a geometric object, a bounding volume, or neither (a material
// record, the chain's end).
enum class RecordRole : std::uint8_t { other, object, volume };

// One table per record kind. A walk calls the current record's operation, which names the next.
struct RecordOps {
    const RecordHead* (*intersect)(const RecordHead& self, WalkState& walk) noexcept;
    ShadowStep (*shadow)(const RecordHead& self, WalkState& walk) noexcept;
    Vec3 (*normal)(const RecordHead& self, const RayState& ray) noexcept;  // objects only
    RecordRole role = RecordRole::other;
};

// An "f" line. It has no next: the record after it begins right after its last field.
struct MaterialRecord {
    RecordHead head;
    Color diffuse;           // fill colour times Kd
    Color ambient;           // fill colour times the single-precision 0.1
    double specular;         // Ks: the mirror share and the highlight weight
    double shine;            // Phong exponent
    double transmission;     // T: the share passed through, in shadows and refraction
    double refractionIndex;  // index of refraction of the material's medium
};
static_assert(std::is_standard_layout_v<MaterialRecord> &&
              std::is_trivially_copyable_v<MaterialRecord>);
static_assert(offsetof(MaterialRecord, head) == 0 && sizeof(MaterialRecord) == 11 * sizeof(double));

// Ends every walk: the nearest-hit walk stops, the shadow walk yields the probe's transmission.
struct ChainEnd {
    RecordHead head;
};
static_assert(std::is_standard_layout_v<ChainEnd> && sizeof(ChainEnd) == 8);

// A point light, stored below the chain's free space, outside the chain.
struct LightRecord {
    Vec3 position;
    Color color;
};
static_assert(std::is_trivially_copyable_v<LightRecord> && sizeof(LightRecord) == 48);

extern const RecordOps materialOps;
extern const RecordOps chainEndOps;

// The record that follows a material record in the chain.
inline const RecordHead* recordAfter(const MaterialRecord& material) {
    return reinterpret_cast<const RecordHead*>(reinterpret_cast<const std::byte*>(&material) +
                                               sizeof(MaterialRecord));
}

// A shadow walk's outcome for a crossing of a surface with material transmission T, counted
// `crossings` times: an opaque material ends the walk with 0 at once.
inline ShadowStep attenuate(WalkState& walk, const RecordHead* next, int crossings) {
    const double t = walk.currentMaterial->transmission;
    if (t == 0.0)
        return {nullptr, 0.0};
    for (int i = 0; i < crossings; ++i) walk.probe.transmission *= t;
    return {next, 0.0};
}

}  // namespace morvante
