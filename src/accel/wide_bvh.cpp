// A hierarchy of four-wide nodes over culling boxes, built by binned surface-area splits.
#include "accel/wide_bvh.h"

#include <emmintrin.h>
#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "accel/parallel_for.h"

namespace morvante {

namespace {

constexpr unsigned kBins = 16;
// A node step, by area, against one test of an item that takes |D| for 1 (a sphere's); the
// other tests (polygons', cones', boxes') cost several times as much. So leaves gather a few
// spheres, and polygons mostly stand alone.
constexpr double kTraversalCost = 2.0;
constexpr double kUnitTestCost = 1.0;
constexpr double kGeneralTestCost = 6.0;
constexpr unsigned kForcedMedianDepth = 64;  // below this depth, halves by count: the stack holds
static_assert(kForcedMedianDepth + 32 <= WideBvh::kDeepest);
// The top of the tree is split until its tasks hold at most 1/kSubtrees of the items (and no
// fewer than kSmallestShared): those are built on all threads.
constexpr std::size_t kSubtrees = 64;
constexpr std::size_t kSmallestShared = 4096;
// Binning passes over more items than this share them among the threads.
constexpr std::size_t kSharedBinning = std::size_t{1} << 16;

double halfArea(const FloatBox& box) {
    const double ex = double(box.high(0)) - double(box.low(0));
    const double ey = double(box.high(1)) - double(box.low(1));
    const double ez = double(box.high(2)) - double(box.low(2));
    if (!(ex >= 0.0))
        return 0.0;  // empty
    return ex * ey + ey * ez + ez * ex;
}

[[gnu::always_inline]] inline float centroid(const BvhItem& item, unsigned axis) {
    return 0.5f * item.box.low(axis) + 0.5f * item.box.high(axis);
}

// A box in SSE lanes, x, y and z in lanes 0 to 2 (lane 3 is never read): min and max take the
// item's side first, so that of two equal sides the box keeps its own, as std::min and std::max
// keep their first.
struct Bound {
    __m128 low;
    __m128 high;

    static Bound empty() {
        constexpr float inf = std::numeric_limits<float>::infinity();
        return {_mm_set1_ps(inf), _mm_set1_ps(-inf)};
    }
    void grow(__m128 itemLow, __m128 itemHigh) {
        low = _mm_min_ps(itemLow, low);
        high = _mm_max_ps(itemHigh, high);
    }
    FloatBox sides() const {
        alignas(16) float l[4];
        alignas(16) float h[4];
        _mm_store_ps(l, low);
        _mm_store_ps(h, high);
        return {{l[0], l[1], l[2], h[0], h[1], h[2]}};
    }
    double halfArea() const { return morvante::halfArea(sides()); }
};

// An item's low and high sides as lanes; the high side's lane 3 repeats z, so the tag is never
// taken for a float.
[[gnu::always_inline]] inline void lanesOf(const BvhItem& item, __m128& low, __m128& high) {
    low = _mm_loadu_ps(&item.box.side[0]);
    const __m128 upper = _mm_loadu_ps(&item.box.side[2]);
    high = _mm_shuffle_ps(upper, upper, _MM_SHUFFLE(3, 3, 2, 1));
}

// What a node needs to know of its items, gathered as they are handed to it. The test cost is
// counted, not summed: the same double, as every sum of the costs is a whole number.
struct Gathered {
    Bound box = Bound::empty();
    Bound centroids = Bound::empty();
    std::uint8_t flags = 0;
    std::uint32_t lowestId = std::numeric_limits<std::uint32_t>::max();
    std::uint32_t highestId = 0;
    std::uint32_t items = 0;
    std::uint32_t unitItems = 0;  // whose tests take |D| for 1

