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
    return {{inf, inf, inf}, {-inf, -inf, -inf}};
}

void grow(FloatBox& into, const FloatBox& box) {
    for (unsigned a = 0; a < 3; ++a) {
        into.low[a] = std::min(into.low[a], box.low[a]);
        into.high[a] = std::max(into.high[a], box.high[a]);
    }
}

double halfArea(const FloatBox& box) {
    const double ex = double(box.high[0]) - double(box.low[0]);
    const double ey = double(box.high[1]) - double(box.low[1]);
    const double ez = double(box.high[2]) - double(box.low[2]);
    if (!(ex >= 0.0))
        return 0.0;  // empty
    return ex * ey + ey * ez + ez * ex;
}

float centroid(const BvhItem& item, unsigned axis) {
    return 0.5f * item.box.low[axis] + 0.5f * item.box.high[axis];
}

struct Split {
    unsigned axis = 0;
    unsigned bin = 0;  // items in bins below it go left
    double cost = std::numeric_limits<double>::infinity();
    float low = 0.0f;
    float scale = 0.0f;  // bin of a centroid c: (c − low) × scale
};

unsigned binOf(const Split& split, float c) {
    const auto bin = static_cast<unsigned>((c - split.low) * split.scale);
    return std::min(bin, kBins - 1);
}

// The cheapest binned split of items by the surface-area heuristic, over all three axes.
Split bestSplit(std::span<const BvhItem> items, const FloatBox& centroids) {
    Split best;
    for (unsigned axis = 0; axis < 3; ++axis) {
        const float low = centroids.low[axis];
        const float extent = centroids.high[axis] - low;
        if (!(extent > 0.0f))
            continue;
        Split split;
        split.axis = axis;
        split.low = low;
        split.scale = static_cast<float>(kBins) * (1.0f - 1e-6f) / extent;
        FloatBox boxes[kBins];
        unsigned counts[kBins] = {};
        std::fill(std::begin(boxes), std::end(boxes), emptyBox());
        for (const BvhItem& item : items) {
            const unsigned bin = binOf(split, centroid(item, axis));
            ++counts[bin];
            grow(boxes[bin], item.box);
        }
        // Sweep from the right for the right-hand areas, then from the left.
        double rightArea[kBins];
        unsigned rightCount[kBins];
        FloatBox right = emptyBox();
        unsigned count = 0;
        for (unsigned b = kBins; b-- > 1;) {
            grow(right, boxes[b]);
            count += counts[b];
            rightArea[b] = halfArea(right);
            rightCount[b] = count;
        }
        FloatBox left = emptyBox();
        count = 0;
        for (unsigned b = 1; b < kBins; ++b) {
            grow(left, boxes[b - 1]);
            count += counts[b - 1];
            if (count == 0 || rightCount[b] == 0)
                continue;
            const double cost = halfArea(left) * count + rightArea[b] * rightCount[b];
            if (cost < best.cost) {
                best = split;
                best.bin = b;
                best.cost = cost;
            }
        }
    }
    return best;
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
        box.low[a] = roundDown(low[a] - pad);
        box.high[a] = roundUp(high[a] + pad);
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
    };
    nodes_.reserve(items.size() / 2 + 2);
    nodes_.push_back({});
    std::vector<Task> tasks{{0, 0, static_cast<std::uint32_t>(items.size()), 0}};
    while (!tasks.empty()) {
        const Task task = tasks.back();
        tasks.pop_back();
        const std::span<BvhItem> span(items.data() + task.begin, task.end - task.begin);
        FloatBox box = emptyBox();
        FloatBox centroids = emptyBox();
        std::uint8_t flags = 0;
        std::uint32_t lowestId = std::numeric_limits<std::uint32_t>::max();
        std::uint32_t highestId = 0;
        for (const BvhItem& item : span) {
            grow(box, item.box);
            for (unsigned a = 0; a < 3; ++a) {
                const float c = centroid(item, a);
                centroids.low[a] = std::min(centroids.low[a], c);
                centroids.high[a] = std::max(centroids.high[a], c);
            }
            flags |= item.flags;
            lowestId = std::min(lowestId, item.id);
            highestId = std::max(highestId, item.id);
        }
        BvhNode& node = nodes_[task.node];
        node = {box, task.begin, 0, flags, 0, lowestId, highestId};
        const std::size_t count = span.size();
        std::uint32_t middle = 0;
        if (task.depth < kForcedMedianDepth) {
            const Split split = bestSplit(span, centroids);
            const double leafCost = halfArea(box) * static_cast<double>(count);
            if (count <= kMostLeafItems && !(split.cost < leafCost)) {
                node.count = static_cast<std::uint16_t>(count);
                continue;
            }
            if (std::isfinite(split.cost)) {
                const auto goesLeft = [&split](const BvhItem& item) {
                    return binOf(split, centroid(item, split.axis)) < split.bin;
                };
                middle = static_cast<std::uint32_t>(
                    std::partition(span.begin(), span.end(), goesLeft) - span.begin());
            }
        } else if (count <= kMostLeafItems) {
            node.count = static_cast<std::uint16_t>(count);
            continue;
        }
        if (middle == 0 || middle == count) {
            // All centroids together, or deep enough to stop splitting by area: halves by
            // count along the widest centroid extent.
            unsigned axis = 0;
            for (unsigned a = 1; a < 3; ++a)
                if (centroids.high[a] - centroids.low[a] >
                    centroids.high[axis] - centroids.low[axis])
                    axis = a;
            middle = static_cast<std::uint32_t>(count / 2);
            std::nth_element(span.begin(), span.begin() + middle, span.end(),
                             [axis](const BvhItem& a, const BvhItem& b) {
                                 return centroid(a, axis) < centroid(b, axis);
                             });
        }
        const auto left = static_cast<std::uint32_t>(nodes_.size());
        node.first = left;
        nodes_.push_back({});
        nodes_.push_back({});
        tasks.push_back({left + 1, task.begin + middle, task.end, task.depth + 1});
        tasks.push_back({left, task.begin, task.begin + middle, task.depth + 1});
    }
    ids_.resize(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) ids_[i] = items[i].id;
    nodes_.shrink_to_fit();
}

}  // namespace morvante
