// Nearest hits of a few rays walked together, compiled once per kernel: neighbouring primary
// rays walk each hierarchy once between them, a node's boxes tested for all of them at once by
// bounds on what each ray's own test computes. Each ray still meets a leaf's objects only where
// its own test of the leaf's box passes, by its own walk's visits, so every ray answers as it
// would alone (docs/exact-walks.md, section 9).
//
// Included only by a kernel's translation unit, after kernel_walks.h.
#pragma once

namespace morvante {

// The test of a wide node's eight boxes for every ray of a bundle at once: a lane is passed by
// only where each ray's own slab test (CullingLanes::slab, on its base shifts) passes it by.
//
// A ray's test takes, on each axis, the distances (side + shift) × inverse to the side it meets
// first and to the other, the largest of 0 and the first sides' distances, the least of its
// limit and the other sides', and meets the box where the first is at most the second plus its
// slack. Every rounding there is monotonic in each operand, the product in one while the other
// keeps its sign. With the rays' inverses of one sign on each axis (so that each meets the same
// side first), a distance is least at the least shift where the inverse is positive, at the
// largest where it is negative, and then at the least or the largest inverse: those products
// bound each ray's distance from below, and the like ones from above; the largest limit bounds
// each ray's. Where the bounds miss, every ray misses (docs/exact-walks.md, section 9).
//
// Where every ray may take its test in floats, so may the bundle: the bounding shifts move away
// from the box before they are rounded to floats, and the bounds met are taken as a ray's float
// test takes its own (CullingLanes::floatSlab).
template <class Lanes>
class BundleLanes {
   public:
    using Doubles = typename Lanes::Doubles;
    using F = typename Lanes::Floats;

    // Whether the rays can be tested together: slab tests alone, inverses of one sign per axis.
    static bool together(const CullingRay* const* rays, unsigned count) {
        for (unsigned r = 0; r < count; ++r) {
            if (!rays[r]->plainSlabs())
                return false;
#pragma GCC unroll 3
            for (unsigned a = 0; a < 3; ++a)
                if ((rays[r]->inverse_[a] < 0.0) != (rays[0]->inverse_[a] < 0.0))
                    return false;
        }
        return true;
    }

    BundleLanes(const CullingRay* const* rays, unsigned count) {
        floats_ = true;
        for (unsigned r = 0; r < count; ++r) floats_ = floats_ && rays[r]->floatSlabs();
#pragma GCC unroll 3
        for (unsigned a = 0; a < 3; ++a) {
            const bool negative = rays[0]->inverse_[a] < 0.0;
            first_[a] = negative ? 1u : 0u;
            // The side met first is the low one where the inverse is positive.
            const auto shiftOf = [&](unsigned r, bool firstSide) {
                return firstSide != negative ? rays[r]->baseLow_[a] : rays[r]->baseHigh_[a];
            };
            // Distances fall with the shift where the inverse is negative: the least come of
            // the least shifts where it is positive, of the largest where it is negative.
            const auto nearer = [negative](double x, double y) {
                return negative ? std::max(x, y) : std::min(x, y);
            };
            const auto farther = [negative](double x, double y) {
                return negative ? std::min(x, y) : std::max(x, y);
            };
            double nearShift = shiftOf(0, true);
            double farShift = shiftOf(0, false);
            double inverseLeast = rays[0]->inverse_[a];
            double inverseLargest = inverseLeast;
            for (unsigned r = 1; r < count; ++r) {
                nearShift = nearer(nearShift, shiftOf(r, true));
                farShift = farther(farShift, shiftOf(r, false));
                inverseLeast = std::min(inverseLeast, rays[r]->inverse_[a]);
                inverseLargest = std::max(inverseLargest, rays[r]->inverse_[a]);
            }
            if (floats_) {
                nearShiftF_[a] = F::broadcast(CullingRay::floatShift(nearShift, !negative));
                farShiftF_[a] = F::broadcast(CullingRay::floatShift(farShift, negative));
                inverseF_[0][a] = F::broadcast(static_cast<float>(inverseLeast));
                inverseF_[1][a] = F::broadcast(static_cast<float>(inverseLargest));
            } else {
                nearShift_[a] = Lanes::broadcast(nearShift);
                farShift_[a] = Lanes::broadcast(farShift);
                inverse_[0][a] = Lanes::broadcast(inverseLeast);
                inverse_[1][a] = Lanes::broadcast(inverseLargest);
            }
        }
        // Each ray's own, eight rays to a vector; the lanes past the last ray repeat it.
        for (unsigned r = 0; r < kMostRays; ++r) {
            const CullingRay& ray = *rays[std::min(r, count - 1)];
#pragma GCC unroll 3
            for (unsigned a = 0; a < 3; ++a) {
                ownLow_[a][r] = ray.baseLow_[a];
                ownHigh_[a][r] = ray.baseHigh_[a];
                ownInverse_[a][r] = ray.inverse_[a];
            }
        }
    }

