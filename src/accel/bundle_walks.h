// Nearest hits of a few rays walked together, compiled once per kernel: neighbouring primary
// rays walk each hierarchy once between them, a node's boxes tested for all of them at once by
// bounds on what each ray's own test computes. Each ray still meets a leaf's objects only where
// its own test of the leaf's box passes, by its own walk's visits, so every ray answers as it
// would alone (docs/exact-walks.md, section 9).
//
// Included only by a kernel's translation unit, after kernel_walks.h.
#pragma once

namespace morvante {

// The test of a wide node's four boxes for every ray of a bundle at once: a lane is passed by
// only where each ray's own slab test (CullingLanes::slab, on its base shifts) passes it by.
//
// A ray's test takes, on each axis, the distances (side + shift) × inverse to the side it meets
// first and to the other, the largest of 0 and the first sides' distances, the least of its
// limit and the other sides', and meets the box where the first is at most the second plus its
// slack. Each step rounds monotonically in each operand, so with every ray's shift and inverse
// between the bundle's least and largest (the rays' inverses of one sign on each axis, so that
// each meets the same side first) the products at the four corners bound each ray's distance
// from both sides, and the largest limit bounds each ray's: where the bounds miss, every ray
// misses.
template <class Lanes>
class BundleLanes {
   public:
    using Doubles = typename Lanes::Doubles;

    // Whether the rays can be tested together: slab tests alone, inverses of one sign per axis.
    static bool together(const CullingRay* const* rays, unsigned count) {
        for (unsigned r = 0; r < count; ++r) {
            if (!rays[r]->plainSlabs())
                return false;
            for (unsigned a = 0; a < 3; ++a)
                if ((rays[r]->inverse_[a] < 0.0) != (rays[0]->inverse_[a] < 0.0))
                    return false;
        }
        return true;
    }

    BundleLanes(const CullingRay* const* rays, unsigned count) {
        for (unsigned a = 0; a < 3; ++a) {
            const unsigned first = rays[0]->inverse_[a] < 0.0 ? 1u : 0u;
            first_[a] = first;
            const auto shiftOf = [&](unsigned r, unsigned side) {
                return side == 0 ? rays[r]->baseLow_[a] : rays[r]->baseHigh_[a];
            };
            double nearLow = shiftOf(0, first);
            double nearHigh = nearLow;
            double farLow = shiftOf(0, 1 - first);
            double farHigh = farLow;
            double inverseLow = rays[0]->inverse_[a];
            double inverseHigh = inverseLow;
            for (unsigned r = 1; r < count; ++r) {
                nearLow = std::min(nearLow, shiftOf(r, first));
                nearHigh = std::max(nearHigh, shiftOf(r, first));
                farLow = std::min(farLow, shiftOf(r, 1 - first));
                farHigh = std::max(farHigh, shiftOf(r, 1 - first));
                inverseLow = std::min(inverseLow, rays[r]->inverse_[a]);
                inverseHigh = std::max(inverseHigh, rays[r]->inverse_[a]);
            }
            nearShift_[0][a] = Lanes::broadcast(nearLow);
            nearShift_[1][a] = Lanes::broadcast(nearHigh);
            farShift_[0][a] = Lanes::broadcast(farLow);
            farShift_[1][a] = Lanes::broadcast(farHigh);
            inverse_[0][a] = Lanes::broadcast(inverseLow);
            inverse_[1][a] = Lanes::broadcast(inverseHigh);
        }
    }

