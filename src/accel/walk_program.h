// The chain as the accelerated walks follow it: stretches of objects, in chain order, some of
// them behind bounding decisions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "accel/rising_ids.h"
#include "accel/wide_bvh.h"
#include "scene/records.h"

namespace morvante {

// An object of the chain, by id (its place among the chain's objects): where its record and
// the material record before it in the chain lie, in bytes from the chain's start. Records
// are 8-byte aligned, so the material's lowest bit is free: it marks a flat record of many
// vertices, which has a fan index.
struct WalkObject {
    std::uint32_t record;
    std::uint32_t material;

    static constexpr std::uint32_t kFanned = 1;
};

// A bounding decision: its own operations decide, and it enters when they answer `group`.
struct Guard {
    const RecordHead* volume;
    const RecordHead* group;
};

// Decisions that pass to one another, each of whose groups runs on to one end: the chain walk
// meets them in turn until one enters, walks the objects from that one's first to `end`, and
// goes on after them; when none enters it walks the objects from starts[P] to `end` (none
// when starts[P] == end) and goes on at the same place. So an object is walked exactly when a
// decision at or before its place enters, and which one does not matter.
struct GuardedStretch {
    std::vector<Guard> guards;          // P decisions, in the order a walk meets them
    std::vector<std::uint32_t> starts;  // P + 1 object ids, rising: starts[p] is where p enters
    RisingIds startsIndex;              // over starts, once they are all in
    // For long rows: a hierarchy over the decisions' boxes (ids are positions), and the
    // positions without a box, in order.
    WideBvh volumes;
    std::vector<std::uint32_t> everywhere;

    std::uint32_t positions() const { return static_cast<std::uint32_t>(guards.size()); }
    // The last position whose objects start at or before `object` (at or after starts[0]):
    // the decisions at and before it let the object in.
    std::uint32_t positionOf(std::uint32_t object) const {
        return startsIndex.countAtOrBelow(object) - 1;
    }
};

// One piece of a walk: the objects [firstObject, endObject), walked whatever the ray, or those
// of a guarded stretch (firstObject is then its starts[0]).
struct WalkSegment {
    static constexpr std::uint32_t kUnguarded = UINT32_MAX;
    std::uint32_t firstObject = 0;
    std::uint32_t endObject = 0;
    std::uint32_t guarded = kUnguarded;  // index into WalkProgram::guarded
};

struct WalkProgram {
    std::vector<WalkSegment> segments;  // in the order every walk takes them
    std::vector<WalkObject> objects;
    std::vector<GuardedStretch> guarded;
    const std::byte* base = nullptr;  // the chain's start, where the objects' offsets count from

    const RecordHead& recordOf(const WalkObject& object) const {
        return *reinterpret_cast<const RecordHead*>(base + object.record);
    }
    const MaterialRecord& materialOf(const WalkObject& object) const {
        return *reinterpret_cast<const MaterialRecord*>(base +
                                                        (object.material & ~WalkObject::kFanned));
    }

    // Rows of at least this many decisions are searched through their hierarchy.
    static constexpr std::uint32_t kShortestSearchedRow = 8;

    // The chain from `chainStart` (its first record as placed) to the ChainEnd, with bounding
    // records after it up to `placedEnd`, walked from `chainHead`. Nothing when the chain has a
    // shape the accelerated walks do not follow (a kind they do not know, objects before the
    // first material record, decisions that do not form guarded stretches, more than 4 GiB of
    // records); the plain walks then run.
    static std::optional<WalkProgram> compile(const std::byte* chainStart,
                                              const std::byte* placedEnd,
                                              const RecordHead* chainHead);
};

}  // namespace morvante