    // Bit r set where ray r's own test (CullingRay::meetsShifted, the same operations in the
    // same order) meets the box within limits[r], for the first `count` rays.
    unsigned raysMeeting(const FloatBox& box, const double* limits, unsigned count) const {
        unsigned met = 0;
        for (unsigned first = 0; first < count; first += Lanes::kWidth) {
            Doubles t0 = Lanes::broadcast(0.0);
            Doubles t1 = Lanes::loadDoubles(limits + first);
#pragma GCC unroll 3
            for (unsigned a = 0; a < 3; ++a) {
                const Doubles inverse = Lanes::loadDoubles(ownInverse_[a] + first);
                const Doubles l = Lanes::mul(Lanes::add(Lanes::broadcast(double(box.low(a))),
                                                        Lanes::loadDoubles(ownLow_[a] + first)),
                                             inverse);
                const Doubles h = Lanes::mul(Lanes::add(Lanes::broadcast(double(box.high(a))),
                                                        Lanes::loadDoubles(ownHigh_[a] + first)),
                                             inverse);
                t0 = Lanes::max(Lanes::min(l, h), t0);
                t1 = Lanes::min(Lanes::max(h, l), t1);
            }
            met |= Lanes::lessEqual(
                       t0, Lanes::add(t1, Lanes::mul(t1, Lanes::broadcast(allowance::kSlabSlack))))
                   << first;
        }
        return met & ((1u << count) - 1u);
    }

    // Bit k set where some ray may meet child k's box within `limit` (the largest of the rays'
    // limits); tNear[k] at most where any of them enters it.
    [[gnu::always_inline]] unsigned meets(const WideNode& node, double limit, double* tNear) const {
        if (floats_)
            return floatMeets(node, limit, tNear);
        Doubles t0 = Lanes::broadcast(0.0);
        Doubles t1 = Lanes::broadcast(limit);
#pragma GCC unroll 3
        for (unsigned a = 0; a < 3; ++a) {
            const unsigned first = first_[a];
            const Doubles nearSide =
                Lanes::add(Lanes::load(node.side[3 * first + a]), nearShift_[a]);
            const Doubles farSide =
                Lanes::add(Lanes::load(node.side[3 * (1 - first) + a]), farShift_[a]);
            t0 = Lanes::max(Lanes::min(Lanes::mul(nearSide, inverse_[0][a]),
                                       Lanes::mul(nearSide, inverse_[1][a])),
                            t0);
            t1 = Lanes::min(Lanes::max(Lanes::mul(farSide, inverse_[0][a]),
                                       Lanes::mul(farSide, inverse_[1][a])),
                            t1);
        }
        Lanes::store(tNear, t0);
        return Lanes::lessEqual(
                   t0, Lanes::add(t1, Lanes::mul(t1, Lanes::broadcast(allowance::kSlabSlack)))) &
               ((1u << node.lanes) - 1u);
    }

   private:
    // The bounds in floats (docs/exact-walks.md, section 9): each of the extreme products is
    // at most the double one on the sides met first, as a ray's own float test is, and at
    // least it on the others.
    [[gnu::always_inline]] unsigned floatMeets(const WideNode& node, double limit,
                                               double* tNear) const {
        typename F::Floats t0 = F::broadcast(0.0f);
        typename F::Floats t1 = F::broadcast(CullingRay::floatAbove(limit));
#pragma GCC unroll 3
        for (unsigned a = 0; a < 3; ++a) {
            const unsigned first = first_[a];
            const auto nearSide = F::add(F::load(node.side[3 * first + a]), nearShiftF_[a]);
            const auto farSide = F::add(F::load(node.side[3 * (1 - first) + a]), farShiftF_[a]);
            t0 = F::max(
                F::min(F::mul(nearSide, inverseF_[0][a]), F::mul(nearSide, inverseF_[1][a])), t0);
            t1 = F::min(F::max(F::mul(farSide, inverseF_[0][a]), F::mul(farSide, inverseF_[1][a])),
                        t1);
        }
        return floatSlabsMet<F>(t0, t1, tNear) & ((1u << node.lanes) - 1u);
    }

