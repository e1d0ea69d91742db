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

// Where an object's operations can find it, for walks that skip what a ray cannot meet: every
// hit point O + t·D that its intersect operation reports, and every point of a crossing that
// its shadow operation counts, lies in [low, high] up to the rounding of the ray's own
// arithmetic, which those walks allow for, relative to the magnitudes of the ray's origin and
// of the box, plus an absolute 1e-6.
struct CullingBox {
    Vec3 low;
    Vec3 high;
    bool never = false;       // its operations provably never hit nor cross: leave it out
    bool everywhere = false;  // no box can be given: test it on every ray
    // Its tests take |D| for 1: for a longer direction its hits lie farther out, at up to
    // sqrt(|D|² − 1)·t beyond the box (the walks allow for that too).
    bool assumesUnitDirection = false;
    // Along an axis on which the direction is exactly 0 it may answer as if the box had no
    // bounds there (the bounding box's candidate-plane test does).
    bool unboundedAlongStillAxes = false;
};

// One table per record kind. A walk calls the current record's operation, which names the next.
struct RecordOps {
    const RecordHead* (*intersect)(const RecordHead& self, WalkState& walk) noexcept;
    ShadowStep (*shadow)(const RecordHead& self, WalkState& walk) noexcept;
    Vec3 (*normal)(const RecordHead& self, const RayState& ray) noexcept;  // objects only
    RecordRole role = RecordRole::other;
    std::size_t (*bytes)(const RecordHead& self) noexcept = nullptr;  // its size in the arena
    // Objects only: the record a walk goes on with after this one.
    const RecordHead* (*next)(const RecordHead& self) noexcept = nullptr;
    // Objects only, for the accelerated walks: how often the probe's segment crosses the
    // surface, as the shadow operation counts it (which is this count, then attenuate), and
    // the box of the record's hits.
    int (*crossings)(const RecordHead& self, const WalkState& walk) noexcept = nullptr;
    CullingBox (*cullingBox)(const RecordHead& self) noexcept = nullptr;
};

// The size of a record kind that has no variable part.
template <class Record>
std::size_t fixedBytes(const RecordHead&) noexcept {
    return sizeof(Record);
}

// The shadow operation of an object kind, from its crossing count: the object being lit is
// passed over; a crossing of an opaque surface ends the walk with 0.
template <int (*crossings)(const RecordHead&, const WalkState&) noexcept,
          const RecordHead* (*nextOf)(const RecordHead&) noexcept>
ShadowStep objectShadow(const RecordHead& self, WalkState& walk) noexcept;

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

template <int (*crossings)(const RecordHead&, const WalkState&) noexcept,
          const RecordHead* (*nextOf)(const RecordHead&) noexcept>
ShadowStep objectShadow(const RecordHead& self, WalkState& walk) noexcept {
    const RecordHead* const next = nextOf(self);
    if (&self == walk.ray.hitObject)
        return {next, 0.0};
    const int count = crossings(self, walk);
    if (count == 0)
        return {next, 0.0};
    return attenuate(walk, next, count);
}

}  // namespace morvante
