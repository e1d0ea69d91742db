// A hierarchy of four-wide nodes, folded from a binary one.
#include "accel/wide_bvh.h"

#include <utility>

namespace morvante {

namespace {

double halfArea(const FloatBox& box) {
    const double ex = double(box.high(0)) - double(box.low(0));
    const double ey = double(box.high(1)) - double(box.low(1));
    const double ez = double(box.high(2)) - double(box.low(2));
    return ex * ey + ey * ez + ez * ex;
}

// The binary nodes that become a wide node's children: its own two, then each time the inner
// one of largest area replaced by its two, while there is room.
unsigned childrenOf(const Bvh& binary, const BvhNode& node, std::uint32_t (&lanes)[4]) {
    unsigned count = 2;
    lanes[0] = node.first;
    lanes[1] = node.first + 1;
    while (count < WideNode::kLanes) {
        unsigned widest = count;
        double widestArea = -1.0;
        for (unsigned lane = 0; lane < count; ++lane) {
            const BvhNode& candidate = binary.node(lanes[lane]);
            if (candidate.count == 0 && halfArea(candidate.box) > widestArea) {
                widest = lane;
                widestArea = halfArea(candidate.box);
            }
        }
        if (widest == count)
            break;
        const std::uint32_t split = binary.node(lanes[widest]).first;
        lanes[widest] = split;
        lanes[count++] = split + 1;
    }
    return count;
}

}  // namespace

WideBvh::WideBvh(Bvh&& binary) {
    if (binary.empty())
        return;
    // A wide node and the binary node it stands for; a leaf root gets a node of one child.
    struct Pending {
        std::uint32_t wide;
        std::uint32_t binary;
    };
    lowestId_ = binary.root().lowestId;
    highestId_ = binary.root().highestId;
    std::vector<Pending> pending{{0, 0}};
    nodes_.emplace_back();
    ranges_.emplace_back();
    while (!pending.empty()) {
        const Pending at = pending.back();
        pending.pop_back();
        const BvhNode& node = binary.node(at.binary);
        std::uint32_t lanes[4] = {at.binary, 0, 0, 0};
        const unsigned count = node.count != 0 ? 1 : childrenOf(binary, node, lanes);
        // Inner children take consecutive nodes, after every node made so far.
        auto next = static_cast<std::uint32_t>(nodes_.size());
        WideNode wide{};
        WideIds ranges{};
        wide.lanes = static_cast<std::uint8_t>(count);
        for (unsigned lane = 0; lane < count; ++lane) {
            const BvhNode& child = binary.node(lanes[lane]);
            for (unsigned a = 0; a < 3; ++a) {
                wide.side[a][lane] = child.box.low(a);
                wide.side[a + 3][lane] = child.box.high(a);
            }
            ranges.lowest[lane] = child.lowestId;
            ranges.highest[lane] = child.highestId;
            const auto bit = static_cast<std::uint8_t>(1u << lane);
            if ((child.flags & kHoldsUnitDirectionTests) != 0)
                wide.unitLanes |= bit;
            if ((child.flags & kHoldsStillAxisTests) != 0)
                wide.stillLanes |= bit;
            if ((child.flags & kHoldsGeneralTests) != 0)
                wide.generalLanes |= bit;
            wide.items[lane] = static_cast<std::uint8_t>(child.count);
            if (child.count != 0) {
                wide.child[lane] = child.first;
            } else {
                wide.child[lane] = next;
                pending.push_back({next++, lanes[lane]});
            }
        }
        nodes_[at.wide] = wide;
        ranges_[at.wide] = ranges;
        nodes_.resize(next);
        ranges_.resize(next);
    }
    nodes_.shrink_to_fit();
    ranges_.shrink_to_fit();
    ids_ = binary.takeIds();
}

}  // namespace morvante
