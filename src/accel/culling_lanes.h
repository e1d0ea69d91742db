// The culling ray's box test over the eight children of a wide node at once (why it answers
// as the scalar test does, or meets more: docs/exact-walks.md, section 7).
//
// Rays whose base test may run in floats (CullingRay::floatSlabs) take it in floats, eight
// boxes to an AVX instruction: it meets every box the scalar test meets, and a few it does
// not, with entry distances no farther. The others, and the stretched tests of boxes of
// unit-direction items, take the arithmetic of CullingRay::meets lane for lane, in the same
// order and with the same min and max (the vector minimum of a and b is a < b ? a : b, as the
// scalar expression is), so each lane's answer and entry distance are exactly the scalar
// test's; directions long enough for CullingRay to bound distances instead of boxes take its
// scalar test per lane.
//
// Included only by a kernel's translation unit, after every header it needs and after its
// target pragma (this one includes none): the code below is compiled once per kernel.
#pragma once

namespace morvante {

// The float slab test's last steps, from the largest of 0 and the first sides' distances and
// the least of the limit and the other sides': the entry capped at kFloatEntryCap, then moved
// down and the exit up by kFloatWidening of themselves and kFloatTiny. Bit k set where lane k
// is met; tNear[k] its entry, widened exactly (where the entries are wanted).
template <class F, bool withEntries = true>
[[gnu::always_inline]] inline unsigned floatSlabsMet(typename F::Floats t0, typename F::Floats t1,
                                                     double* tNear) {
    using namespace allowance;
    t0 = F::min(t0, F::broadcast(kFloatEntryCap));
    t0 = F::sub(F::mul(t0, F::broadcast(1.0f - kFloatWidening)), F::broadcast(kFloatTiny));
    t1 = F::add(F::mul(t1, F::broadcast(1.0f + kFloatWidening)), F::broadcast(kFloatTiny));
    if constexpr (withEntries)
        F::storeDoubles(tNear, t0);
    return F::lessEqual(t0, t1);
}

template <class Lanes>
class CullingLanes {
   public:
    using Doubles = typename Lanes::Doubles;
    using F = typename Lanes::Floats;

    explicit CullingLanes(const CullingRay& ray) : ray_(ray) { take(); }

    // Lanes that take the ray only when prepare() is first called: those of a ray walked with
    // others, which tests no node on its own unless it walks on alone.
    struct Later {};
    CullingLanes(const CullingRay& ray, Later) : ray_(ray) {}

    // Makes them ready for meets(), if they are not yet: before a ray walked with others tests
    // a node on its own.
    void prepare() {
        if (!taken_)
            takeLate();
    }

    // Bit k set when the segment meets child k's widened box, tNear[k] where it enters (for
    // the children in use; other lanes' bits are clear).
    [[gnu::always_inline]] unsigned meets(const WideNode& node, double* tNear) const {
        return meetsWith<true>(node, tNear);
    }

    // The same for a walk that does not want the entries.
    [[gnu::always_inline]] unsigned meets(const WideNode& node) const {
        double unused[WideNode::kLanes];
        return meetsWith<false>(node, unused);
    }

   private:
    // The float test's lanes, for rays that take it, and the double ones at once for the rays
    // that do not.
    [[gnu::always_inline]] void take() {
        const CullingRay& ray = ray_;
#pragma GCC unroll 3
        for (unsigned a = 0; a < 3; ++a) {
            const double inverse = ray.inverse_[a];
            // With a finite inverse the low side is met first where it is positive.
            enters_[a] = inverse < 0.0 ? 1u : 0u;
            if (!ray.floatSlabs_)
                continue;
            // No distance farther than the double test's on the side met first, none nearer on
            // the other: the low side moves down where the inverse is positive, and up where it
            // is negative, the high side the other way.
            const bool negative = inverse < 0.0;
            nearShiftF_[a] = F::broadcast(
                CullingRay::floatShift(negative ? ray.baseHigh_[a] : ray.baseLow_[a], !negative));
            farShiftF_[a] = F::broadcast(
                CullingRay::floatShift(negative ? ray.baseLow_[a] : ray.baseHigh_[a], negative));
            inverseF_[a] = F::broadcast(static_cast<float>(inverse));
        }
        // The double tests serve the rays the float one does not, and the stretched boxes,
        // which many walks never meet: for those rays they wait for the first.
        if (!ray.floatSlabs_)
            takeDoubles();
        taken_ = true;
    }
    // Out of line: the rays walked together seldom come here.
    [[gnu::noinline]] void takeLate() {
        take();
    }

