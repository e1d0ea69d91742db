// A hierarchy of four-wide nodes over culling boxes: a node holds its children's boxes side by
// side, so that one vector test meets all four.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "accel/bvh.h"

namespace morvante {

// Four children's boxes lane by lane, and what the walks need of each child to go on: two
// cache lines.
struct alignas(64) WideNode {
    static constexpr unsigned kLanes = 4;
    // By side: the low x, y, z, then the high x, y, z, each of the four children.
    float side[6][kLanes];
    std::uint32_t child[kLanes];  // an inner child's node; a leaf's first item
    std::uint8_t items[kLanes];   // a leaf's item count; 0 for an inner child
    std::uint8_t lanes;           // children in use, from lane 0: 1 to 4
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
static_assert(sizeof(WideNode) == 128);

// The smallest and largest item id below each child of a node, kept apart from the node: only
// walks over part of the ids read them.
struct alignas(16) WideIds {
    std::uint32_t lowest[WideNode::kLanes];
    std::uint32_t highest[WideNode::kLanes];
};

class WideBvh {
   public:
    // A binary hierarchy's deepest path gives a bound on this one's.
    static constexpr unsigned kDeepest = Bvh::kDeepest;

    WideBvh() = default;
    // The binary hierarchy's inner nodes folded into wide ones, each taking the largest of its
    // descendants' boxes as children until it has four; leaves and ids stay as they are.
    explicit WideBvh(Bvh&& binary);

    bool empty() const { return nodes_.empty(); }
    const WideNode& root() const { return nodes_[0]; }
    const WideNode& node(std::uint32_t at) const { return nodes_[at]; }
    const WideIds& idsOf(std::uint32_t at) const { return ranges_[at]; }
    std::size_t nodeCount() const { return nodes_.size(); }
    std::span<const std::uint32_t> items(std::uint32_t first, std::uint32_t count) const {
        return {ids_.data() + first, count};
    }
    std::size_t bytes() const {
        return nodes_.capacity() * (sizeof(WideNode) + sizeof(WideIds)) +
               ids_.capacity() * sizeof(std::uint32_t);
    }
    // The smallest and largest id of all the items.
    std::uint32_t lowestId() const { return lowestId_; }
    std::uint32_t highestId() const { return highestId_; }

   private:
    std::vector<WideNode> nodes_;
    std::vector<WideIds> ranges_;
    std::uint32_t lowestId_ = 0;
    std::uint32_t highestId_ = 0;
    std::vector<std::uint32_t> ids_;
};

}  // namespace morvante