    // Bit k set where some ray may meet child k's box within `limit` (the largest of the rays'
    // limits); tNear[k] at most where any of them enters it.
    [[gnu::always_inline]] unsigned meets(const WideNode& node, double limit,
                                          double* tNear) const {
        Doubles t0 = Lanes::broadcast(0.0);
        Doubles t1 = Lanes::broadcast(limit);
#pragma GCC unroll 3
        for (unsigned a = 0; a < 3; ++a) {
            const unsigned first = first_[a];
            const Doubles nearSide = Lanes::load(node.side[3 * first + a]);
            const Doubles farSide = Lanes::load(node.side[3 * (1 - first) + a]);
            const Doubles nearLow = Lanes::add(nearSide, nearShift_[0][a]);
            const Doubles nearHigh = Lanes::add(nearSide, nearShift_[1][a]);
            const Doubles farLow = Lanes::add(farSide, farShift_[0][a]);
            const Doubles farHigh = Lanes::add(farSide, farShift_[1][a]);
            const Doubles least =
                Lanes::min(Lanes::min(Lanes::mul(nearLow, inverse_[0][a]),
                                      Lanes::mul(nearLow, inverse_[1][a])),
                           Lanes::min(Lanes::mul(nearHigh, inverse_[0][a]),
                                      Lanes::mul(nearHigh, inverse_[1][a])));
            const Doubles most =
                Lanes::max(Lanes::max(Lanes::mul(farLow, inverse_[0][a]),
                                      Lanes::mul(farLow, inverse_[1][a])),
                           Lanes::max(Lanes::mul(farHigh, inverse_[0][a]),
                                      Lanes::mul(farHigh, inverse_[1][a])));
            t0 = Lanes::max(least, t0);
            t1 = Lanes::min(most, t1);
        }
        Lanes::store(tNear, t0);
        return Lanes::lessEqual(
                   t0, Lanes::add(t1, Lanes::mul(t1, Lanes::broadcast(allowance::kSlabSlack)))) &
               ((1u << node.lanes) - 1u);
    }

   private:
    unsigned first_[3];       // by axis, the side every ray meets first: 0 low, 1 high
    Doubles nearShift_[2][3];  // the least and the largest shift of that side, by axis
    Doubles farShift_[2][3];   // of the other side
    Doubles inverse_[2][3];    // the least and the largest inverse, by axis
};

namespace {

constexpr unsigned kMostBundled = WalkRoutes::kMostBundled;

// The rays of a bundle, each with its own walk.
template <class Lanes>
struct Bundle {
    Search<Lanes>* rays[kMostBundled];
    unsigned count = 0;

    double largestLimit() const {
        double limit = rays[0]->ray.limit();
        for (unsigned r = 1; r < count; ++r) limit = std::max(limit, rays[r]->ray.limit());
        return limit;
    }

    // Search::candidates for every ray at once: visits[r] is ray r's visit of the segment's
    // objects, whose `first` may rise meanwhile.
    template <class Visit>
    void candidates(std::size_t at, const BundleLanes<Lanes>& lanes,
                    std::optional<Visit> (&visits)[kMostBundled]) {
        const WalkData& data = rays[0]->data;
        const std::uint32_t end = data.program.segments[at].endObject;
        const auto& everywhere = data.everywhere;
        for (unsigned r = 0; r < count; ++r) {
            Visit& visit = *visits[r];
            const auto from = std::lower_bound(everywhere.begin(), everywhere.end(), visit.first);
            for (auto it = from; it != everywhere.end() && *it < end; ++it)
                if (*it >= visit.first)
                    visit(*it);
        }
        const WideBvh& bvh = data.trees[at];
        traverse(bvh, lanes, [&](unsigned r, std::uint32_t item, std::uint32_t n) {
            Visit& visit = *visits[r];
            for (const std::uint32_t id : bvh.items(item, n))
                if (id >= visit.first)
                    visit(id);
        });
    }

