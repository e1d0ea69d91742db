// How the hierarchy's build splits a node's items: what it gathers of them (boxes, centroids,
// flags, ids, counts), the binned surface-area split of least cost, and the partition that
// moves each item to its side of the split, on one thread or shared among several.
#pragma once

#include <emmintrin.h>
#include <xmmintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>

#include "accel/culling_items.h"

namespace morvante::bvh {

constexpr unsigned kBins = 16;
// One test of an item that takes |D| for 1 (a sphere's), against the other tests (polygons',
// cones', boxes'), which cost several times as much.
constexpr double kUnitTestCost = 1.0;
constexpr double kGeneralTestCost = 6.0;
// Binning passes and partitions over more items than this share them among the threads.
constexpr std::size_t kSharedBinning = std::size_t{1} << 16;

// Of a box's extents, x·y + y·z + z·x; 0 for an empty box.
double halfArea(const FloatBox& box);

// An item's centroid on one axis, as the bins and the halves by count take it.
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
    double halfArea() const { return bvh::halfArea(sides()); }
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

inline unsigned binOf(float low, float scale, unsigned bins, float c) {
    const auto bin = static_cast<unsigned>((c - low) * scale);
    return std::min(bin, bins - 1);
}

// The cheapest binned split of `items`, whose centroids lie in `centroids`, by the surface-area
// heuristic; its cost is infinite where no axis can be cut. Items past kSharedBinning are
// binned on up to `threads` threads, with the same bins.
Split bestSplit(std::span<const BvhItem> items, const FloatBox& centroids, unsigned threads);

// Moves the items that go left of `split` before the others, gathering each side; returns the
// number that went left. With `sides` (room for a byte per item) the work is shared among up
// to `threads` threads, and the order left is the one-thread order.
std::size_t partitionBySplit(const Split& split, std::span<BvhItem> items, std::uint8_t* sides,
                             Gathered& left, Gathered& right, unsigned threads);

}  // namespace morvante::bvh