    void add(const BvhItem& item) {
        __m128 itemLow;
        __m128 itemHigh;
        lanesOf(item, itemLow, itemHigh);
        box.grow(itemLow, itemHigh);
        const __m128 half = _mm_set1_ps(0.5f);
        const __m128 c = _mm_add_ps(_mm_mul_ps(half, itemLow), _mm_mul_ps(half, itemHigh));
        centroids.grow(c, c);
        const std::uint8_t f = item.flags();
        flags |= f;
        ++items;
        unitItems += (f & kHoldsUnitDirectionTests) != 0 ? 1 : 0;
        lowestId = std::min(lowestId, item.id());
        highestId = std::max(highestId, item.id());
    }
    void merge(const Gathered& other) {
        box.grow(other.box.low, other.box.high);
        centroids.grow(other.centroids.low, other.centroids.high);
        flags |= other.flags;
        lowestId = std::min(lowestId, other.lowestId);
        highestId = std::max(highestId, other.highestId);
        items += other.items;
        unitItems += other.unitItems;
    }
    // Of testing every item.
    double testCost() const {
        return kUnitTestCost * unitItems + kGeneralTestCost * (items - unitItems);
    }
};

struct Split {
    unsigned axis = 0;
    unsigned bin = 0;  // items in bins below it go left
    double cost = std::numeric_limits<double>::infinity();
    float low = 0.0f;
    float scale = 0.0f;  // bin of a centroid c: (c − low) × scale
    unsigned bins = kBins;
};

unsigned binOf(float low, float scale, unsigned bins, float c) {
    const auto bin = static_cast<unsigned>((c - low) * scale);
    return std::min(bin, bins - 1);
}

// Boxes and counts of the items in each bin, on the axes binned.
struct Bins {
    Bound boxes[3][kBins];
    unsigned counts[3][kBins];