    // Visits the leaves of a segment's hierarchy that some ray may meet, nearer ones first by
    // the bundle's bounds; visitLeaf(ray, first item, count) for each ray whose own test of
    // the leaf's box passes it.
    template <class VisitLeaf>
    void traverse(const WideBvh& bvh, const BundleLanes<Lanes>& lanes, VisitLeaf&& visitLeaf) {
        if (bvh.empty())
            return;
        // A node to open, or lane `lane` of node `node`, a leaf, to visit.
        struct Entry {
            std::uint32_t node;
            std::uint32_t lane;  // kNone for a node
            double tNear;
        };
        std::uint64_t tests = 0;
        Entry stack[3 * WideBvh::kDeepest + WideNode::kLanes];
        std::uint32_t depth = 0;
        Entry at{0, kNone, 0.0};
        for (;;) {
            if (at.lane != kNone) {
                const WideNode& node = bvh.node(at.node);
                const FloatBox box = node.boxOf(at.lane);
                const std::uint8_t flags = node.flagsOf(at.lane);
                for (unsigned r = 0; r < count; ++r) {
                    Search<Lanes>& search = *rays[r];
                    ++search.walk.counters.volumeTests;
                    double tNear = 0.0;
                    if (search.ray.meets(box, flags, tNear))
                        visitLeaf(r, node.child[at.lane], node.items[at.lane]);
                }
            } else {
                const WideNode& node = bvh.node(at.node);
                tests += node.lanes;
                double tNear[WideNode::kLanes];
                unsigned met = lanes.meets(node, largestLimit(), tNear);
                if (met != 0) {
                    // The nearest child next, the others on the stack, nearer ones on top.
                    const auto entryOf = [&](unsigned lane) {
                        return node.items[lane] != 0 ? Entry{at.node, lane, tNear[lane]}
                                                     : Entry{node.child[lane], kNone, tNear[lane]};
                    };
                    Entry nearest = entryOf(static_cast<unsigned>(std::countr_zero(met)));
                    const std::uint32_t base = depth;
                    for (met &= met - 1; met != 0; met &= met - 1) {
                        Entry entry = entryOf(static_cast<unsigned>(std::countr_zero(met)));
                        if (entry.tNear < nearest.tNear)
                            std::swap(entry, nearest);
                        std::uint32_t k = depth++;
                        for (; k > base && stack[k - 1].tNear < entry.tNear; --k)
                            stack[k] = stack[k - 1];
                        stack[k] = entry;
                    }
                    at = nearest;
                    continue;
                }
            }
            const double limit = largestLimit();
            while (depth > 0 && stack[depth - 1].tNear > limit) --depth;
            if (depth == 0)
                break;
            at = stack[--depth];
        }
        rays[0]->walk.counters.volumeTests += tests;
    }
};

// The nearest hit of each of `count` rays (at most kMostBundled), each from its own walk
// state, as nearestOf gives it.
template <class Lanes>
void nearestBundleOf(const WalkData& data, WalkState* walks, unsigned count) noexcept {
    alignas(Search<Lanes>) unsigned char room[kMostBundled][sizeof(Search<Lanes>)];
    Bundle<Lanes> bundle;
    const CullingRay* cullingRays[kMostBundled];
    for (unsigned r = 0; r < count; ++r) {
        WalkState& walk = walks[r];
        RayState& ray = walk.ray;
        if (!CullingRay::tame(ray.origin, ray.direction)) {
            intersectWalk(data.chainHead, walk);
            continue;
        }
        ray.nearestT = kInfinity;
        ray.hitObject = nullptr;
        walk.currentMaterial = nullptr;
        auto* search = new (room[bundle.count]) Search<Lanes>(data, walk, ray.origin, ray.direction);
        search->ray.reportHits(true);
        cullingRays[bundle.count] = &search->ray;
        bundle.rays[bundle.count++] = search;
    }
    if (bundle.count == 0)
        return;
    if (bundle.count == 1 || !BundleLanes<Lanes>::together(cullingRays, bundle.count)) {
        for (unsigned r = 0; r < bundle.count; ++r) bundle.rays[r]->nearestInSegments();
        return;
    }
    const BundleLanes<Lanes> lanes(cullingRays, bundle.count);
    for (std::size_t at = 0; at < data.program.segments.size(); ++at) {
        if (data.program.segments[at].guarded == WalkSegment::kUnguarded) {
            using Visit = typename Search<Lanes>::StretchVisit;
            std::optional<Visit> visits[kMostBundled];
            for (unsigned r = 0; r < bundle.count; ++r)
                visits[r].emplace(*bundle.rays[r], data.program.segments[at].firstObject);
            bundle.candidates(at, lanes, visits);
        } else {
            using Visit = typename Search<Lanes>::GuardedVisit;
            std::optional<Visit> visits[kMostBundled];
            for (unsigned r = 0; r < bundle.count; ++r) visits[r].emplace(*bundle.rays[r], at);
            bundle.candidates(at, lanes, visits);
        }
    }
}

template <class Lanes>
unsigned bundleMeetsLanesOf(const CullingRay* const* rays, unsigned count, const WideNode& node,
                            double limit, double* tNear) noexcept {
    if (count == 0 || count > kMostBundled || !BundleLanes<Lanes>::together(rays, count))
        return KernelEntries::kNotTogether;
    return BundleLanes<Lanes>(rays, count).meets(node, limit, tNear);
}

template <class Lanes>
void nearestBundleRoute(const void* data, WalkState* walks, unsigned count) noexcept {
    nearestBundleOf<Lanes>(*static_cast<const WalkData*>(data), walks, count);
}

}  // namespace

}  // namespace morvante
