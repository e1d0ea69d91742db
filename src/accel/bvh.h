// A bounding-volume hierarchy over culling boxes, for walks that must not miss what a record's
// own test would find: boxes only ever grow (outward rounding, allowances), never shrink.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "scene/records.h"

namespace morvante {

// An axis-aligned box in single precision, rounded outward from the doubles it stands for.
struct FloatBox {
    float side[6];  // the low x, y, z, then the high x, y, z

    float& low(unsigned axis) { return side[axis]; }
    float& high(unsigned axis) { return side[axis + 3]; }
    float low(unsigned axis) const { return side[axis]; }
    float high(unsigned axis) const { return side[axis + 3]; }
};

// Node flags: what the items below a node ask of a ray's allowance.
enum NodeFlags : std::uint8_t {
    kHoldsUnitDirectionTests = 1,  // some item's test takes |D| for 1 (CullingBox)
    kHoldsStillAxisTests = 2,      // some item may enter along axes the ray does not move on
    kHoldsGeneralTests = 4,        // some item's test takes D at any length
};

struct BvhNode {
    FloatBox box;
    std::uint32_t first;  // a leaf's first item; an inner node's left child (the right follows)
    std::uint16_t count;  // a leaf's item count; 0 for an inner node
    std::uint8_t flags;
    std::uint8_t unused;
    std::uint32_t lowestId;   // the smallest and largest item id below the node: walks that
    std::uint32_t highestId;  // ask about a stretch of ids pass by nodes outside it
};
static_assert(sizeof(BvhNode) == 40);

// What the build is given for each item: its id (its place in chain order) and its box.
struct BvhItem {
    FloatBox box;
    std::uint32_t id;
    std::uint8_t flags;
};

class Bvh {
   public:
    static constexpr unsigned kMostLeafItems = 4;
    static constexpr unsigned kDeepest = 96;  // a walk's stack holds this many nodes

    Bvh() = default;
    // Binned surface-area splits, O(n log n), the lower levels on up to `threads` threads;
    // the tree does not depend on their number. The items' order is not kept.
    explicit Bvh(std::vector<BvhItem> items, unsigned threads = 1);

    bool empty() const { return nodes_ == nullptr; }
    const BvhNode& root() const { return nodes_[0]; }
    const BvhNode& node(std::uint32_t at) const { return nodes_[at]; }
    // The ids of a leaf's items.
    std::span<const std::uint32_t> itemsOf(const BvhNode& leaf) const {
        return {ids_.data() + leaf.first, leaf.count};
    }
    std::size_t bytes() const {
        return nodeSlots_ * sizeof(BvhNode) + ids_.capacity() * sizeof(std::uint32_t);
    }
    // Hands the leaves' ids over (to a hierarchy made from this one); leaves keep their places.
    std::vector<std::uint32_t> takeIds() { return std::move(ids_); }

   private:
    // Room for each subtree's nodes is kept where they go, so no node is copied; the room a
    // subtree leaves unused is never written, and takes no memory.
    std::unique_ptr<BvhNode[]> nodes_;
    std::size_t nodeSlots_ = 0;
    std::vector<std::uint32_t> ids_;
};

// The culling box of a record, widened by the static allowance for its rounding and turned
// into floats outward; false when it must be tested on every walk (no box, or magnitudes the
// walks' arithmetic cannot follow).
bool cullingItemBox(const CullingBox& culling, FloatBox& box);

}  // namespace morvante
