// A bounding-volume hierarchy over culling boxes, built by binned surface-area splits.
#include "accel/bvh.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace morvante {

namespace {

// The allowance every box gets for the rounding of the tests it stands for, relative to its
// magnitude, and an absolute one for tests that count 1e-7 short of a surface as on it.
constexpr double kStaticRelative = 0x1p-18;
constexpr double kStaticAbsolute = 1e-6;
// Beyond this the walks' own arithmetic (squares of distances, products) could overflow, and
// their reasoning about rounding would no longer hold: such records are tested on every walk.
constexpr double kTameMagnitude = 0x1p100;

constexpr unsigned kBins = 16;
constexpr double kTraversalCost = 0.3;       // a node step against one item's test, by area
constexpr unsigned kForcedMedianDepth = 64;  // below this depth, halves by count: the stack holds

float roundDown(double x) {
    float f = static_cast<float>(x);
    if (static_cast<double>(f) > x)
        f = std::nextafter(f, -std::numeric_limits<float>::infinity());
    return f;
}

float roundUp(double x) {
    float f = static_cast<float>(x);
    if (static_cast<double>(f) < x)
        f = std::nextafter(f, std::numeric_limits<float>::infinity());
    return f;
}

FloatBox emptyBox() {
    constexpr float inf = std::numeric_limits<float>::infinity();
    return {{inf, inf, inf, -inf, -inf, -inf}};
}

void grow(FloatBox& into, const FloatBox& box) {
    for (unsigned a = 0; a < 3; ++a) {
        into.low(a) = std::min(into.low(a), box.low(a));
        into.high(a) = std::max(into.high(a), box.high(a));
    }
}

double halfArea(const FloatBox& box) {
    const double ex = double(box.high(0)) - double(box.low(0));
    const double ey = double(box.high(1)) - double(box.low(1));
    const double ez = double(box.high(2)) - double(box.low(2));
    if (!(ex >= 0.0))
        return 0.0;  // empty
    return ex * ey + ey * ez + ez * ex;
}

float centroid(const BvhItem& item, unsigned axis) {
    return 0.5f * item.box.low(axis) + 0.5f * item.box.high(axis);
}

// What a node needs to know of its items, gathered as they are handed to it.
struct Gathered {
    FloatBox box = emptyBox();
    FloatBox centroids = emptyBox();
    std::uint8_t flags = 0;
    std::uint32_t lowestId = std::numeric_limits<std::uint32_t>::max();
    std::uint32_t highestId = 0;

