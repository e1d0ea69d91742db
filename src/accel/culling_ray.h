// A ray or shadow probe as the hierarchy's node tests see it, and the allowance they give it
// (the allowances are derived in docs/exact-walks.md, sections 4 to 7).
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "accel/culling_items.h"
#include "scene/culling_allowances.h"
#include "scene/vec3.h"

namespace morvante {

// A node is passed by only where no item below it can answer the ray: its box, widened by an
// allowance for the ray's own rounding, is missed by the whole segment t ∈ [0, limit].
//
// The allowance: 2^-18 of the origin's magnitude (a record's tests round relative to the
// distances they take from the origin; the boxes carry the part relative to their own
// magnitude); 2e-7·|D| for tests that take a point 1e-7 short of a surface as on it; and, for
// items whose tests take |D| for 1, as far as their reported crossings lie off the surface for
// a longer direction D = k·u. Such a test, solving t² − 2t D·L + L·L − r² = 0 with L = C − O,
// finds the crossings of the unit ray O + s·u (s = k·t) with the sphere of centre
// O + k²L and radius k·sqrt(r² + (k² − 1)L·L): a crossing lies within (k² − 1 + k·sqrt(k² − 1)
// + k − 1)·|L| of the box that holds the sphere, and within sqrt(k² − 1)·t of the sphere
// itself (t bounded by the limit, or by 2k√3 times the origin's and the items' magnitude plus
// the largest radius).
//
// Directions much longer than that (deep reflections off tiny spheres reach |D| = 10^5) would
// leave such boxes nothing to cull. For them the node bounds the distance itself: the tests
// report b − sqrt(b² − c) at the least, with b = D·L and c = L·L − r², which falls as b grows
// and rises with c, so the box's largest b and smallest c bound it from below (see
// nearestUnitCrossing).
class CullingRay {
   public:
    // Whether the walks' reasoning about rounding holds for this ray at all: finite numbers
    // of tame magnitude. Other rays take the plain walks.
    static bool tame(const Vec3& origin, const Vec3& direction) {
        const auto small = [](double v) {
            return std::fabs(v) <= allowance::kTameMagnitude;  // false for NaN
        };
        return small(origin.x) && small(origin.y) && small(origin.z) && small(direction.x) &&
               small(direction.y) && small(direction.z);
    }

    // For a tame ray; `itemMagnitude` bounds |centre| + radius of every item whose test takes
    // |D| for 1.
    CullingRay(const Vec3& origin, const Vec3& direction, double itemMagnitude) {
        takeAxes(origin, direction);
        anyStill_ = still_[0] || still_[1] || still_[2];
        // 1/D overflows for D = 0 (and for subnormal D): then 0 × inf can give NaN.
        anyInfinite_ = !std::isfinite(inverse_[0]) || !std::isfinite(inverse_[1]) ||
                       !std::isfinite(inverse_[2]);
        const double kk = dot(direction, direction);
        const double originMagnitude =
            std::max({std::fabs(origin.x), std::fabs(origin.y), std::fabs(origin.z)});
        using namespace allowance;
        const double excess = kk - 1.0 + 4.0 * kUnitRoundoff * kk;
        // Within 2^-40 of unit length, sqrt(|D|² − 1)·t stays below 2^-20 t, which the
        // relative allowance of the origin and the box covers: one allowance serves all.
        stretchy_ = excess > kUnitExcess;
        long_ = !(excess <= kLongExcess);
        hopeless_ = !(kk <= kHopelessSquare);
        limit_ = std::numeric_limits<double>::infinity();
        floatLimit_ = std::numeric_limits<float>::infinity();
        if (long_) {
            length_ = std::sqrt(kk) * (1.0 + kLengthSlack);
            basePad_ = kOriginRelative * originMagnitude + kShortOfSurfacePerLength * length_;
            setBaseShifts(originMagnitude);
            return;
        }
        // kk ≥ |D| when |D| ≥ 1: no square root for the common case.
        basePad_ = kOriginRelative * originMagnitude + kShortOfSurfacePerLength * std::max(1.0, kk);
        setBaseShifts(originMagnitude);
        if (!stretchy_)
            return;
        const double k = std::sqrt(kk);
        stretch_ = std::sqrt(excess) * (1.0 + kBoundSlack);
        reach_ = (excess + k * stretch_ + (k - 1.0)) * (1.0 + kBoundSlack);
        tBound_ =
            (2.0 * k * 1.7320508075688774 * (originMagnitude + itemMagnitude) + itemMagnitude) *
            (1.0 + kBoundSlack);
        setLimit(limit_);
    }

