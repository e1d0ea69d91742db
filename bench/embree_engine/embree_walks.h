// The accelerated walks' answers through Embree's traversal instead of our own hierarchy: one
// user geometry per walk segment, whose primitives are the segment's objects with our culling
// boxes as bounds and whose callbacks run our exact per-kind tests on the walk state.
#pragma once

#include <embree3/rtcore.h>

#include <cstdint>
#include <vector>

#include "accel/walk_data.h"
#include "scene/walk_state.h"

namespace morvante {

// What a ray set asks of the bounds: Embree's rays are float, and the bounds carry, once for
// every ray, the allowance our walks give each ray (kOriginRelative·|O|∞ +
// kShortOfSurfacePerLength for unit directions) and the stray of the float ray from the double
// one (see README.md).
struct RaySetReach {
    double originMagnitude = 0.0;  // the largest |O|∞ of every ray's origin
};

class EmbreeWalks {
   public:
    // Builds on `threads` threads (Embree's own TBB pool).
    EmbreeWalks(const WalkData& data, RaySetReach reach, unsigned threads);
    ~EmbreeWalks();
    EmbreeWalks(const EmbreeWalks&) = delete;
    EmbreeWalks& operator=(const EmbreeWalks&) = delete;

    // As AcceleratedWalks::nearest and ::shadow answer them. `useBlockers`: try the last
    // blocker of the probe's light first, as our walks do.
    void nearest(WalkState& walk) const noexcept;
    double shadow(WalkState& walk, bool useBlockers) const noexcept;

    // Rays the walks cannot take through Embree (not unit length, not tame): the plain walks.
    static bool takesEmbree(const Vec3& origin, const Vec3& direction);

    // Candidates of guarded stretches turned away by id alone, on the calling thread so far.
    static std::uint64_t prunedOnThisThread();

    double buildSeconds() const { return buildSeconds_; }
    double widening() const { return widening_; }

    struct SegmentScene {
        RTCScene scene = nullptr;
        std::vector<std::uint32_t> ids;  // object id by primitive
        std::vector<RTCBounds> bounds;   // by primitive, widened and rounded outward
    };

   private:
    const WalkData& data_;
    RTCDevice device_ = nullptr;
    std::vector<SegmentScene> segments_;
    double buildSeconds_ = 0.0;
    double widening_ = 0.0;
};

}  // namespace morvante
