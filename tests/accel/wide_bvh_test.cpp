// The eight-wide hierarchy's invariants on awkward inputs: every id in exactly one leaf, every
// box holding what lies below it, flags and id ranges that say what lies below, depth within
// the walks' stack, and a tree that does not depend on the thread count.
#include "accel/wide_bvh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "support/random.h"

namespace morvante::testing {
namespace {

FloatBox boxAround(float x, float y, float z, float half) {
    return {{x - half, y - half, z - half, x + half, y + half, z + half}};
}

std::uint8_t flagsFor(std::size_t i) {
    // Unit and general tests by turns, some of them entered along still axes.
    const std::uint8_t test = i % 3 == 0 ? kHoldsGeneralTests : kHoldsUnitDirectionTests;
    return static_cast<std::uint8_t>(test | (i % 7 == 0 ? kHoldsStillAxisTests : 0));
}

struct Input {
    const char* name;
    std::function<std::vector<BvhItem>()> items;
};

std::vector<BvhItem> numbered(const std::vector<FloatBox>& boxes) {
    std::vector<BvhItem> items;
    for (std::size_t i = 0; i < boxes.size(); ++i)
        items.push_back(BvhItem::of(boxes[i], static_cast<std::uint32_t>(i), flagsFor(i)));
    return items;
}

// Boxes about the origin at distances and sizes of every scale from 10^-decades to 10^decades.
std::vector<BvhItem> scatteredOfEveryScale(std::uint64_t seed, int count, double decades) {
    Random random(seed);
    std::vector<FloatBox> boxes;
    for (int i = 0; i < count; ++i) {
        const double scale = std::pow(10.0, random.between(-decades, decades));
        const Vec3 p = random.inBox({-1, -1, -1}, {1, 1, 1}) * scale;
        boxes.push_back(
            boxAround(float(p.x), float(p.y), float(p.z), float(scale * random.uniform())));
    }
    return numbered(boxes);
}

// Clusters of small boxes, `count` of them in all, numbered in order.
std::vector<BvhItem> clusters(std::uint64_t seed, int count) {
    Random random(seed);
    std::vector<FloatBox> boxes;
    Vec3 centre;
    for (int i = 0; i < count; ++i) {
        if (i % 1000 == 0)
            centre = random.inBox({-100, -100, -100}, {100, 100, 100});
        const Vec3 p = centre + random.inBox({-1, -1, -1}, {1, 1, 1});
        boxes.push_back(boxAround(float(p.x), float(p.y), float(p.z), 0.05f));
    }
    return numbered(boxes);
}

const Input kInputs[] = {
    {"OneItem", [] { return numbered({boxAround(1, 2, 3, 0.5f)}); }},
    {"TwoItems",
     [] {
         return numbered({boxAround(0, 0, 0, 1), boxAround(5, 0, 0, 1)});
     }},
    {"FiveItems",
     [] {
         std::vector<FloatBox> boxes;
         for (int i = 0; i < 5; ++i) boxes.push_back(boxAround(float(i), 0, 0, 0.25f));
         return numbered(boxes);
     }},
    {"EqualCentroids",
     [] { return numbered(std::vector<FloatBox>(1000, boxAround(3, -1, 2, 0.5f))); }},
    {"EqualCentroidsOfManySizes",
     [] {
         std::vector<FloatBox> boxes;
         for (int i = 0; i < 500; ++i) boxes.push_back(boxAround(0, 0, 0, 0.001f * float(i + 1)));
         return numbered(boxes);
     }},
    {"PointsOfNoSize",
     [] {
         Random random(5);
         std::vector<FloatBox> boxes;
         for (int i = 0; i < 300; ++i) {
             const Vec3 p = random.inBox({-1, -1, -1}, {1, 1, 1});
             boxes.push_back(boxAround(float(p.x), float(p.y), float(p.z), 0));
         }
         return numbered(boxes);
     }},
    {"TwoToTheSeventeenOnALine",
     [] {
         std::vector<FloatBox> boxes;
         for (int i = 0; i < (1 << 17); ++i) boxes.push_back(boxAround(float(i), 0, 0, 0.4f));
         return numbered(boxes);
     }},
    {"ScatteredOfEveryScale", [] { return scatteredOfEveryScale(9, 20000, 6); }},
    // Many more cuts above 4096 items than the top has room for: subtrees start below ranges
    // already cut.
    {"ManyScalesOverflowingTheTop", [] { return scatteredOfEveryScale(21, 100000, 9); }},
    // Enough items that the top's cuts share them among several threads, in parts that do not
    // divide them evenly.
    {"ClustersOverSeveralParts", [] { return clusters(13, 300007); }},
    {"FewIdsOutOfOrder",
     [] {
         std::vector<BvhItem> items;
         for (std::uint32_t i = 0; i < 64; ++i)
             items.push_back(BvhItem::of(boxAround(float(i % 8), float(i / 8), 0, 0.3f),
                                         1000 + 37 * ((i * 11) % 64), flagsFor(i)));
         return items;
     }},
};

bool holds(const FloatBox& outer, const FloatBox& inner) {
    for (unsigned a = 0; a < 3; ++a)
        if (!(outer.low(a) <= inner.low(a) && inner.high(a) <= outer.high(a)))
            return false;
    return true;
}

// What lies below a child: its items' boxes, flags and ids, gathered from the leaves.
struct Below {
    std::vector<std::uint32_t> ids;
    std::uint8_t flags = 0;
    FloatBox box{};
};

class Checker {
   public:
    Checker(const WideBvh& bvh, const std::vector<BvhItem>& byId, bool ranges)
        : bvh_(bvh), byId_(byId), ranges_(ranges) {}

