// The spheres of a hierarchy's leaves, by the items' places, in lanes: what the walks test a
// leaf's spheres with side by side, before each sphere's own test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "accel/walk_program.h"
#include "accel/wide_bvh.h"

namespace morvante {

// For item place p of a hierarchy (the leaf items as WideBvh::items hands them out), the
// centre and squared radius of the sphere there, each coordinate in an array of its own, so
// that a leaf's items load as lanes. An item that is not a sphere has a NaN centre: every
// comparison of its lane fails, and the lane is kept for the item's own test. kPadding NaN
// places follow the last, so that a load of kLeafLanes from any leaf's first item stays
// inside.
struct LeafSpheres {
    static constexpr unsigned kLeafLanes = 4;
    static constexpr std::size_t kPadding = kLeafLanes - 1;

    std::vector<double> x;
    std::vector<double> y;
    std::vector<double> z;
    std::vector<double> radiusSquared;

    bool empty() const { return x.empty(); }
    std::size_t bytes() const {
        return (x.capacity() + y.capacity() + z.capacity() + radiusSquared.capacity()) *
               sizeof(double);
    }

    // Made where the hierarchy holds a sphere and its leaves hold at most kLeafLanes items;
    // empty otherwise (no leaf is then tested in lanes). A large hierarchy gets none: its
    // leaves are paired (WideBvh::kMostLeafItems), and the copy would cost 32 bytes an item.
    static LeafSpheres of(const WideBvh& tree, const WalkProgram& program);
};

}  // namespace morvante