    static constexpr unsigned kMostRays = WalkRoutes::kMostBundled;
    static_assert(kMostRays % Lanes::kWidth == 0);

    Doubles nearShift_[3];   // by axis, the shift of the side met first that gives the least
    Doubles farShift_[3];    // distances; of the other side, the shift that gives the largest
    Doubles inverse_[2][3];  // the least and the largest inverse, by axis
    // The same in floats, for bundles of rays that all take the float test.
    typename F::Floats nearShiftF_[3];
    typename F::Floats farShiftF_[3];
    typename F::Floats inverseF_[2][3];
    // Each ray's base shifts and inverse, by axis.
    alignas(32) double ownLow_[3][kMostRays];
    alignas(32) double ownHigh_[3][kMostRays];
    alignas(32) double ownInverse_[3][kMostRays];
    unsigned first_[3];  // by axis, the side every ray meets first: 0 low, 1 high
    bool floats_;        // whether the bounds are tested in floats
};

namespace {

constexpr unsigned kMostBundled = WalkRoutes::kMostBundled;
// A box narrower than this many times the width the rays span across it is walked below by
// each ray alone.
constexpr double kSplitWidths = 2.0;

// The rays of a bundle, each with its own walk.
template <class Lanes>
struct Bundle {
    Search<Lanes>* rays[kMostBundled];
    unsigned count = 0;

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
        const LeafSpheres* const spheres = rays[0]->lanesOf(at);
        traverse(bvh, lanes, [&](unsigned r, std::uint32_t item, std::uint32_t n) {
            Visit& visit = *visits[r];
            rays[r]->template visitLeafItems<Search<Lanes>::Walker::ray>(bvh, spheres, item, n,
                                                                         visit.first, visit);
        });
    }

    // How far apart the rays run: the largest difference of a ray's origin and of its
    // direction from the first ray's, coordinate by coordinate.
    void measureSpread() {
        const RayState& first = rays[0]->walk.ray;
        for (unsigned r = 1; r < count; ++r) {
            const RayState& ray = rays[r]->walk.ray;
            for (unsigned a = 0; a < 3; ++a) {
                originSpread = std::max(originSpread, std::fabs(ray.origin[a] - first.origin[a]));
                directionSpread =
                    std::max(directionSpread, std::fabs(ray.direction[a] - first.direction[a]));
            }
        }
    }

    // Whether a box, entered no nearer than tNear, is small beside the width the rays span
    // across it: then each ray walks below it alone, as most would pass it by.
    bool narrowerThanTheRays(const WideNode& node, unsigned lane, double tNear) const {
        double extent = 0.0;
        for (unsigned a = 0; a < 3; ++a)
            extent = std::max(extent, double(node.side[a + 3][lane]) - double(node.side[a][lane]));
        const double across = originSpread + directionSpread * (tNear + extent);
        return extent < kSplitWidths * across;
    }