    explicit Bins(unsigned bins) {
        for (auto& axis : boxes) std::fill(axis, axis + bins, Bound::empty());
        for (auto& axis : counts) std::fill(axis, axis + kBins, 0u);
    }
};

// The cheapest binned split of items by the surface-area heuristic, the axes binned in one
// pass over the items: all three for small nodes, the widest for large ones, where the others
// seldom win and the pass costs most.
Split bestSplit(std::span<const BvhItem> items, const FloatBox& centroids, unsigned threads) {
    constexpr std::size_t kWidestOnlyAbove = 4096;
    // No more bins than items: the sweep over them costs as much as the items' pass.
    const auto bins = static_cast<unsigned>(std::clamp<std::size_t>(items.size(), 2, kBins));
    float low[3];
    float scale[3];
    bool open[3];
    unsigned widest = 0;
    for (unsigned a = 0; a < 3; ++a) {
        low[a] = centroids.low(a);
        const float extent = centroids.high(a) - low[a];
        open[a] = extent > 0.0f;
        scale[a] = open[a] ? static_cast<float>(bins) * (1.0f - 1e-6f) / extent : 0.0f;
        if (extent > centroids.high(widest) - centroids.low(widest))
            widest = a;
    }
    if (items.size() > kWidestOnlyAbove)
        for (unsigned a = 0; a < 3; ++a) open[a] = open[a] && a == widest;
    // binOf on three axes at once: the centroid, its offset and its scaled offset are the same
    // single-precision operations, and the scaled offset lies in [0, bins].
    const __m128 half = _mm_set1_ps(0.5f);
    const __m128 lows = _mm_setr_ps(low[0], low[1], low[2], 0.0f);
    const __m128 scales = _mm_setr_ps(scale[0], scale[1], scale[2], 0.0f);
    const auto binItems = [&](std::span<const BvhItem> part, Bins& into) {
        for (const BvhItem& item : part) {
            __m128 itemLow;
            __m128 itemHigh;
            lanesOf(item, itemLow, itemHigh);
            const __m128 c = _mm_add_ps(_mm_mul_ps(half, itemLow), _mm_mul_ps(half, itemHigh));
            alignas(16) std::int32_t bin[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(bin),
                            _mm_cvttps_epi32(_mm_mul_ps(_mm_sub_ps(c, lows), scales)));
            for (unsigned a = 0; a < 3; ++a) {
                if (!open[a])
                    continue;
                const unsigned b = std::min(static_cast<unsigned>(bin[a]), bins - 1);
                ++into.counts[a][b];
                into.boxes[a][b].grow(itemLow, itemHigh);
            }
        }
    };
    Bins all(bins);
    if (threads > 1 && items.size() > kSharedBinning) {
        // Parts of the items binned side by side, then added up: the same bins in any order.
        const std::size_t parts = std::min<std::size_t>(threads, items.size() / kSharedBinning);
        std::vector<Bins> partial(parts, Bins(bins));
        parallelFor(threads, parts, [&](std::size_t k) {
            const std::size_t first = items.size() * k / parts;
            const std::size_t last = items.size() * (k + 1) / parts;
            Bins own(bins);  // on this thread's stack, sharing no cache line with another's
            binItems(items.subspan(first, last - first), own);
            partial[k] = own;
        });
        for (const Bins& part : partial)
            for (unsigned a = 0; a < 3; ++a)
                for (unsigned b = 0; b < bins; ++b) {
                    all.counts[a][b] += part.counts[a][b];
                    all.boxes[a][b].grow(part.boxes[a][b].low, part.boxes[a][b].high);
                }
    } else {
        binItems(items, all);
    }
    Split best;
    for (unsigned a = 0; a < 3; ++a) {
        if (!open[a])
            continue;
        // Sweep from the right for the right-hand areas, then from the left.
        double rightArea[kBins];
        unsigned rightCount[kBins];
        Bound right = Bound::empty();
        unsigned count = 0;
        for (unsigned b = bins; b-- > 1;) {
            right.grow(all.boxes[a][b].low, all.boxes[a][b].high);
            count += all.counts[a][b];
            rightArea[b] = right.halfArea();
            rightCount[b] = count;
        }
        Bound left = Bound::empty();
        count = 0;
        for (unsigned b = 1; b < bins; ++b) {
            left.grow(all.boxes[a][b - 1].low, all.boxes[a][b - 1].high);
            count += all.counts[a][b - 1];
            if (count == 0 || rightCount[b] == 0)
                continue;
            const double cost = left.halfArea() * count + rightArea[b] * rightCount[b];
            if (cost < best.cost)
                best = {a, b, cost, low[a], scale[a], bins};
        }
    }
    return best;
}

// Moves the items that go left before the others, gathering each side as it goes; returns the
// number that went left.
template <class GoesLeft>
std::size_t partition(std::span<BvhItem> items, GoesLeft goesLeft, Gathered& left,
                      Gathered& right) {
    std::size_t i = 0;
    std::size_t j = items.size();
    for (;;) {
        while (i < j && goesLeft(items[i])) left.add(items[i++]);
        while (i < j && !goesLeft(items[j - 1])) right.add(items[--j]);
        if (i >= j)
            return i;
        std::swap(items[i], items[j - 1]);
        left.add(items[i++]);
        right.add(items[--j]);
    }
}

// The order `partition` leaves, found on up to `threads` threads: it trades the k-th item from
// the front that goes right, among the places that end on the left, with the k-th from the back
// that goes left, among those that end on the right. The sides gather in parts, then add up:
// in another order than `partition` gathers them, which gives the same bounds, as the least
// and greatest of some floats do not depend on their order where none is a NaN or a −0
// (culling boxes hold neither: a side is a coordinate widened by a nonzero allowance, +0 where
// the two cancel).
template <class GoesLeft>
std::size_t sharedPartition(std::span<BvhItem> items, std::uint8_t* goes, GoesLeft goesLeft,
                            Gathered& left, Gathered& right, unsigned threads) {
    const std::size_t n = items.size();
    const std::size_t parts = std::clamp<std::size_t>(n / kSharedBinning, 1, threads);
    const auto bound = [n, parts](std::size_t k) { return n * k / parts; };
    struct Part {
        Gathered left;
        Gathered right;
        std::size_t lefts = 0;
        std::size_t wrongInFront = 0;  // going right, at a place that ends on the left
        std::size_t wrongInBack = 0;   // going left, at a place that ends on the right
    };
    std::vector<Part> part(parts);
    // Each part gathers on its own stack and hands its sides over at the end: parts side by
    // side in one array would share cache lines at their edges.
    parallelFor(threads, parts, [&](std::size_t k) {
        Gathered l;
        Gathered r;
        std::size_t lefts = 0;
        for (std::size_t i = bound(k); i < bound(k + 1); ++i) {
            const bool toLeft = goesLeft(items[i]);
            goes[i] = toLeft ? 1 : 0;
            if (toLeft) {
                l.add(items[i]);
                ++lefts;
            } else {
                r.add(items[i]);
            }
        }
        part[k].left = l;
        part[k].right = r;
        part[k].lefts = lefts;
    });
    std::size_t middle = 0;
    for (const Part& p : part) {
        left.merge(p.left);
        right.merge(p.right);
        middle += p.lefts;
    }
    // Only the part that `middle` falls inside is counted item by item.
    for (std::size_t k = 0; k < parts; ++k) {
        Part& p = part[k];
        const std::size_t first = bound(k);
        const std::size_t last = bound(k + 1);
        if (last <= middle) {
            p.wrongInFront = last - first - p.lefts;
        } else if (first >= middle) {
            p.wrongInBack = p.lefts;
        } else {
            for (std::size_t i = first; i < middle; ++i) p.wrongInFront += goes[i] == 0 ? 1 : 0;
            p.wrongInBack = p.lefts - (middle - first - p.wrongInFront);
        }
    }
    std::size_t wrong = 0;
    for (const Part& p : part) wrong += p.wrongInFront;
    // The place of the front's wrong item of rank r from the front, and of the back's from the
    // back: the first wrongInFront of a part's right-goers lie in front, the last wrongInBack of
    // its left-goers behind.
    const auto frontAt = [&](std::size_t r) {
        std::size_t k = 0;
        for (; r >= part[k].wrongInFront; ++k) r -= part[k].wrongInFront;
        std::size_t i = bound(k);
        for (;; ++i) {
            if (goes[i] == 0 && r-- == 0)
                return i;
        }
    };
    const auto backAt = [&](std::size_t r) {
        std::size_t k = parts - 1;
        for (; r >= part[k].wrongInBack; --k) r -= part[k].wrongInBack;
        std::size_t i = bound(k + 1) - 1;
        for (;; --i) {
            if (goes[i] != 0 && r-- == 0)
                return i;
        }
    };
    parallelFor(threads, parts, [&](std::size_t k) {
        const std::size_t first = wrong * k / parts;
        const std::size_t end = wrong * (k + 1) / parts;
        if (first == end)
            return;
        std::size_t a = frontAt(first);
        std::size_t b = backAt(first);
        for (std::size_t r = first;;) {
            std::swap(items[a], items[b]);
            if (++r == end)
                break;
            do ++a;
            while (goes[a] != 0);
            do --b;
            while (goes[b] == 0);
        }
    });
    return middle;
}

// Items [begin, end), what they gather, and how they are cut, decided when the range is made:
// not at all (a leaf), by the split of least area cost, or in halves by count (all centroids
// together, or deep enough to stop splitting by area).
struct Range {
    enum class Cut : std::uint8_t { leaf, area, halves };