    // A direction so long that the rounding of sphere-like tests hides where they cross:
    // nothing could be culled, but for the spheres' nearest hits (reportHits); such probes take
    // the plain walk.
    bool hopeless() const { return hopeless_; }

    // Whether every box is met by the slab test on the base shifts alone, with no axis the ray
    // does not move on and no infinite inverse: what rays tested together must have.
    bool plainSlabs() const { return !stretchy_ && !anyStill_ && !anyInfinite_; }

    // Whether the node tests on the base shifts may run in floats (docs/exact-walks.md,
    // section 7): inverses none tiny or huge, so finite, and shifts of moderate magnitude.
    bool floatSlabs() const { return floatSlabs_; }

    // Whether the boxes met are those of objects for a nearest hit: then, for a long direction,
    // boxes of spheres are passed by also where no sphere in them can report a hit within the
    // limit by the bounds of leastReportedDistance.
    void reportHits(bool hits) { reportsHits_ = hits; }

    // The segment now ends at `limit` (a nearer hit was found, or the light's distance).
    void setLimit(double limit) {
        limit_ = limit + limit * allowance::kLimitSlack;  // +inf stays +inf
        floatLimit_ = floatAbove(limit_);
        if (stretchy_)
            unitStretchPad_ = stretch_ * std::min(limit, tBound_);
    }
    double limit() const { return limit_; }

    // Whether the segment meets the box, widened, of items with these flags; tNear is where it
    // enters.
    [[gnu::always_inline]] bool meets(const FloatBox& box, std::uint8_t flags,
                                      double& tNear) const {
        const bool unit = (flags & kHoldsUnitDirectionTests) != 0;
        if (stretchy_ && unit)
            return long_ ? meetsLong(box, flags, tNear) : meetsStretched(box, flags, tNear);
        return meetsShifted(box, flags, baseLow_, baseHigh_, tNear);
    }

    // The least float at or above v, and the largest at or below it (v not NaN).
    static float floatAbove(double v) {
        const auto f = static_cast<float>(v);
        return static_cast<double>(f) < v ? nextFloat(f, 1) : f;
    }
    static float floatBelow(double v) {
        const auto f = static_cast<float>(v);
        return static_cast<double>(f) > v ? nextFloat(f, -1) : f;
    }

   private:
    template <class Lanes>
    friend class CullingLanes;

    template <class Lanes>
    friend class BundleLanes;

    // A shift for the float test: moved away from the box, down or up, by kFloatShiftNudge of
    // itself and kFloatShiftFloor, then rounded to a float, which only moves the plane further
    // out (docs/exact-walks.md, section 7).
    static float floatShift(double shift, bool down) {
        using namespace allowance;
        const double nudge = std::fabs(shift) * kFloatShiftNudge + kFloatShiftFloor;
        return static_cast<float>(down ? shift - nudge : shift + nudge);
    }

    // The float next to a finite f, up (way 1) or down (way -1).
    static float nextFloat(float f, int way) {
        if (f == 0.0f)
            return std::numeric_limits<float>::denorm_min() * static_cast<float>(way);
        const auto bits = std::bit_cast<std::uint32_t>(f);
        const bool away = (f > 0.0f) == (way > 0);
        return std::bit_cast<float>(away ? bits + 1u : bits - 1u);
    }

