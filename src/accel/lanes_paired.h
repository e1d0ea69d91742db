// Eight lanes as two of a kernel's four, and its eight floats: what a wide node's eight boxes
// are tested in.
//
// Included only by a kernel's translation unit, after its four-lane header (this one includes
// none).
#pragma once

namespace morvante {

template <class Half, class EightFloats>
struct PairedLanes {
    using Floats = EightFloats;
    using Four = Half;  // what a leaf's items are tested in (see sphere_lanes.h)
    static constexpr const char* kName = Half::kName;
    static constexpr unsigned kWidth = 8;

    struct Doubles {
        typename Half::Doubles low;   // lanes 0 to 3
        typename Half::Doubles high;  // lanes 4 to 7
    };

    // Eight floats, 32-byte aligned, each widened exactly.
    static Doubles load(const float* eight) { return {Half::load(eight), Half::load(eight + 4)}; }
    static Doubles broadcast(double v) { return {Half::broadcast(v), Half::broadcast(v)}; }
    static Doubles loadDoubles(const double* eight) {
        return {Half::loadDoubles(eight), Half::loadDoubles(eight + 4)};
    }
    static Doubles add(Doubles a, Doubles b) {
        return {Half::add(a.low, b.low), Half::add(a.high, b.high)};
    }
    static Doubles sub(Doubles a, Doubles b) {
        return {Half::sub(a.low, b.low), Half::sub(a.high, b.high)};
    }
    static Doubles mul(Doubles a, Doubles b) {
        return {Half::mul(a.low, b.low), Half::mul(a.high, b.high)};
    }
    static Doubles sqrt(Doubles a) { return {Half::sqrt(a.low), Half::sqrt(a.high)}; }
    static Doubles min(Doubles a, Doubles b) {
        return {Half::min(a.low, b.low), Half::min(a.high, b.high)};
    }
    static Doubles max(Doubles a, Doubles b) {
        return {Half::max(a.low, b.low), Half::max(a.high, b.high)};
    }
    static Doubles unordered(Doubles a, Doubles b) {
        return {Half::unordered(a.low, b.low), Half::unordered(a.high, b.high)};
    }
    static Doubles select(Doubles mask, Doubles ifSet, Doubles ifClear) {
        return {Half::select(mask.low, ifSet.low, ifClear.low),
                Half::select(mask.high, ifSet.high, ifClear.high)};
    }
    static Doubles laneMask(unsigned bits) {
        return {Half::laneMask(bits & 15u), Half::laneMask(bits >> 4)};
    }
    static unsigned lessEqual(Doubles a, Doubles b) {
        return Half::lessEqual(a.low, b.low) | Half::lessEqual(a.high, b.high) << 4;
    }
    static void store(double* eight, Doubles v) {
        Half::store(eight, v.low);
        Half::store(eight + 4, v.high);
    }
};

}  // namespace morvante