    std::uint32_t begin = 0;
    std::uint32_t end = 0;
    unsigned depth = 0;
    Cut cut = Cut::leaf;
    Gathered gathered;
    Split split;

    std::uint32_t count() const { return end - begin; }
};

// A node's children before it has a place: what its cuts give.
struct Children {
    Range range[WideNode::kLanes];
    unsigned count = 0;
};

// Every cut runs on up to `threads` threads; what it gives does not depend on them.
class Builder {
   public:
    // `sides` is room for a byte per item, the side each goes to in a shared partition; ranges
    // cut side by side use their own stretches of it.
    Builder(std::span<BvhItem> all, std::uint8_t* sides) : all_(all), sides_(sides) {}

    Range range(std::uint32_t begin, std::uint32_t end, unsigned depth, const Gathered& gathered,
                unsigned threads) const;
    // The children of `whole` (which is cut): it is cut in two, then the cut child of largest
    // area again while there is room.
    Children children(const Range& whole, unsigned threads) const;

   private:
    void cut(const Range& range, Range& left, Range& right, unsigned threads) const;

    std::span<BvhItem> all_;
    std::uint8_t* sides_;
};

Range Builder::range(std::uint32_t begin, std::uint32_t end, unsigned depth,
                     const Gathered& gathered, unsigned threads) const {
    Range r{begin, end, depth, Range::Cut::leaf, gathered, {}};
    const std::uint32_t count = r.count();
    if (count == 1)
        return r;
    if (depth < kForcedMedianDepth) {
        const std::span<BvhItem> items(all_.data() + begin, count);
        r.split =
            bestSplit(items, gathered.centroids.sides(), count > kSharedBinning ? threads : 1);
        // A leaf costs its items' tests; a split one step more, and its children's tests (the
        // split weighs items by count: at their mean cost).
        const double area = gathered.box.halfArea();
        const double meanCost = gathered.testCost() / static_cast<double>(count);
        if (count <= WideBvh::kMostLeafItems &&
            !(r.split.cost * meanCost + kTraversalCost * area < area * gathered.testCost()))
            return r;
        r.cut = std::isfinite(r.split.cost) ? Range::Cut::area : Range::Cut::halves;
    } else if (count > WideBvh::kMostLeafItems) {
        r.cut = Range::Cut::halves;
    }
    return r;
}

void Builder::cut(const Range& range, Range& left, Range& right, unsigned threads) const {
    const std::uint32_t count = range.count();
    const std::span<BvhItem> items(all_.data() + range.begin, count);
    Gathered l;
    Gathered r;
    std::size_t middle = 0;
    if (range.cut == Range::Cut::area) {
        const Split& split = range.split;
        const auto goesLeft = [&split](const BvhItem& item) {
            return binOf(split.low, split.scale, split.bins, centroid(item, split.axis)) <
                   split.bin;
        };
        middle = threads > 1 && count > kSharedBinning
                     ? sharedPartition(items, sides_ + range.begin, goesLeft, l, r, threads)
                     : partition(items, goesLeft, l, r);
    }
    if (middle == 0 || middle == count) {
        // Halves by count along the widest centroid extent.
        const FloatBox c = range.gathered.centroids.sides();
        unsigned axis = 0;
        for (unsigned a = 1; a < 3; ++a)
            if (c.high(a) - c.low(a) > c.high(axis) - c.low(axis))
                axis = a;
        middle = count / 2;
        std::nth_element(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(middle),
                         items.end(), [axis](const BvhItem& a, const BvhItem& b) {
                             return centroid(a, axis) < centroid(b, axis);
                         });
        l = {};
        r = {};
        for (std::size_t i = 0; i < middle; ++i) l.add(items[i]);
        for (std::size_t i = middle; i < count; ++i) r.add(items[i]);
    }
    const auto mid = range.begin + static_cast<std::uint32_t>(middle);
    left = this->range(range.begin, mid, range.depth + 1, l, threads);
    right = this->range(mid, range.end, range.depth + 1, r, threads);
}

Children Builder::children(const Range& whole, unsigned threads) const {
    Children c;
    c.range[0] = whole;
    c.count = 1;
    while (c.count < WideNode::kLanes) {
        unsigned widest = c.count;
        double widestArea = -1.0;
        for (unsigned k = 0; k < c.count; ++k) {
            if (c.range[k].cut == Range::Cut::leaf)
                continue;
            const double area = c.range[k].gathered.box.halfArea();
            if (area > widestArea) {
                widest = k;
                widestArea = area;
            }
        }
        if (widest == c.count)
            break;
        const Range cutOne = c.range[widest];
        cut(cutOne, c.range[widest], c.range[c.count++], threads);
    }
    return c;
}

// Places the node of `c` at `at` (and its children's id ranges, unless `ranges` is nullptr),
// its inner children at the nodes from `next` on; returns how many inner children, with their
// lanes and places.
unsigned placeNode(const Children& c, std::uint32_t at, WideNode* nodes, WideIds* ranges,
                   std::uint32_t& next, unsigned (&innerLane)[4], std::uint32_t (&innerAt)[4]) {
    WideNode node{};
    WideIds ids{};
    node.lanes = static_cast<std::uint8_t>(c.count);
    unsigned innerCount = 0;
    for (unsigned lane = 0; lane < c.count; ++lane) {
        const Range& child = c.range[lane];
        const Gathered& g = child.gathered;
        const FloatBox box = g.box.sides();
        for (unsigned a = 0; a < 6; ++a) node.side[a][lane] = box.side[a];
        ids.lowest[lane] = g.lowestId;
        ids.highest[lane] = g.highestId;
        const auto bit = static_cast<std::uint8_t>(1u << lane);
        if ((g.flags & kHoldsUnitDirectionTests) != 0)
            node.unitLanes |= bit;
        if ((g.flags & kHoldsStillAxisTests) != 0)
            node.stillLanes |= bit;
        if ((g.flags & kHoldsGeneralTests) != 0)
            node.generalLanes |= bit;
        if (child.cut == Range::Cut::leaf) {
            node.child[lane] = child.begin;
            node.items[lane] = static_cast<std::uint8_t>(child.count());
        } else {
            node.child[lane] = next;
            innerLane[innerCount] = lane;
            innerAt[innerCount++] = next++;
        }
    }
    nodes[at] = node;
    if (ranges != nullptr)
        ranges[at] = ids;
    return innerCount;
}

// A cut range of the top of the tree, of more than its share of the items, and its children,
// each child of the top with its own.
struct TopCut {
    Range whole;
    Children children;
    std::unique_ptr<TopCut> below[WideNode::kLanes];
};

// Cuts `top` on up to `threads` threads, then its children of the top side by side, each on a
// share of the threads by its count, as soon as they are cut: a range's cuts depend on nothing
// but its items, so they are those it would have met on its own.
void cutTop(const Builder& builder, TopCut& top, unsigned threads, std::size_t small) {
    top.children = builder.children(top.whole, threads);
    TopCut* below[WideNode::kLanes];
    unsigned count = 0;
    std::size_t items = 0;
    for (unsigned lane = 0; lane < top.children.count; ++lane) {
        const Range& child = top.children.range[lane];
        if (child.cut == Range::Cut::leaf || child.count() <= small)
            continue;
        top.below[lane] = std::make_unique<TopCut>();
        top.below[lane]->whole = child;
        below[count++] = top.below[lane].get();
        items += child.count();
    }
    parallelFor(threads, count, [&](std::size_t k) {
        const std::size_t share =
            (std::size_t{threads} * below[k]->whole.count() + items / 2) / items;
        cutTop(builder, *below[k], static_cast<unsigned>(std::max<std::size_t>(share, 1)), small);
    });
}

// A node still to be made: its place, its range, and its range's cuts if it is of the top.
struct Task {
    std::uint32_t at;
    Range range;
    const TopCut* cut;
};

}  // namespace

WideBvh::WideBvh(std::span<BvhItem> items, unsigned threads, IdRanges keep) {
    if (items.empty())
        return;
    const auto n = static_cast<std::uint32_t>(items.size());
    // Made here rather than by each shared partition, on whatever thread that runs: a failure
    // to allocate is then thrown where the caller can catch it. Left unset until the first
    // shared partition writes it, on the threads that use it.
    std::unique_ptr<std::uint8_t[]> sides(n > kSharedBinning && threads > 1 ? new std::uint8_t[n]
                                                                            : nullptr);
    const Builder builder(items, sides.get());
    // Gathered over all the items, in parts side by side for many.
    const std::size_t parts = n > kSharedBinning ? std::max(1u, threads) : 1u;
    std::vector<Gathered> partial(parts);
    parallelFor(threads, parts, [&](std::size_t k) {
        Gathered own;  // on this thread's stack, sharing no cache line with another's
        for (std::size_t i = n * k / parts; i < n * (k + 1) / parts; ++i) own.add(items[i]);
        partial[k] = own;
    });
    Gathered gathered;
    for (const Gathered& part : partial) gathered.merge(part);
    lowestId_ = gathered.lowestId;
    highestId_ = gathered.highestId;
    const Range whole = builder.range(0, n, 0, gathered, threads);

    // The top is every cut range of more than `small` items, cut before any of its nodes is
    // numbered.
    const std::size_t small = std::max<std::size_t>(kSmallestShared, n / kSubtrees);
    std::unique_ptr<TopCut> top;
    if (whole.cut != Range::Cut::leaf && whole.count() > small) {
        top = std::make_unique<TopCut>();
        top->whole = whole;
        cutTop(builder, *top, threads, small);
    }
    sides.reset();  // the subtrees' cuts run on one thread each

    // The top's nodes are numbered here, the largest task first, until every task is small;
    // the tasks left become subtrees built side by side. Where the top stops does not depend
    // on the thread count, so neither does the tree.
    const std::size_t topRoom = 4 * kSubtrees + 1;
    std::vector<WideNode> topNodes(topRoom);
    std::vector<WideIds> topRanges(topRoom);
    std::uint32_t topNext = 1;
    std::vector<Task> open;
    std::vector<Task> subtrees;
    if (whole.cut == Range::Cut::leaf) {
        // One leaf: a root of one child.
        WideNode root{};
        root.lanes = 1;
        root.child[0] = 0;
        root.items[0] = static_cast<std::uint8_t>(n);
        const FloatBox box = gathered.box.sides();
        for (unsigned a = 0; a < 6; ++a) root.side[a][0] = box.side[a];
        const std::uint8_t f = gathered.flags;
        root.unitLanes = (f & kHoldsUnitDirectionTests) != 0 ? 1 : 0;
        root.stillLanes = (f & kHoldsStillAxisTests) != 0 ? 1 : 0;
        root.generalLanes = (f & kHoldsGeneralTests) != 0 ? 1 : 0;
        topNodes[0] = root;
        topRanges[0] = {{gathered.lowestId}, {gathered.highestId}};
    } else {
        open.push_back({0, whole, top.get()});
    }
    while (!open.empty()) {
        const auto largest = std::max_element(
            open.begin(), open.end(),
            [](const Task& a, const Task& b) { return a.range.count() < b.range.count(); });
        const Task task = *largest;
        open.erase(largest);
        if (task.range.count() <= small || topNext + WideNode::kLanes > topRoom) {
            subtrees.push_back(task);
            continue;
        }
        const TopCut& cut = *task.cut;
        unsigned innerLane[4];
        std::uint32_t innerAt[4];
        const unsigned made = placeNode(cut.children, task.at, topNodes.data(), topRanges.data(),
                                        topNext, innerLane, innerAt);
        for (unsigned k = 0; k < made; ++k)
            open.push_back(
                {innerAt[k], cut.children.range[innerLane[k]], cut.below[innerLane[k]].get()});
    }
    // Behind the top, each subtree's room: its root is in the top, the rest of its nodes at
    // most one per item.
    std::vector<std::uint32_t> rooms(subtrees.size());
    std::size_t slots = topNext;
    for (std::size_t i = 0; i < subtrees.size(); ++i) {
        rooms[i] = static_cast<std::uint32_t>(slots);
        slots += subtrees[i].range.count();
    }
    nodes_.reset(new WideNode[slots]);  // left unwritten where no node goes
    std::copy(topNodes.begin(), topNodes.begin() + topNext, nodes_.get());
    if (keep == IdRanges::kept) {
        ranges_.reset(new WideIds[slots]);
        std::copy(topRanges.begin(), topRanges.begin() + topNext, ranges_.get());
    }
    // A subtree whose root the top's room left out starts with the cuts already made in it.
    std::vector<std::uint32_t> made(subtrees.size());
    parallelFor(threads, subtrees.size(), [&](std::size_t i) {
        std::uint32_t next = rooms[i];
        std::vector<Task> tasks{subtrees[i]};
        while (!tasks.empty()) {
            const Task task = tasks.back();
            tasks.pop_back();
            const TopCut* cut = task.cut;
            const Children own = cut == nullptr ? builder.children(task.range, 1) : Children{};
            const Children& c = cut == nullptr ? own : cut->children;
            unsigned innerLane[4];
            std::uint32_t innerAt[4];
            const unsigned count =
                placeNode(c, task.at, nodes_.get(), ranges_.get(), next, innerLane, innerAt);
            for (unsigned k = count; k-- > 0;)
                tasks.push_back({innerAt[k], c.range[innerLane[k]],
                                 cut == nullptr ? nullptr : cut->below[innerLane[k]].get()});
        }
        made[i] = next - rooms[i];
    });
    nodeCount_ = topNext;
    for (const std::uint32_t count : made) nodeCount_ += count;
    ids_.resize(n);
    parallelFor(threads, parts, [&](std::size_t k) {
        for (std::size_t i = n * k / parts; i < n * (k + 1) / parts; ++i) ids_[i] = items[i].id();
    });
}

}  // namespace morvante