    // The slab test on the box's planes moved by the shifts: the distances to the low and the
    // high plane of each axis, whichever comes first along the ray. A NaN (the origin on a plane
    // of an axis it does not move on, 0 × inf) leaves the bounds as they are.
    [[gnu::always_inline]] bool meetsShifted(const FloatBox& box, std::uint8_t flags,
                                             const double* lowShift, const double* highShift,
                                             double& tNear) const {
        const double lx = (double(box.low(0)) + lowShift[0]) * inverse_[0];
        const double hx = (double(box.high(0)) + highShift[0]) * inverse_[0];
        const double ly = (double(box.low(1)) + lowShift[1]) * inverse_[1];
        const double hy = (double(box.high(1)) + highShift[1]) * inverse_[1];
        const double lz = (double(box.low(2)) + lowShift[2]) * inverse_[2];
        const double hz = (double(box.high(2)) + highShift[2]) * inverse_[2];
        double t0 = 0.0;
        double t1 = limit_;
        if (!anyInfinite_) {  // no NaN can arise
            const double nx = lx < hx ? lx : hx;
            const double fx = lx < hx ? hx : lx;
            const double ny = ly < hy ? ly : hy;
            const double fy = ly < hy ? hy : ly;
            const double nz = lz < hz ? lz : hz;
            const double fz = lz < hz ? hz : lz;
            t0 = nx > t0 ? nx : t0;
            t0 = ny > t0 ? ny : t0;
            t0 = nz > t0 ? nz : t0;
            t1 = fx < t1 ? fx : t1;
            t1 = fy < t1 ? fy : t1;
            t1 = fz < t1 ? fz : t1;
        } else {
            t0 = nearer(lx, hx) > t0 ? nearer(lx, hx) : t0;
            t1 = farther(lx, hx) < t1 ? farther(lx, hx) : t1;
            t0 = nearer(ly, hy) > t0 ? nearer(ly, hy) : t0;
            t1 = farther(ly, hy) < t1 ? farther(ly, hy) : t1;
            t0 = nearer(lz, hz) > t0 ? nearer(lz, hz) : t0;
            t1 = farther(lz, hz) < t1 ? farther(lz, hz) : t1;
        }
        tNear = t0;
        if (t0 <= t1 + t1 * allowance::kSlabSlack)
            return true;
        return (flags & kHoldsStillAxisTests) != 0 && anyStill_ && insideAlongMovingAxes(box);
    }
    // Of a slab's two distances; NaN when either is.
    static double nearer(double a, double b) { return a < b ? a : b != b ? b : b < a ? b : a; }
    static double farther(double a, double b) { return a > b ? a : b != b ? b : b > a ? b : a; }

    // A longer direction: the smaller of the limit's allowance and the distance's.
    [[gnu::noinline]] bool meetsStretched(const FloatBox& box, std::uint8_t flags,
                                          double& tNear) const {
        double farthest = 0.0;
        for (unsigned a = 0; a < 3; ++a) {
            const double m =
                std::max(origin_[a] - double(box.low(a)), double(box.high(a)) - origin_[a]);
            farthest += m * m;
        }
        farthest = std::sqrt(farthest) * (1.0 + allowance::kLengthSlack);
        const double pad = basePad_ + std::min(unitStretchPad_, reach_ * farthest);
        double lowShift[3];
        double highShift[3];
        shifts(pad, lowShift, highShift);
        return meetsShifted(box, flags, lowShift, highShift, tNear);
    }

    // A much longer direction: the bound on the distances of the items whose tests take |D|
    // for 1, and the widened box for the others.
    [[gnu::noinline]] bool meetsLong(const FloatBox& box, std::uint8_t flags, double& tNear) const {
        // For a nearest hit both bounds hold (the distance reported is the near crossing or
        // lies beyond it): the larger serves.
        const double nearest = reportsHits_
                                   ? std::max(nearestUnitCrossing(box), leastReportedDistance(box))
                                   : nearestUnitCrossing(box);
        const bool unitMeets = !(nearest >= limit_ && nearest > allowance::kNoCrossingBelow);
        double slabNear = 0.0;
        if ((flags & kHoldsGeneralTests) == 0 ||
            !meetsShifted(box, flags, baseLow_, baseHigh_, slabNear)) {
            tNear = nearest;
            return unitMeets;
        }
        tNear = unitMeets ? std::min(nearest, slabNear) : slabNear;
        return true;
    }

    // Factors that move a computed bound past its own rounding, up or down.
    static constexpr double kUp = 1.0 + 0x1p-50;
    static constexpr double kDown = 1.0 - 0x1p-50;

    // A box as seen from the origin: the squares of its distance and of its farthest point's,
    // the least and largest D·(x − O) over it, and Σ |D_a|·max |x_a − O_a| (each as computed).
    struct FromOrigin {
        double gapSquared = 0.0;
        double reachSquared = 0.0;
        double lowB = 0.0;
        double highB = 0.0;
        double scale = 0.0;

        FromOrigin(const CullingRay& ray, const FloatBox& box) {
            for (unsigned a = 0; a < 3; ++a) {
                const double toLow = double(box.low(a)) - ray.origin_[a];
                const double toHigh = double(box.high(a)) - ray.origin_[a];
                const double gap = std::max({toLow, -toHigh, 0.0});
                const double farthest = std::max(-toLow, toHigh);
                gapSquared += gap * gap;
                reachSquared += farthest * farthest;
                const double atLow = ray.direction_[a] * toLow;
                const double atHigh = ray.direction_[a] * toHigh;
                lowB += std::min(atLow, atHigh);
                highB += std::max(atLow, atHigh);
                scale +=
                    std::fabs(ray.direction_[a]) * std::max(std::fabs(toLow), std::fabs(toHigh));
            }
        }
    };

