// A bounding-volume hierarchy over culling boxes, built by binned surface-area splits.
#include "accel/bvh.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <system_error>
#include <thread>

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
constexpr double kTraversalCost = 0.3;  // a node step against one item's test, by area
constexpr unsigned kForcedMedianDepth = 64;
// The top of the tree is split until its tasks hold at most 1/kSubtrees of the items (and no
// fewer than kSmallestShared): those are built on all threads.
constexpr std::size_t kSubtrees = 64;
constexpr std::size_t kSmallestShared = 4096;  // below this depth, halves by count: the stack holds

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

[[gnu::always_inline]] inline void grow(FloatBox& into, const FloatBox& box) {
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

[[gnu::always_inline]] inline float centroid(const BvhItem& item, unsigned axis) {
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
    unsigned bins = kBins;
};

unsigned binOf(float low, float scale, unsigned bins, float c) {
    const auto bin = static_cast<unsigned>((c - low) * scale);
    return std::min(bin, bins - 1);
}

// The cheapest binned split of items by the surface-area heuristic, the axes binned in one
// pass over the items: all three for small nodes, the widest for large ones, where the others
// seldom win and the pass costs most.
Split bestSplit(std::span<const BvhItem> items, const FloatBox& centroids) {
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
    FloatBox boxes[3][kBins];
    unsigned counts[3][kBins] = {};
    for (auto& axis : boxes) std::fill(axis, axis + bins, emptyBox());
    for (const BvhItem& item : items) {
        for (unsigned a = 0; a < 3; ++a) {
            if (!open[a])
                continue;
            const unsigned bin = binOf(low[a], scale[a], bins, centroid(item, a));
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
        for (unsigned b = bins; b-- > 1;) {
            grow(right, boxes[a][b]);
            count += counts[a][b];
            rightArea[b] = halfArea(right);
            rightCount[b] = count;
        }
        FloatBox left = emptyBox();
        count = 0;
        for (unsigned b = 1; b < bins; ++b) {
            grow(left, boxes[a][b - 1]);
            count += counts[a][b - 1];
            if (count == 0 || rightCount[b] == 0)
                continue;
            const double cost = halfArea(left) * count + rightArea[b] * rightCount[b];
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

namespace {

// A node still to be made: the items [begin, end) and what they gather.
struct Task {
    std::uint32_t node;
    std::uint32_t begin;
    std::uint32_t end;
    unsigned depth;
    Gathered gathered;
};

// Where new nodes go: pairs from `next` on, each child beside its sibling.
struct NodeRoom {
    BvhNode* nodes;
    std::uint32_t next;
    std::uint32_t takePair() {
        const std::uint32_t first = next;
        next += 2;
        return first;
    }
};

// Makes the task's node: a leaf, or an inner node whose two children it takes from `room` and
// hands back as tasks (with their items partitioned in place).
unsigned makeNode(std::span<BvhItem> all, const Task& task, NodeRoom& room, Task (&children)[2]) {
    BvhNode* const nodes = room.nodes;
    const std::span<BvhItem> span(all.data() + task.begin, task.end - task.begin);
    const Gathered& g = task.gathered;
    nodes[task.node] = {g.box, task.begin, 0, g.flags, 0, g.lowestId, g.highestId};
    const std::size_t count = span.size();
    const auto makeLeaf = [&] {
        nodes[task.node].count = static_cast<std::uint16_t>(count);
        return 0u;
    };
    if (count == 1)
        return makeLeaf();
    Gathered left;
    Gathered right;
    std::size_t middle = 0;
    if (task.depth < kForcedMedianDepth) {
        const Split split = bestSplit(span, g.centroids);
        // A leaf costs its items; a split one step more, and its children's items.
        const double area = halfArea(g.box);
        if (count <= Bvh::kMostLeafItems &&
            !(split.cost + kTraversalCost * area < area * static_cast<double>(count)))
            return makeLeaf();
        if (std::isfinite(split.cost)) {
            const auto goesLeft = [&split](const BvhItem& item) {
                return binOf(split.low, split.scale, split.bins, centroid(item, split.axis)) <
                       split.bin;
            };
            middle = partition(span, goesLeft, left, right);
        }
    } else if (count <= Bvh::kMostLeafItems) {
        return makeLeaf();
    }
    if (middle == 0 || middle == count) {
        // All centroids together, or deep enough to stop splitting by area: halves by count
        // along the widest centroid extent.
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
    const std::uint32_t first = room.takePair();
    nodes[task.node].first = first;
    const auto mid = task.begin + static_cast<std::uint32_t>(middle);
    children[0] = {first, task.begin, mid, task.depth + 1, left};
    children[1] = {first + 1, mid, task.end, task.depth + 1, right};
    return 2;
}

// The whole subtree of a task, depth first, its nodes taken from `room`.
void makeSubtree(std::span<BvhItem> all, const Task& root, NodeRoom room) {
    std::vector<Task> tasks{root};
    while (!tasks.empty()) {
        const Task task = tasks.back();
        tasks.pop_back();
        Task children[2];
        if (makeNode(all, task, room, children) == 2) {
            tasks.push_back(children[1]);
            tasks.push_back(children[0]);
        }
    }
}

}  // namespace

Bvh::Bvh(std::vector<BvhItem> items, unsigned threads) {
    if (items.empty())
        return;
    const std::span<BvhItem> all(items);
    Gathered gathered;
    for (const BvhItem& item : items) gathered.add(item);
    // The top is split here, the largest task first, until every task is small; the tasks
    // left become subtrees built side by side. Where the top stops does not depend on the
    // thread count, so neither does the tree. The top's nodes fit in 2n slots (a binary tree
    // over n items with leaves of one item or more holds at most 2n − 1 nodes).
    const std::size_t small = std::max<std::size_t>(kSmallestShared, items.size() / kSubtrees);
    std::vector<BvhNode> top(2 * std::min<std::size_t>(items.size(), 4 * kSubtrees + 2));
    NodeRoom topRoom{top.data(), 1};
    std::vector<Task> open{{0, 0, static_cast<std::uint32_t>(items.size()), 0, gathered}};
    std::vector<Task> subtrees;
    while (!open.empty()) {
        const auto largest = std::max_element(
            open.begin(), open.end(),
            [](const Task& a, const Task& b) { return a.end - a.begin < b.end - b.begin; });
        const Task task = *largest;
        open.erase(largest);
        if (task.end - task.begin <= small || topRoom.next + 2 > top.size()) {
            subtrees.push_back(task);
            continue;
        }
        Task children[2];
        const unsigned made = makeNode(all, task, topRoom, children);
        open.insert(open.end(), children, children + made);
    }
    // Behind the top, each subtree's room: its root is in the top, the rest of its nodes at
    // most 2c − 2 for c items.
    std::vector<std::uint32_t> rooms(subtrees.size());
    std::size_t slots = topRoom.next;
    for (std::size_t i = 0; i < subtrees.size(); ++i) {
        rooms[i] = static_cast<std::uint32_t>(slots);
        slots += 2 * std::size_t{subtrees[i].end - subtrees[i].begin} - 2;
    }
    nodes_.reset(new BvhNode[slots]);  // left unwritten where no node goes
    nodeSlots_ = slots;
    std::copy(top.begin(), top.begin() + topRoom.next, nodes_.get());
    std::atomic<std::size_t> next{0};
    const auto worker = [&] {
        for (std::size_t i = next++; i < subtrees.size(); i = next++)
            makeSubtree(all, subtrees[i], NodeRoom{nodes_.get(), rooms[i]});
    };
    std::vector<std::thread> helpers;
    const unsigned extra = std::min<std::size_t>(threads > 0 ? threads - 1 : 0, subtrees.size());
    for (unsigned t = 0; t < extra; ++t) {
        try {
            helpers.emplace_back(worker);
        } catch (const std::system_error&) {
            break;  // no more threads to be had: those started, and this one, build the rest
        }
    }
    worker();
    for (std::thread& helper : helpers) helper.join();
    ids_.resize(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) ids_[i] = items[i].id;
}

}  // namespace morvante
