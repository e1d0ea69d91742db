// What the walks' hierarchies are built from: items with single-precision culling boxes, which
// only ever grow (outward rounding, allowances), never shrink, so that a walk that passes a box
// by never misses what a record's own test would find (docs/exact-walks.md, section 3).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "scene/records.h"

namespace morvante {

// An axis-aligned box in single precision, rounded outward from the doubles it stands for.
struct FloatBox {
    float side[6];  // the low x, y, z, then the high x, y, z

    float& low(unsigned axis) { return side[axis]; }
    float& high(unsigned axis) { return side[axis + 3]; }
    float low(unsigned axis) const { return side[axis]; }
    float high(unsigned axis) const { return side[axis + 3]; }
};

// The largest magnitude of the box's coordinates.
inline double magnitudeOf(const FloatBox& box) {
    double m = 0.0;
    for (unsigned a = 0; a < 3; ++a)
        m = std::max({m, std::fabs(double(box.low(a))), std::fabs(double(box.high(a)))});
    return m;
}

// Node flags: what the items below a node ask of a ray's allowance.
enum NodeFlags : std::uint8_t {
    kHoldsUnitDirectionTests = 1,  // some item's test takes |D| for 1 (CullingBox)
    kHoldsStillAxisTests = 2,      // some item may enter along axes the ray does not move on
    kHoldsGeneralTests = 4,        // some item's test takes D at any length
};

// What a hierarchy is given for each item: its id (for objects, its place in chain order), its
// box and its flags, the flags in the tag's low bits.
struct BvhItem {
    static constexpr unsigned kFlagBits = 3;
    static constexpr std::uint32_t kMostIds = std::uint32_t{1} << (32 - kFlagBits);

    FloatBox box;
    std::uint32_t tag;

    static BvhItem of(const FloatBox& box, std::uint32_t id, std::uint8_t flags) {
        return {box, id << kFlagBits | flags};
    }
    std::uint32_t id() const { return tag >> kFlagBits; }
    std::uint8_t flags() const { return static_cast<std::uint8_t>(tag & ((1u << kFlagBits) - 1)); }
};
static_assert(sizeof(BvhItem) == 28);

// The flags of the tests a culling box stands for.
std::uint8_t flagsOf(const CullingBox& culling);

// The culling box of a record, widened by the static allowance for its rounding and turned
// into floats outward; false when it must be tested on every walk (no box, or magnitudes the
// walks' arithmetic cannot follow).
bool cullingItemBox(const CullingBox& culling, FloatBox& box);

}  // namespace morvante