    template <bool withEntries>
    [[gnu::always_inline]] unsigned meetsWith(const WideNode& node, double* tNear) const {
        assert(taken_);
        const CullingRay& ray = ray_;
        const unsigned inUse = (1u << node.lanes) - 1u;
        const unsigned unit = node.unitLanes & inUse;
        if (!ray.stretchy_ || unit == 0)
            return (ray.floatSlabs_ ? floatSlab<withEntries>(node, tNear)
                                    : slab(node, base_, tNear)) &
                   inUse;
        if (!doublesTaken_)
            takeDoubles();
        if (!ray.long_)
            return stretched(node, unit, tNear) & inUse;
        unsigned met = slab(node, base_, tNear) & inUse & ~unit;
        for (unsigned lane = 0; lane < node.lanes; ++lane) {
            if ((unit >> lane & 1u) != 0 &&
                ray.meetsLong(node.boxOf(lane), node.flagsOf(lane), tNear[lane]))
                met |= 1u << lane;
        }
        return met;
    }

    // The ray's origin, inverse and base shifts, for the double tests.
    [[gnu::noinline]] void takeDoubles() const {
        const CullingRay& ray = ray_;
        for (unsigned a = 0; a < 3; ++a) {
            origin_[a] = Lanes::broadcast(ray.origin_[a]);
            inverse_[a] = Lanes::broadcast(ray.inverse_[a]);
            base_[0][a] = Lanes::broadcast(ray.baseLow_[a]);
            base_[1][a] = Lanes::broadcast(ray.baseHigh_[a]);
        }
        doublesTaken_ = true;
    }

    // The base slab test in floats: every lane the double test meets is met, tNear[k] at most
    // the double test's entry (docs/exact-walks.md, section 7).
    template <bool withEntries>
    [[gnu::always_inline]] unsigned floatSlab(const WideNode& node, double* tNear) const {
        typename F::Floats t0 = F::broadcast(0.0f);
        typename F::Floats t1 = F::broadcast(ray_.floatLimit_);
#pragma GCC unroll 3
        for (unsigned a = 0; a < 3; ++a) {
            const unsigned first = enters_[a];
            const auto nearer =
                F::mul(F::add(F::load(node.side[3 * first + a]), nearShiftF_[a]), inverseF_[a]);
            const auto farther = F::mul(
                F::add(F::load(node.side[3 * (1 - first) + a]), farShiftF_[a]), inverseF_[a]);
            t0 = F::max(nearer, t0);
            t1 = F::min(farther, t1);
        }
        return floatSlabsMet<F, withEntries>(t0, t1, tNear);
    }

