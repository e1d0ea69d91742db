// What the accelerated walks read: the compiled chain and the hierarchy over its objects.
#pragma once

#include <cstdint>
#include <vector>

#include "accel/fan_index.h"
#include "accel/walk_program.h"
#include "accel/wide_bvh.h"
#include "scene/records.h"

namespace morvante {

// Built once after the bounding phase, read-only while rendering, shared by all threads.
struct WalkData {
    WalkProgram program;
    const RecordHead* chainHead = nullptr;   // where the plain walks start
    WideBvh objects;                         // ids are object ids
    std::vector<FanIndex> fans;              // fan indexes of flat records of many vertices
    std::vector<std::uint32_t> everywhere;   // objects without a box, in id order
    double unitItemMagnitude = 0.0;          // bounds |centre| + radius of tests that take |D| = 1
};

}  // namespace morvante
