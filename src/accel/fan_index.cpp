// Which fan triangles of a polygon or patch can hold a point, by its direction from P0.
#include "accel/fan_index.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "scene/culling_allowances.h"

namespace morvante {

namespace {

using allowance::kFanNearRadiusOverSlack;

// A pseudo-angle of (x, y) ≠ (0, 0) in [0, 4): monotone in the angle, a quarter turn a unit,
// its slope against the angle between 1/2 and 1.
double pseudoAngle(double x, double y) {
    if (y >= 0.0)
        return x >= 0.0 ? y / (x + y) : 1.0 + (-x) / (-x + y);
    return x < 0.0 ? 2.0 + (-y) / (-x - y) : 3.0 + x / (x - y);
}

// Above the largest coordinate, in magnitude, of any point the triangle's test accepts: its
// vertices' largest, plus the slack by which an accepted point may lie outside the triangle
// (a distance, so no coordinate lies farther out); +inf where no bound holds (a NaN vertex).
double reachOf(const FanTriangleReach& t) {
    const double largest =
        std::max({std::fabs(t.aU), std::fabs(t.aV), std::fabs(t.bU), std::fabs(t.bV)});
    const double reach = (largest + t.slack) * (1.0 + allowance::kFanReachRounding);
    return reach <= std::numeric_limits<double>::max() ? reach
                                                       : std::numeric_limits<double>::infinity();
}

}  // namespace

FanIndex::FanIndex(const std::vector<FanTriangleReach>& triangles) {
    const auto count = static_cast<std::uint32_t>(triangles.size());
    bins_ = std::clamp<std::uint32_t>(4 * count, 16, 1024);
    double largestSlack = 0.0;
    for (const FanTriangleReach& t : triangles)
        if (!t.never && std::isfinite(t.slack))
            largestSlack = std::max(largestSlack, t.slack);
    nearRadius_ = kFanNearRadiusOverSlack * largestSlack;
    if (!(nearRadius_ > 0.0))
        nearRadius_ = std::numeric_limits<double>::infinity();  // the bins never serve
    // The widening of a sector, in pseudo-angle: asin(slack / R0) ≤ 2 slack / R0 ≤ 2^-19,
    // and the rounding of the pseudo-angles themselves.
    const double widening = 2.0 / kFanNearRadiusOverSlack + allowance::kPseudoAngleRounding;
    const double perUnit = bins_ / 4.0;
    std::vector<std::vector<std::uint32_t>> lists(bins_);
    std::vector<double> reaches(bins_, 0.0);
    for (std::uint32_t i = 0; i < count; ++i) {
        const FanTriangleReach& t = triangles[i];
        if (t.never)
            continue;
        const std::uint32_t k = i + 2;
        const bool bounded = std::isfinite(t.slack) && !(t.aU == 0.0 && t.aV == 0.0) &&
                             !(t.bU == 0.0 && t.bV == 0.0);
        double low = 0.0;
        double high = 4.0;
        if (bounded) {
            const double qa = pseudoAngle(t.aU, t.aV);
            const double qb = pseudoAngle(t.bU, t.bV);
            low = std::min(qa, qb);
            high = std::max(qa, qb);
            // A sector of nearly half a turn is taken whole: which way round it goes could
            // hang on the rounding.
            if (std::fabs(high - low - 2.0) < allowance::kHalfTurnMargin) {
                low = 0.0;
                high = 4.0;
            } else if (high - low > 2.0) {  // the sector runs through the direction of +U
                const double wrapped = high;
                high = low + 4.0;
                low = wrapped;
            }
            low -= widening;
            high += widening;
        }
        const double reach = reachOf(t);
        if (!bounded || high - low >= 4.0) {
            for (std::uint32_t bin = 0; bin < bins_; ++bin) {
                lists[bin].push_back(k);
                reaches[bin] = std::max(reaches[bin], reach);
            }
            continue;
        }
        // Bins from low to high, around through 0 when the range does.
        const auto first = static_cast<std::int64_t>(std::floor(low * perUnit));
        const auto last = static_cast<std::int64_t>(std::floor(high * perUnit));
        for (std::int64_t b = first; b <= last; ++b) {
            const auto bin = static_cast<std::uint32_t>(((b % bins_) + bins_) % bins_);
            if (lists[bin].empty() || lists[bin].back() != k)
                lists[bin].push_back(k);
            reaches[bin] = std::max(reaches[bin], reach);
        }
    }
    starts_.reserve(bins_ + 1);
    starts_.push_back(0);
    reaches_ = std::move(reaches);
    for (auto& list : lists) {
        std::sort(list.begin(), list.end());
        list.erase(std::unique(list.begin(), list.end()), list.end());
        triangles_.insert(triangles_.end(), list.begin(), list.end());
        starts_.push_back(static_cast<std::uint32_t>(triangles_.size()));
    }
}

FanIndex::Walker FanIndex::walk(std::uint32_t count, double pU, double pV) const {
    // Near P0, or NaN: every triangle.
    if (std::isnan(pU) || std::isnan(pV) ||
        !(std::fabs(pU) >= nearRadius_ || std::fabs(pV) >= nearRadius_))
        return {nullptr, nullptr, 2, count};
    // As the bins were filled: a pseudo-angle of 4 after rounding is bin 0 again.
    auto bin = static_cast<std::uint32_t>(pseudoAngle(pU, pV) * (bins_ / 4.0));
    if (bin >= bins_)
        bin -= bins_;
    const std::uint32_t* const first = triangles_.data() + starts_[bin];
    // Beyond the reach of every triangle listed: none accepts the point.
    if (std::fabs(pU) > reaches_[bin] || std::fabs(pV) > reaches_[bin])
        return {first, first, 0, 0};
    return {first, triangles_.data() + starts_[bin + 1], 0, 0};
}

}  // namespace morvante