    void add(const BvhItem& item) {
        grow(box, item.box);
        for (unsigned a = 0; a < 3; ++a) {
            const float c = centroid(item, a);
            centroids.low(a) = std::min(centroids.low(a), c);
            centroids.high(a) = std::max(centroids.high(a), c);
        }
        flags |= item.flags;
        lowestId = std::min(lowestId, item.id);
        highestId = std::max(highestId, item.id);
    }
};

struct Split {
    unsigned axis = 0;
    unsigned bin = 0;  // items in bins below it go left
    double cost = std::numeric_limits<double>::infinity();
    float low = 0.0f;
    float scale = 0.0f;  // bin of a centroid c: (c − low) × scale
};

unsigned binOf(float low, float scale, float c) {
    const auto bin = static_cast<unsigned>((c - low) * scale);
    return std::min(bin, kBins - 1);
}

// The cheapest binned split of items by the surface-area heuristic, all three axes binned in
// one pass over the items.
Split bestSplit(std::span<const BvhItem> items, const FloatBox& centroids) {
    float low[3];
    float scale[3];
    bool open[3];
    for (unsigned a = 0; a < 3; ++a) {
        low[a] = centroids.low(a);
        const float extent = centroids.high(a) - low[a];
        open[a] = extent > 0.0f;
        scale[a] = open[a] ? static_cast<float>(kBins) * (1.0f - 1e-6f) / extent : 0.0f;
    }
    FloatBox boxes[3][kBins];
    unsigned counts[3][kBins] = {};
    for (auto& axis : boxes) std::fill(std::begin(axis), std::end(axis), emptyBox());
    for (const BvhItem& item : items) {
        for (unsigned a = 0; a < 3; ++a) {
            const unsigned bin = binOf(low[a], scale[a], centroid(item, a));
            ++counts[a][bin];
            grow(boxes[a][bin], item.box);
        }
    }
    Split best;
    for (unsigned a = 0; a < 3; ++a) {
        if (!open[a])
            continue;
        // Sweep from the right for the right-hand areas, then from the left.
        double rightArea[kBins];
        unsigned rightCount[kBins];
        FloatBox right = emptyBox();
        unsigned count = 0;
        for (unsigned b = kBins; b-- > 1;) {
            grow(right, boxes[a][b]);
            count += counts[a][b];
            rightArea[b] = halfArea(right);
            rightCount[b] = count;
        }
        FloatBox left = emptyBox();
        count = 0;
        for (unsigned b = 1; b < kBins; ++b) {
            grow(left, boxes[a][b - 1]);
            count += counts[a][b - 1];
            if (count == 0 || rightCount[b] == 0)
                continue;
            const double cost = halfArea(left) * count + rightArea[b] * rightCount[b];
            if (cost < best.cost)
                best = {a, b, cost, low[a], scale[a]};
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

}  // namespace

bool cullingItemBox(const CullingBox& culling, FloatBox& box) {
    if (culling.everywhere)
        return false;
    double magnitude = 0.0;
    double low[3];
    double high[3];
    for (unsigned a = 0; a < 3; ++a) {
        low[a] = std::min(culling.low[a], culling.high[a]);
        high[a] = std::max(culling.low[a], culling.high[a]);
        magnitude = std::max({magnitude, std::fabs(low[a]), std::fabs(high[a])});
    }
    if (!(magnitude <= kTameMagnitude))
        return false;  // also NaN
    const double pad = kStaticRelative * magnitude + kStaticAbsolute;
    for (unsigned a = 0; a < 3; ++a) {
        box.low(a) = roundDown(low[a] - pad);
        box.high(a) = roundUp(high[a] + pad);
    }
    return true;
}

Bvh::Bvh(std::vector<BvhItem> items) {
    if (items.empty())
        return;
    struct Task {
        std::uint32_t node;
        std::uint32_t begin;
        std::uint32_t end;
        unsigned depth;
        Gathered gathered;
    };
    // A binary tree over n items with leaves of one item or more holds at most 2n − 1 nodes.
    nodes_.reserve(2 * items.size());
    nodes_.push_back({});
    Gathered all;
    for (const BvhItem& item : items) all.add(item);
    std::vector<Task> tasks{{0, 0, static_cast<std::uint32_t>(items.size()), 0, all}};
    while (!tasks.empty()) {
        const Task task = tasks.back();
        tasks.pop_back();
        const std::span<BvhItem> span(items.data() + task.begin, task.end - task.begin);
        const Gathered& g = task.gathered;
        nodes_[task.node] = {g.box, task.begin, 0, g.flags, 0, g.lowestId, g.highestId};
        const std::size_t count = span.size();
        const auto makeLeaf = [&] { nodes_[task.node].count = static_cast<std::uint16_t>(count); };
        if (count == 1) {
            makeLeaf();
            continue;
        }
        Gathered left;
        Gathered right;
        std::size_t middle = 0;
        if (task.depth < kForcedMedianDepth) {
            const Split split = bestSplit(span, g.centroids);
            // A leaf costs its items; a split one step more, and its children's items.
            const double area = halfArea(g.box);
            if (count <= kMostLeafItems &&
                !(split.cost + kTraversalCost * area < area * static_cast<double>(count))) {
                makeLeaf();
                continue;
            }
            if (std::isfinite(split.cost)) {
                const auto goesLeft = [&split](const BvhItem& item) {
                    return binOf(split.low, split.scale, centroid(item, split.axis)) < split.bin;
                };
                middle = partition(span, goesLeft, left, right);
            }
        } else if (count <= kMostLeafItems) {
            makeLeaf();
            continue;
        }
        if (middle == 0 || middle == count) {
            // All centroids together, or deep enough to stop splitting by area: halves by
            // count along the widest centroid extent.
            unsigned axis = 0;
            for (unsigned a = 1; a < 3; ++a)
                if (g.centroids.high(a) - g.centroids.low(a) >
                    g.centroids.high(axis) - g.centroids.low(axis))
                    axis = a;
            middle = count / 2;
            std::nth_element(span.begin(), span.begin() + static_cast<std::ptrdiff_t>(middle),
                             span.end(), [axis](const BvhItem& a, const BvhItem& b) {
                                 return centroid(a, axis) < centroid(b, axis);
                             });
            left = {};
            right = {};
            for (std::size_t i = 0; i < middle; ++i) left.add(span[i]);
            for (std::size_t i = middle; i < count; ++i) right.add(span[i]);
        }
        const auto first = static_cast<std::uint32_t>(nodes_.size());
        nodes_[task.node].first = first;
        nodes_.push_back({});
        nodes_.push_back({});
        const auto mid = task.begin + static_cast<std::uint32_t>(middle);
        tasks.push_back({first + 1, mid, task.end, task.depth + 1, right});
        tasks.push_back({first, task.begin, mid, task.depth + 1, left});
    }
    ids_.resize(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) ids_[i] = items[i].id;
}

}  // namespace morvante