    // Visits the leaves of a segment's hierarchy that some ray may meet, nearer ones first by
    // the bundle's bounds; visitLeaf(ray, first item, count) for each ray whose own test of
    // the leaf's box passes it. Below a box narrow beside the rays' spread each ray walks on
    // alone, by its own tests.
    template <class VisitLeaf>
    void traverse(const WideBvh& bvh, const BundleLanes<Lanes>& lanes, VisitLeaf&& visitLeaf) {
        if (bvh.empty())
            return;
        // A node to open together, or lane `lane` of node `node`: a leaf to visit, or a
        // child below which the rays walk alone.
        enum class Kind : std::uint8_t { together, leaf, alone };
        struct Entry {
            std::uint32_t node;
            std::uint32_t lane;
            double tNear;
            Kind kind;
        };
        std::uint64_t tests = 0;
        std::uint64_t eachRaysTests = 0;  // the leaves' boxes, tested by every ray
        Entry stack[(WideNode::kLanes - 1) * WideBvh::kDeepest + WideNode::kLanes];
        std::uint32_t depth = 0;
        Entry at{0, 0, 0.0, Kind::together};
        // The rays' limits change only where a leaf's objects are offered: kept from one to
        // the next. The lanes past the last ray repeat it.
        double limits[kMostBundled];
        double limit = 0.0;
        const auto takeLimits = [&] {
            for (unsigned r = 0; r < kMostBundled; ++r)
                limits[r] = rays[std::min(r, count - 1)]->ray.limit();
            limit = limits[0];
            for (unsigned r = 1; r < count; ++r) limit = std::max(limit, limits[r]);
        };
        takeLimits();
        for (;;) {
            if (at.kind != Kind::together) {
                const WideNode& node = bvh.node(at.node);
                ++eachRaysTests;
                for (unsigned meeting = lanes.raysMeeting(node.boxOf(at.lane), limits, count);
                     meeting != 0; meeting &= meeting - 1) {
                    const auto r = static_cast<unsigned>(std::countr_zero(meeting));
                    Search<Lanes>& search = *rays[r];
                    if (at.kind == Kind::leaf) {
                        visitLeaf(r, node.child[at.lane], node.items[at.lane]);
                    } else {
                        search.lanes.prepare();
                        search.traverseFrom(bvh, node.child[at.lane],
                                            [&](std::uint32_t item, std::uint32_t n) {
                                                visitLeaf(r, item, n);
                                                return true;
                                            });
                    }
                }
                takeLimits();
            } else {
                const WideNode& node = bvh.node(at.node);
                tests += node.lanes;
                double tNear[WideNode::kLanes];
                const unsigned met = lanes.meets(node, limit, tNear);
                if (met != 0) {
                    const auto entryOf = [&](unsigned lane) {
                        if (node.items[lane] != 0)
                            return Entry{at.node, lane, tNear[lane], Kind::leaf};
                        if (narrowerThanTheRays(node, lane, tNear[lane]))
                            return Entry{at.node, lane, tNear[lane], Kind::alone};
                        return Entry{node.child[lane], 0, tNear[lane], Kind::together};
                    };
                    at = nearestNext(met, entryOf, stack, depth);
                    continue;
                }
            }
            while (depth > 0 && stack[depth - 1].tNear > limit) --depth;
            if (depth == 0)
                break;
            at = stack[--depth];
        }
        rays[0]->walk.counters.volumeTests += tests;
        for (unsigned r = 0; r < count; ++r) rays[r]->walk.counters.volumeTests += eachRaysTests;
    }

    double originSpread = 0.0;
    double directionSpread = 0.0;
};

// The nearest hit of each of `count` rays (at most kMostBundled), each from its own walk
// state, as nearestOf gives it.
template <class Lanes>
void nearestBundleOf(const WalkData& data, WalkState* walks, unsigned count) noexcept {
    // The searches are made in place and left there: they own nothing.
    static_assert(std::is_trivially_destructible_v<Search<Lanes>>);
    alignas(Search<Lanes>) unsigned char room[kMostBundled][sizeof(Search<Lanes>)];
    Bundle<Lanes> bundle;
    const CullingRay* cullingRays[kMostBundled];
    for (unsigned r = 0; r < count; ++r) {
        WalkState& walk = walks[r];
        if (!startsNearest(data, walk))
            continue;
        const RayState& ray = walk.ray;
        auto* search = new (room[bundle.count])
            Search<Lanes>(data, walk, ray.origin, ray.direction, typename Search<Lanes>::Later{});
        search->ray.reportHits(true);
        cullingRays[bundle.count] = &search->ray;
        bundle.rays[bundle.count++] = search;
    }
    if (bundle.count == 0)
        return;
    if (bundle.count == 1 || !BundleLanes<Lanes>::together(cullingRays, bundle.count)) {
        for (unsigned r = 0; r < bundle.count; ++r) {
            bundle.rays[r]->lanes.prepare();
            bundle.rays[r]->nearestInSegments();
        }
        return;
    }
    const BundleLanes<Lanes> lanes(cullingRays, bundle.count);
    bundle.measureSpread();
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