    // Checks the subtree of node `at`, `depth` nodes below the root; what lies below it.
    Below node(std::uint32_t at, unsigned depth) {
        deepest_ = std::max(deepest_, depth);
        const WideNode& node = bvh_.node(at);
        EXPECT_GE(node.lanes, 1u);
        EXPECT_LE(node.lanes, WideNode::kLanes);
        Below all;
        for (unsigned lane = 0; lane < node.lanes; ++lane) {
            const Below below = node.items[lane] != 0 ? leaf(node.child[lane], node.items[lane])
                                                      : this->node(node.child[lane], depth + 1);
            const FloatBox box = node.boxOf(lane);
            EXPECT_TRUE(holds(box, below.box)) << "node " << at << " lane " << lane;
            EXPECT_EQ(node.flagsOf(lane), below.flags) << "node " << at << " lane " << lane;
            if (ranges_) {
                const auto [low, high] = std::minmax_element(below.ids.begin(), below.ids.end());
                EXPECT_EQ(bvh_.idsOf(at).lowest[lane], *low);
                EXPECT_EQ(bvh_.idsOf(at).highest[lane], *high);
            }
            all.ids.insert(all.ids.end(), below.ids.begin(), below.ids.end());
            all.flags |= below.flags;
            all.box = all.ids.size() == below.ids.size() ? below.box : join(all.box, below.box);
        }
        if (depth > 0 || node.items[0] == 0) {
            EXPECT_GE(node.lanes, 2u) << "an inner node of one child, at " << at;
        }
        return all;
    }
    unsigned deepest() const { return deepest_; }

   private:
    Below leaf(std::uint32_t first, std::uint32_t count) {
        EXPECT_LE(count, WideBvh::kMostLeafItems);
        Below below;
        for (const std::uint32_t id : bvh_.items(first, count)) {
            const auto item = std::find_if(byId_.begin(), byId_.end(),
                                           [id](const BvhItem& i) { return i.id() == id; });
            if (item == byId_.end()) {
                ADD_FAILURE() << "a leaf holds id " << id << ", which no item has";
                continue;
            }
            below.box = below.ids.empty() ? item->box : join(below.box, item->box);
            below.ids.push_back(id);
            below.flags |= item->flags();
        }
        return below;
    }
    static FloatBox join(const FloatBox& a, const FloatBox& b) {
        FloatBox box;
        for (unsigned k = 0; k < 3; ++k) {
            box.low(k) = std::min(a.low(k), b.low(k));
            box.high(k) = std::max(a.high(k), b.high(k));
        }
        return box;
    }