    // Below every distance a sphere-like test (a sphere's, a bounding sphere's) can report for
    // a ball inside the box; -inf where no bound is known, +inf where none can be reported.
    //
    // The test computes l = C − O, b = D·l, d = b² − l·l + r² (in either order), s = √d and
    // reports b − s or, where that is at most 1e-7, b + s. With B above every computed |b| over
    // the box and F its farthest point, the rounded d lies within E = ε·(B² + 4F²) of b² − c
    // (ε = kLongBoundSlack, c = l·l − r² at least the square of the box's distance), so
    // b − s ≥ f(b, c − E) − ε·B with f(b, x) = x / (b + sqrt(b² − x)): f falls as b grows and
    // rises with x, so the largest b over the box and the smallest c bound every ball's. Where
    // c − E > 0 a ball with b ≤ 0 has s ≤ −b, so b + s ≤ 0 is not reported either.
    double nearestUnitCrossing(const FloatBox& box) const {
        constexpr double kSlack = allowance::kLongBoundSlack;
        constexpr double kUnknown = -std::numeric_limits<double>::infinity();
        const FromOrigin from(*this, box);
        const double reach = std::sqrt(from.reachSquared) * (1.0 + kSlack);
        // The rounding of the test's b (and of l) and of these sums, within 9u of the scale.
        const double bSlack = 9.0 * allowance::kUnitRoundoff * from.scale;
        const double mostB = (from.highB + bSlack) * kUp;
        const double largestB =
            (std::max(std::fabs(from.lowB), std::fabs(from.highB)) + bSlack) * kUp;
        const double leastC = from.gapSquared * (1.0 - kSlack) -
                              kSlack * (largestB * largestB + 4.0 * (reach * reach)) * kUp;
        if (!(leastC > 0.0))
            return kUnknown;  // the origin may lie in a ball, or rounding may hide it
        if (!(mostB > 0.0))
            return std::numeric_limits<double>::infinity();
        const double bb = mostB * mostB;
        if (bb * (1.0 + kSlack) < leastC)
            return std::numeric_limits<double>::infinity();  // d < 0 for every ball
        const double denominator =
            (mostB + std::sqrt(std::max(0.0, bb - leastC) + kSlack * bb)) * (1.0 + kSlack);
        const double least = leastC / denominator * (1.0 - kSlack) - kSlack * largestB;
        return least > 0.0 ? least * (1.0 - kSlack) : kUnknown;
    }

    // Below every distance a sphere's nearest-hit test can report for a ball inside the box,
    // for a long direction; -inf where no bound is known, +inf where it reports none. The
    // test computes l = C − O, b = D·l, d = (b² − l·l) + r², s = √d, and reports b + s where
    // b − s is at most 1e-7, else b − s (docs/exact-walks.md, section 6, derives the bounds).
    // With the origin outside the box, R² bounding l·l and r², and b̂ the computed b:
    // - once b̂² ≥ 2^56·R², l·l and r² vanish in d's roundings: d = b̂², s = |b̂| exactly
    //   (√(x²) = |x| in binary rounding), so a ball ahead reports 2b̂, one behind nothing;
    // - ahead, b̂ − s ≤ 2u·b̂ + R²/(2b̂) + u·(b̂ + R), closely (below); where that is at most
    //   1e-7 the test reports b + s, at least 2b̂(1 − 4u) − 1.02·R²/b̂;
    // - behind, b̂ + s ≤ 3u·|b̂| + 5u·R²/|b̂| (l·l > r² there); at most 1e-7, nothing.
    double leastReportedDistance(const FloatBox& box) const {
        using allowance::kUnitRoundoff;
        constexpr double u = kUnitRoundoff;
        constexpr double kUnknown = -std::numeric_limits<double>::infinity();
        constexpr double kNone = std::numeric_limits<double>::infinity();
        constexpr double kEpsilon = 1e-7;  // kDistanceEpsilon, which the tests compare with
        const FromOrigin from(*this, box);
        const double reachSquared = from.reachSquared;
        double lowB = from.lowB;
        double highB = from.highB;
        const double scale = from.scale;
        if (!(from.gapSquared > 0.0))
            return kUnknown;  // the origin may lie in a ball
        // The rounding of b̂ (and of l), and of these sums, within 9u of the scale.
        lowB -= 9.0 * u * scale;
        highB += 9.0 * u * scale;
        const double r2 = reachSquared * (1.0 + 0x1p-46);  // above l·l as rounded, and r²
        if (lowB > 0.0) {
            if (lowB * lowB * kDown >= 0x1p56 * r2)
                return 2.0 * lowB;
            // d ≥ y = b̂²(1 − 4u) − R²(1 + 4u), so b̂ − s ≤ (4u·b̂² + (1 + 4u)R²) / (b̂ + √y)
            // + u·(b̂ + R)(1 + 2u): the fraction's R² part is largest at the least b̂, its b̂²
            // part at most 4u·b̂ / (1 + √y / b̂), and √y / b̂ grows with b̂. y is computed
            // below its value, √y 0 where it is not known positive.
            const double y = lowB * lowB * (1.0 - 8.0 * u) - r2 * (1.0 + 8.0 * u);
            const double root = y > 0.0 ? std::sqrt(y) * kDown : 0.0;
            const double reach = std::sqrt(r2) * kUp;
            const double nearAtMost =
                ((4.0 * u * highB * lowB + (1.0 + 4.0 * u) * r2) / (lowB + root) +
                 u * (1.0 + 2.0 * u) * (highB + reach)) *
                kUp;
            if (nearAtMost <= kEpsilon)
                return (2.0 * lowB * (1.0 - 4.0 * u) - 1.02 * r2 / lowB) * kDown;
            return kUnknown;
        }
        if (highB < 0.0) {
            if (highB * highB * kDown >= 0x1p56 * r2)
                return kNone;
            const double farAtMost = (3.0 * u * -lowB + 5.0 * u * r2 / -highB) * kUp;
            if (farAtMost <= kEpsilon)
                return kNone;
        }
        return kUnknown;
    }

