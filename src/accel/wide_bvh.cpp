// A hierarchy of eight-wide nodes over culling boxes, built by binned surface-area splits.
#include "accel/wide_bvh.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "accel/area_split.h"
#include "accel/parallel_for.h"

namespace morvante {

namespace {

// A node step, by area, against one test of an item that takes |D| for 1 (a sphere's); the
// other tests (polygons', cones', boxes') cost several times as much (bvh::kGeneralTestCost). So
// leaves gather a few spheres, and polygons mostly stand alone.
constexpr double kTraversalCost = 2.0;
constexpr unsigned kForcedMedianDepth = 64;  // below this depth, halves by count: the stack holds
static_assert(kForcedMedianDepth + 32 <= WideBvh::kDeepest);
// The top of the tree is split until its tasks hold at most 1/kSubtrees of the items (and no
// fewer than kSmallestShared): those are built on all threads.
constexpr std::size_t kSubtrees = 64;
constexpr std::size_t kSmallestShared = 4096;

using bvh::centroid;
using bvh::Gathered;
using bvh::kSharedBinning;
using bvh::Split;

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
            bvh::bestSplit(items, gathered.centroids.sides(), count > kSharedBinning ? threads : 1);
        // A leaf costs its items' tests; a split one step more, and its children's tests (the
        // split weighs items by count: at their mean cost).
        const double area = gathered.box.halfArea();
        const double meanCost = gathered.testCost() / static_cast<double>(count);
        if (count <= WideBvh::kCostedLeafItems &&
            !(r.split.cost * meanCost + kTraversalCost * area < area * gathered.testCost()))
            return r;
        r.cut = std::isfinite(r.split.cost) ? Range::Cut::area : Range::Cut::halves;
        // A large hierarchy takes the two leaves such a range cuts into as one.
        if (count <= WideBvh::kMostLeafItems && WideBvh::large(all_.size())) {
            Range left;
            Range right;
            cut(r, left, right, 1);
            if (left.cut == Range::Cut::leaf && right.cut == Range::Cut::leaf)
                r.cut = Range::Cut::leaf;
        }
    } else if (count > WideBvh::kCostedLeafItems) {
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
        std::uint8_t* const sides =
            threads > 1 && count > kSharedBinning ? sides_ + range.begin : nullptr;
        middle = bvh::partitionBySplit(range.split, items, sides, l, r, threads);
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
                   std::uint32_t& next, unsigned (&innerLane)[WideNode::kLanes],
                   std::uint32_t (&innerAt)[WideNode::kLanes]) {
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
    const std::size_t topRoom = WideNode::kLanes * kSubtrees + 1;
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
        unsigned innerLane[WideNode::kLanes];
        std::uint32_t innerAt[WideNode::kLanes];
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
            unsigned innerLane[WideNode::kLanes];
            std::uint32_t innerAt[WideNode::kLanes];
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
