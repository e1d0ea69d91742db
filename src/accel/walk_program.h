// The chain as the accelerated walks follow it: runs of objects between bounding decisions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "accel/bvh.h"
#include "scene/records.h"

namespace morvante {

// A walk over the chain visits records in chain order, never one twice. Its bounding records
// are decisions (enter the group, or pass to next); between two decisions it visits a
// contiguous stretch of material and object records. A step is one of those.
struct WalkStep {
    enum class Kind : std::uint8_t { run, decision, end };

    Kind kind = Kind::end;
    // run: the objects with ids [firstObject, endObject), each with the material in force at
    // its place in the chain; then the walk goes on with `next`.
    std::uint32_t firstObject = 0;
    std::uint32_t endObject = 0;
    // decision: its own operations decide; `enter` when they answer `group`, `next` otherwise.
    const RecordHead* volume = nullptr;
    const RecordHead* group = nullptr;
    std::uint32_t enter = 0;
    std::uint32_t next = 0;
    // A decision in a long row of decisions that pass to one another is searched in its row.
    static constexpr std::uint32_t kNoRow = UINT32_MAX;
    std::uint32_t row = kNoRow;
    std::uint32_t position = 0;
};

// Decisions that pass to one another, in the order a walk meets them: the first one that
// enters, for the walk's current limit, is found through a hierarchy over their boxes.
struct DecisionRow {
    std::vector<std::uint32_t> steps;       // the step at each position
    std::uint32_t exit = 0;                 // where a walk goes when none enters
    Bvh volumes;                            // ids are positions
    std::vector<std::uint32_t> everywhere;  // positions without a box, in order
};

class FanIndex;

// An object of the chain, by id (its place among the chain's objects).
struct WalkObject {
    const RecordHead* record;
    const MaterialRecord* material;  // the material record before it in the chain
    const FanIndex* fan = nullptr;   // a flat record's fan index, when it has many vertices
};

struct WalkProgram {
    std::vector<WalkStep> steps;
    std::uint32_t start = 0;
    std::vector<WalkObject> objects;
    std::vector<DecisionRow> rows;

    // The chain from `chainStart` (its first record as placed) to the ChainEnd, with bounding
    // records after it up to `placedEnd`, walked from `chainHead`. Nothing when the chain has a
    // shape the accelerated walks do not follow (a kind they do not know, objects before the
    // first material record); the plain walks then run.
    static std::optional<WalkProgram> compile(const std::byte* chainStart,
                                              const std::byte* placedEnd,
                                              const RecordHead* chainHead);
};

}  // namespace morvante