    // The origin, the direction and its inverse, axis by axis. (Every ray is made here, and
    // the loops of these few set-up functions are unrolled to keep their arrays in registers.)
    void takeAxes(const Vec3& origin, const Vec3& direction) {
#pragma GCC unroll 3
        for (unsigned a = 0; a < 3; ++a) {
            origin_[a] = origin[a];
            direction_[a] = direction[a];
            inverse_[a] = 1.0 / direction_[a];
            still_[a] = direction_[a] == 0.0;
        }
    }

    // What the planes of a box widened by `pad` are shifted by before the division: the low
    // plane moves down by pad, the high one up, both less the origin.
    void shifts(double pad, double* low, double* high) const {
#pragma GCC unroll 3
        for (unsigned a = 0; a < 3; ++a) {
            low[a] = -pad - origin_[a];
            high[a] = pad - origin_[a];
        }
    }

    // The shifts of the base widening, and whether its tests may run in floats: inverses of
    // magnitude 2^-20 to 2^120 (so finite) from an origin of tame magnitude. Then |D| < 2^21 and
    // every shift, at most the origin's magnitude and its pad, lies below 2^101.
    void setBaseShifts(double originMagnitude) {
        using namespace allowance;
        shifts(basePad_, baseLow_, baseHigh_);
        const double x = std::fabs(inverse_[0]);
        const double y = std::fabs(inverse_[1]);
        const double z = std::fabs(inverse_[2]);
        const double least = x < y ? (x < z ? x : z) : (y < z ? y : z);
        const double most = x > y ? (x > z ? x : z) : (y > z ? y : z);
        floatSlabs_ = (least >= kFloatInverseLeast) & (most <= kFloatInverseMost) &
                      (originMagnitude <= kTameMagnitude);
    }

    // A bounding box may be entered by a ray that starts outside it only along axes on which
    // the ray does not move.
    bool insideAlongMovingAxes(const FloatBox& box) const {
        for (unsigned a = 0; a < 3; ++a) {
            if (still_[a])
                continue;
            const double o = origin_[a];
            if (o < double(box.low(a)) - basePad_ || o > double(box.high(a)) + basePad_)
                return false;
        }
        return true;
    }

    double origin_[3];
    double direction_[3];

    double inverse_[3];
    bool still_[3];
    bool anyStill_;
    bool anyInfinite_;
    bool floatSlabs_;
    double basePad_;
    bool long_;
    bool hopeless_;
    bool stretchy_;
    bool reportsHits_ = false;
    double length_ = 0.0;  // |D| or just above it, for long directions
    double stretch_ = 0.0;
    double reach_ = 0.0;
    double tBound_ = 0.0;
    double limit_ = 0.0;
    float floatLimit_ = 0.0f;  // at least limit_
    double unitStretchPad_ = 0.0;
    double baseLow_[3];
    double baseHigh_[3];
};

}  // namespace morvante
