// A ray or shadow probe as the hierarchy's node tests see it, and the allowance they give it.
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

#include "accel/bvh.h"
#include "scene/vec3.h"

namespace morvante {

// A node is passed by only where no item below it can answer the ray: its box, widened by an
// allowance for the ray's own rounding, is missed by the whole segment t ∈ [0, limit].
//
// The allowance: 2^-18 of the origin's magnitude (a record's tests round relative to the
// distances they take from the origin; the boxes carry the part relative to their own
// magnitude); 2e-7·|D| for tests that take a point 1e-7 short of a surface as on it; and, for
// items whose tests take |D| for 1, sqrt(|D|² − 1)·t, as far as their reported crossings lie
// off the surface for a longer direction (t bounded by the limit, or by 2|D|√3 times the
// origin's and the items' magnitude plus the largest radius).
class CullingRay {
   public:
    // Whether the walks' reasoning about rounding holds for this ray at all: finite numbers
    // of tame magnitude. Other rays take the plain walks.
    static bool tame(const Vec3& origin, const Vec3& direction) {
        constexpr double kTame = 0x1p100;
        const auto small = [](double v) { return std::fabs(v) <= kTame; };  // false for NaN
        return small(origin.x) && small(origin.y) && small(origin.z) && small(direction.x) &&
               small(direction.y) && small(direction.z);
    }

    // `itemMagnitude` bounds |centre| + radius of every item whose test takes |D| for 1.
    CullingRay(const Vec3& origin, const Vec3& direction, double itemMagnitude) : origin_(origin) {
        inverse_ = {1.0 / direction.x, 1.0 / direction.y, 1.0 / direction.z};
        still_[0] = direction.x == 0.0;
        still_[1] = direction.y == 0.0;
        still_[2] = direction.z == 0.0;
        anyStill_ = still_[0] || still_[1] || still_[2];
        const double kk = dot(direction, direction);
        const double k = std::sqrt(kk);
        const double originMagnitude =
            std::max({std::fabs(origin.x), std::fabs(origin.y), std::fabs(origin.z)});
        basePad_ = 0x1p-18 * originMagnitude + 2e-7 * std::max(1.0, k);
        constexpr double kUnitRoundoff = 0x1p-53;
        const double excess = kk - 1.0 + 4.0 * kUnitRoundoff * kk;
        stretch_ = excess > 0.0 ? std::sqrt(excess) * (1.0 + 0x1p-20) : 0.0;
        tBound_ =
            (2.0 * k * 1.7320508075688774 * (originMagnitude + itemMagnitude) + itemMagnitude) *
            (1.0 + 0x1p-20);
        setLimit(std::numeric_limits<double>::infinity());
    }

    // The segment now ends at `limit` (a nearer hit was found, or the light's distance).
    void setLimit(double limit) {
        limit_ = limit + limit * 0x1p-30;  // +inf stays +inf
        unitPad_ = basePad_ + stretch_ * std::min(limit, tBound_);
    }
    double limit() const { return limit_; }

    // Whether the segment meets the node's widened box; tNear is where it enters.
    bool meets(const BvhNode& node, double& tNear) const {
        const double pad = (node.flags & kHoldsUnitDirectionTests) != 0 ? unitPad_ : basePad_;
        double t0 = 0.0;
        double t1 = limit_;
        for (unsigned a = 0; a < 3; ++a) {
            const double o = origin_[a];
            const double inv = inverse_[a];
            double near = (double(node.box.low[a]) - pad - o) * inv;
            double far = (double(node.box.high[a]) + pad - o) * inv;
            if (inv < 0.0)
                std::swap(near, far);
            // A NaN (origin on the plane of a still axis) leaves the bounds as they are.
            t0 = near > t0 ? near : t0;
            t1 = far < t1 ? far : t1;
        }
        t1 = t1 + t1 * 0x1p-40;
        tNear = t0;
        if (t0 <= t1)
            return true;
        return (node.flags & kHoldsStillAxisTests) != 0 && anyStill_ && insideAlongMovingAxes(node);
    }

   private:
    // A bounding box may be entered by a ray that starts outside it only along axes on which
    // the ray does not move.
    bool insideAlongMovingAxes(const BvhNode& node) const {
        for (unsigned a = 0; a < 3; ++a) {
            if (still_[a])
                continue;
            const double o = origin_[a];
            if (o < double(node.box.low[a]) - basePad_ || o > double(node.box.high[a]) + basePad_)
                return false;
        }
        return true;
    }

    Vec3 origin_;
    Vec3 inverse_;
    bool still_[3];
    bool anyStill_;
    double basePad_;
    double stretch_;
    double tBound_;
    double limit_ = 0.0;
    double unitPad_ = 0.0;
};

}  // namespace morvante
