// A hierarchy of eight-wide nodes over culling boxes: a node holds its children's boxes side
// by side, so that one vector test meets all eight.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "accel/culling_items.h"

namespace morvante {

// Eight children's boxes lane by lane, and what the walks need of each child to go on: four
// cache lines.
struct alignas(64) WideNode {
    static constexpr unsigned kLanes = 8;
    // By side: the low x, y, z, then the high x, y, z, each of the eight children.
    float side[6][kLanes];
    std::uint32_t child[kLanes];  // an inner child's node; a leaf's first item
    std::uint8_t items[kLanes];   // a leaf's item count; 0 for an inner child
    std::uint8_t lanes;           // children in use, from lane 0: 1 to 8
    // What lies below the children, a bit per lane (bit k for lane k), as NodeFlags say it.
    std::uint8_t unitLanes;     // kHoldsUnitDirectionTests
    std::uint8_t stillLanes;    // kHoldsStillAxisTests
    std::uint8_t generalLanes;  // kHoldsGeneralTests

    FloatBox boxOf(unsigned lane) const {
        return {{side[0][lane], side[1][lane], side[2][lane], side[3][lane], side[4][lane],
                 side[5][lane]}};
    }
    std::uint8_t flagsOf(unsigned lane) const {
        const auto bit = [lane](std::uint8_t lanesWith, std::uint8_t flag) {
            return ((lanesWith >> lane) & 1u) != 0 ? flag : std::uint8_t{0};
        };
        return static_cast<std::uint8_t>(bit(unitLanes, kHoldsUnitDirectionTests) |
                                         bit(stillLanes, kHoldsStillAxisTests) |
                                         bit(generalLanes, kHoldsGeneralTests));
    }
};
static_assert(sizeof(WideNode) == 256);

// The smallest and largest item id below each child of a node, kept apart from the node: only
// walks over part of the ids read them.
struct alignas(32) WideIds {
    std::uint32_t lowest[WideNode::kLanes];
    std::uint32_t highest[WideNode::kLanes];

    // Bit k set where child k holds an id in [first, end).
    unsigned overlapping(std::uint32_t first, std::uint32_t end) const {
        unsigned bits = 0;
        for (unsigned lane = 0; lane < WideNode::kLanes; ++lane)
            if (highest[lane] >= first && lowest[lane] < end)
                bits |= 1u << lane;
        return bits;
    }
};

class WideBvh {
   public:
    // A leaf holds up to kCostedLeafItems items where the area cost prefers it, and up to
    // kMostLeafItems where it stands for a node of two leaves in a large hierarchy, of at least
    // kLargeFrom items. There such nodes are nearly half of all (balls-s7: 310 000 of
    // 704 000, 256 bytes each), and walks over so many wait on memory: the paired leaves take
    // fewer instructions than the nodes (bench/README.md). Below it the nodes are faster.
    static constexpr unsigned kCostedLeafItems = 4;
    static constexpr unsigned kMostLeafItems = 2 * kCostedLeafItems;
    static constexpr std::size_t kLargeFrom = std::size_t{1} << 20;
    // No path from the root is longer than this: the splits below some depth halve by count.
    static constexpr unsigned kDeepest = 96;

    // Whether the nodes keep their children's id ranges, for walks over part of the ids.
    enum class IdRanges : std::uint8_t { dropped, kept };

    WideBvh() = default;
    // Binned surface-area splits, O(n log n): each node splits its items in two, then the
    // largest of its parts, until it has eight children. The top's ranges are cut side by side,
    // each on a share of `threads` by its count, then numbered on one thread; the subtrees
    // below them are built side by side. The tree does not depend on the thread count. The
    // items are reordered in place.
    WideBvh(std::span<BvhItem> items, unsigned threads, IdRanges ranges);

    bool empty() const { return nodes_ == nullptr; }
    const WideNode& root() const { return nodes_[0]; }
    const WideNode& node(std::uint32_t at) const { return nodes_[at]; }
    // Kept ranges only.
    const WideIds& idsOf(std::uint32_t at) const { return ranges_[at]; }
    // The ids of a leaf's items.
    std::span<const std::uint32_t> items(std::uint32_t first, std::uint32_t count) const {
        return {ids_.data() + first, count};
    }
    // The number of items; positions 0 to itemCount() − 1 are the leaves' items, each once.
    std::size_t itemCount() const { return ids_.size(); }
    // The smallest and largest id of all the items.
    std::uint32_t lowestId() const { return lowestId_; }
    std::uint32_t highestId() const { return highestId_; }
    std::size_t nodeCount() const { return nodeCount_; }
    // At least kLargeFrom items: its leaves are paired, and the walks fetch a leaf's records
    // before they test them.
    static bool large(std::size_t items) { return items >= kLargeFrom; }
    bool large() const { return large(ids_.size()); }
    std::size_t bytes() const {
        return nodeCount_ * (sizeof(WideNode) + (ranges_ != nullptr ? sizeof(WideIds) : 0)) +
               ids_.capacity() * sizeof(std::uint32_t);
    }

   private:
    // Room for each subtree's nodes is kept where they go, so no node is copied; the room a
    // subtree leaves unused is never written, and takes no memory.
    std::unique_ptr<WideNode[]> nodes_;
    std::unique_ptr<WideIds[]> ranges_;
    std::size_t nodeCount_ = 0;  // nodes made
    std::vector<std::uint32_t> ids_;
    std::uint32_t lowestId_ = 0;
    std::uint32_t highestId_ = 0;
};

}  // namespace morvante