    // CullingRay::meetsShifted, lane by lane, with each lane's shifts: shift[0] for the low
    // sides, shift[1] for the high ones.
    [[gnu::always_inline]] unsigned slab(const WideNode& node, const Doubles (&shift)[2][3],
                                         double* tNear) const {
        const CullingRay& ray = ray_;
        Doubles t0 = Lanes::broadcast(0.0);
        Doubles t1 = Lanes::broadcast(ray.limit_);
        if (!ray.anyInfinite_) {
            // The shifted low side lies below the high one (pad > 0, and rounding keeps the
            // order), so which one the ray meets first follows from the inverse's sign alone:
            // the minimum and maximum of the two distances without comparing them.
#pragma GCC unroll 3
            for (unsigned a = 0; a < 3; ++a) {
                const unsigned first = enters_[a];
                const Doubles nearer =
                    Lanes::mul(Lanes::add(Lanes::load(node.side[3 * first + a]), shift[first][a]),
                               inverse_[a]);
                const Doubles farther = Lanes::mul(
                    Lanes::add(Lanes::load(node.side[3 * (1 - first) + a]), shift[1 - first][a]),
                    inverse_[a]);
                t0 = Lanes::max(nearer, t0);
                t1 = Lanes::min(farther, t1);
            }
        } else {
            for (unsigned a = 0; a < 3; ++a) {
                const Doubles l =
                    Lanes::mul(Lanes::add(Lanes::load(node.side[a]), shift[0][a]), inverse_[a]);
                const Doubles h =
                    Lanes::mul(Lanes::add(Lanes::load(node.side[a + 3]), shift[1][a]), inverse_[a]);
                // A NaN (0 × inf) leaves the bounds as they are.
                const Doubles nan = Lanes::unordered(l, h);
                t0 = Lanes::select(nan, t0, Lanes::max(Lanes::min(l, h), t0));
                t1 = Lanes::select(nan, t1, Lanes::min(Lanes::max(h, l), t1));
            }
        }
        Lanes::store(tNear, t0);
        unsigned met = Lanes::lessEqual(
            t0, Lanes::add(t1, Lanes::mul(t1, Lanes::broadcast(allowance::kSlabSlack))));
        if (ray.anyStill_) {
            const unsigned missed = node.stillLanes & ~met & ((1u << node.lanes) - 1u);
            for (unsigned lane = 0; lane < node.lanes; ++lane)
                if ((missed >> lane & 1u) != 0 && ray.insideAlongMovingAxes(node.boxOf(lane)))
                    met |= 1u << lane;
        }
        return met;
    }

    // CullingRay::meetsStretched for the lanes in `unit`, the base shifts for the others.
    [[gnu::always_inline]] unsigned stretched(const WideNode& node, unsigned unit,
                                              double* tNear) const {
        const CullingRay& ray = ray_;
        Doubles farthest = Lanes::broadcast(0.0);
        for (unsigned a = 0; a < 3; ++a) {
            const Doubles m = Lanes::max(Lanes::sub(Lanes::load(node.side[a + 3]), origin_[a]),
                                         Lanes::sub(origin_[a], Lanes::load(node.side[a])));
            farthest = Lanes::add(farthest, Lanes::mul(m, m));
        }
        farthest =
            Lanes::mul(Lanes::sqrt(farthest), Lanes::broadcast(1.0 + allowance::kLengthSlack));
        const Doubles pad =
            Lanes::add(Lanes::broadcast(ray.basePad_),
                       Lanes::min(Lanes::mul(Lanes::broadcast(ray.reach_), farthest),
                                  Lanes::broadcast(ray.unitStretchPad_)));
        const Doubles negativePad = Lanes::sub(Lanes::broadcast(-0.0), pad);
        const Doubles unitMask = Lanes::laneMask(unit);
        Doubles shift[2][3];
        for (unsigned a = 0; a < 3; ++a) {
            shift[0][a] = Lanes::select(unitMask, Lanes::sub(negativePad, origin_[a]), base_[0][a]);
            shift[1][a] = Lanes::select(unitMask, Lanes::sub(pad, origin_[a]), base_[1][a]);
        }
        return slab(node, shift, tNear);
    }

    // The float test's shifts and inverses, by axis (rays that take it).
    typename F::Floats nearShiftF_[3];
    typename F::Floats farShiftF_[3];
    typename F::Floats inverseF_[3];
    // The double tests' (rays that take them), taken when first wanted.
    mutable Doubles origin_[3];
    mutable Doubles inverse_[3];
    mutable Doubles base_[2][3];  // the base shifts of the low and the high sides
    mutable bool doublesTaken_ = false;
    bool taken_ = false;
    const CullingRay& ray_;
    unsigned enters_[3];  // by axis, the side met first: 0 low, 1 high
};

}  // namespace morvante