    const WideBvh& bvh_;
    const std::vector<BvhItem>& byId_;
    bool ranges_;
    unsigned deepest_ = 0;
};

class WideHierarchy : public ::testing::TestWithParam<Input> {};

TEST_P(WideHierarchy, HoldsEveryItemOnceWithinItsBoxes) {
    for (const auto ranges : {WideBvh::IdRanges::dropped, WideBvh::IdRanges::kept}) {
        const std::vector<BvhItem> original = GetParam().items();
        std::vector<BvhItem> items = original;
        const WideBvh bvh(items, 4, ranges);
        ASSERT_FALSE(bvh.empty());
        // The lookups below would take long for the longest input; its ids are its places.
        std::vector<BvhItem> byId = original;
        Checker checker(bvh, byId, ranges == WideBvh::IdRanges::kept);
        if (original.size() > 5000) {
            // Every leaf's ids, each exactly once, looked up by place.
            std::vector<int> seen(original.size(), 0);
            std::vector<std::uint32_t> pending{0};
            while (!pending.empty()) {
                const WideNode& node = bvh.node(pending.back());
                pending.pop_back();
                for (unsigned lane = 0; lane < node.lanes; ++lane) {
                    if (node.items[lane] == 0) {
                        pending.push_back(node.child[lane]);
                        continue;
                    }
                    for (const std::uint32_t id : bvh.items(node.child[lane], node.items[lane])) {
                        ASSERT_LT(id, seen.size());
                        ++seen[id];
                        EXPECT_TRUE(holds(node.boxOf(lane), original[id].box));
                    }
                }
            }
            EXPECT_EQ(std::count(seen.begin(), seen.end(), 1),
                      static_cast<std::ptrdiff_t>(original.size()));
            continue;
        }
        Below all = checker.node(0, 0);
        std::vector<std::uint32_t> expected;
        for (const BvhItem& item : original) expected.push_back(item.id());
        std::sort(all.ids.begin(), all.ids.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(all.ids, expected) << "every id exactly once";
        EXPECT_LE(checker.deepest(), WideBvh::kDeepest);
    }
}

// The walks' stack holds seven entries per level: a path's depth must stay within kDeepest.
TEST_P(WideHierarchy, DepthWithinTheStack) {
    std::vector<BvhItem> items = GetParam().items();
    const WideBvh bvh(items, 1, WideBvh::IdRanges::dropped);
    unsigned deepest = 0;
    std::vector<std::pair<std::uint32_t, unsigned>> pending{{0, 0}};
    while (!pending.empty()) {
        const auto [at, depth] = pending.back();
        pending.pop_back();
        deepest = std::max(deepest, depth);
        const WideNode& node = bvh.node(at);
        for (unsigned lane = 0; lane < node.lanes; ++lane)
            if (node.items[lane] == 0)
                pending.push_back({node.child[lane], depth + 1});
    }
    EXPECT_LE(deepest, WideBvh::kDeepest);
}

// The same tree on one thread and on many: the same nodes, byte for byte, and the same leaves.
// Thread counts that share the top's cuts out unevenly, and more threads than parts.
TEST_P(WideHierarchy, SameTreeOnAnyNumberOfThreads) {
    std::vector<BvhItem> one = GetParam().items();
    const std::vector<BvhItem> original = one;
    const WideBvh a(one, 1, WideBvh::IdRanges::kept);
    for (const unsigned threads : {2u, 3u, 7u}) {
        SCOPED_TRACE(threads);
        std::vector<BvhItem> many = original;
        const WideBvh b(many, threads, WideBvh::IdRanges::kept);
        ASSERT_EQ(a.nodeCount(), b.nodeCount());
        std::vector<std::uint32_t> pending{0};
        while (!pending.empty()) {
            const std::uint32_t at = pending.back();
            pending.pop_back();
            ASSERT_EQ(std::memcmp(&a.node(at), &b.node(at), sizeof(WideNode)), 0) << "node " << at;
            ASSERT_EQ(std::memcmp(&a.idsOf(at), &b.idsOf(at), sizeof(WideIds)), 0) << "node " << at;
            const WideNode& node = a.node(at);
            for (unsigned lane = 0; lane < node.lanes; ++lane) {
                if (node.items[lane] == 0) {
                    pending.push_back(node.child[lane]);
                    continue;
                }
                const auto ia = a.items(node.child[lane], node.items[lane]);
                const auto ib = b.items(node.child[lane], node.items[lane]);
                EXPECT_TRUE(std::equal(ia.begin(), ia.end(), ib.begin(), ib.end()));
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Inputs, WideHierarchy, ::testing::ValuesIn(kInputs),
                         [](const auto& param) { return std::string(param.param.name); });

// Of a hierarchy over `count` items: how many nodes hold just two leaves of kMostLeafItems items
// or fewer between them, after checking that every id is in exactly one leaf of at most
// kMostLeafItems items.
std::size_t nodesOfTwoSmallLeaves(std::vector<BvhItem> items) {
    const std::size_t count = items.size();
    const WideBvh bvh(items, 4, WideBvh::IdRanges::dropped);
    std::vector<unsigned> seen(count, 0);
    std::size_t found = 0;
    std::vector<std::uint32_t> pending{0};
    while (!pending.empty()) {
        const WideNode& node = bvh.node(pending.back());
        pending.pop_back();
        unsigned leaves = 0;
        unsigned leafItems = 0;
        for (unsigned lane = 0; lane < node.lanes; ++lane) {
            if (node.items[lane] == 0) {
                pending.push_back(node.child[lane]);
                continue;
            }
            EXPECT_LE(node.items[lane], WideBvh::kMostLeafItems);
            ++leaves;
            leafItems += node.items[lane];
            for (const std::uint32_t id : bvh.items(node.child[lane], node.items[lane])) ++seen[id];
        }
        if (node.lanes == 2 && leaves == 2 && leafItems <= WideBvh::kMostLeafItems)
            ++found;
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1u), static_cast<std::ptrdiff_t>(count))
        << "every id exactly once";
    return found;
}

// From kLargeFrom items on, a range that would make a node of two leaves is one leaf;
// below, the area cost keeps such nodes.
TEST(WideHierarchy, LargeHierarchiesPairTheirLeaves) {
    EXPECT_GT(nodesOfTwoSmallLeaves(clusters(13, 300007)), 1000u);
    EXPECT_EQ(nodesOfTwoSmallLeaves(clusters(13, int(WideBvh::kLargeFrom))), 0u);
}

TEST(WideHierarchy, NoItemsNoTree) {
    std::vector<BvhItem> none;
    EXPECT_TRUE(WideBvh(none, 4, WideBvh::IdRanges::kept).empty());
}

}  // namespace
}  // namespace morvante::testing
