// What the accelerated walks read: the compiled chain and the hierarchy over its objects.
#pragma once

#include <cstdint>
#include <vector>

#include "accel/fan_index.h"
#include "accel/leaf_spheres.h"
#include "accel/record_kinds.h"
#include "accel/walk_program.h"
#include "accel/wide_bvh.h"
#include "scene/records.h"

namespace morvante {

// Built once after the bounding phase, read-only while rendering, shared by all threads.
struct WalkData {
    WalkProgram program;
    const RecordHead* chainHead = nullptr;  // where the plain walks start
    std::vector<WideBvh> trees;             // by segment, over its objects' boxes (ids are ids)
    std::vector<LeafSpheres> leafSpheres;   // by segment, of its tree's leaves
    std::vector<std::uint32_t> everywhere;  // objects without a box, in id order
    double unitItemMagnitude = 0.0;         // bounds |centre| + radius of tests that take |D| = 1
    // The fan indexes of flat records of many vertices, by rising object id.
    struct Fanned {
        FanIndex index;
        const RecordKind* kind;  // whose tests take the index
    };
    std::vector<Fanned> fans;
    // Where each object from the first with a fan index to the last finds its own in `fans`
    // (the others' entries are unused): the walks ask for an object's index at every test.
    std::uint32_t firstFanned = 0;
    std::vector<std::uint32_t> fanPlaces;

    // For an object with a fan index.
    const Fanned& fanOf(std::uint32_t id) const { return fans[fanPlaces[id - firstFanned]]; }
};

}  // namespace morvante
