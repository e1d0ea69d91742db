// The build's split search and partitions: binned surface-area costs, and the partitions on
// one thread and on several, which leave the same order.
#include "accel/area_split.h"

#include <vector>

#include "accel/parallel_for.h"

namespace morvante::bvh {

double halfArea(const FloatBox& box) {
    const double ex = double(box.high(0)) - double(box.low(0));
    const double ey = double(box.high(1)) - double(box.low(1));
    const double ez = double(box.high(2)) - double(box.low(2));
    if (!(ex >= 0.0))
        return 0.0;  // empty
    return ex * ey + ey * ez + ez * ex;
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

// The axes are binned in one pass over the items: all three for small nodes, the widest for
// large ones, where the others seldom win and the pass costs most.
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

namespace {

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

}  // namespace

std::size_t partitionBySplit(const Split& split, std::span<BvhItem> items, std::uint8_t* sides,
                             Gathered& left, Gathered& right, unsigned threads) {
    const auto goesLeft = [&split](const BvhItem& item) {
        return binOf(split.low, split.scale, split.bins, centroid(item, split.axis)) < split.bin;
    };
    return sides != nullptr ? sharedPartition(items, sides, goesLeft, left, right, threads)
                            : partition(items, goesLeft, left, right);
}

}  // namespace morvante::bvh
