// The accelerated walks: every ray and probe answered exactly as the chain walks answer it, at
// a cost that grows with the logarithm of the scene rather than with the scene.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "accel/bvh.h"
#include "accel/fan_index.h"
#include "accel/walk_program.h"
#include "scene/scene.h"
#include "scene/scene_arena.h"

namespace morvante {

// Built once after the bounding phase, read-only while rendering, shared by all threads.
//
// Why the answers are the chain's: the walks call the very operations of the chain's records
// on the same walk state; they only leave out calls that cannot change it, and within a stretch
// of objects between two decisions they make the calls in another order. A nearest-hit
// operation takes the hit when its distance is below the state's nearestT, so the stretch ends
// with the least distance whatever the order; for a tie, an object earlier in the chain is
// offered the next double above nearestT, so the earliest of equal hits keeps it, as the chain
// walk's strict "less than" does. A shadow stretch gathers its crossings and multiplies them in
// chain order (products do not commute in rounding); an opaque crossing ends the walk with 0
// wherever it lies. A decision's own operation is called with the limit the chain walk would
// give it, since every stretch before it was answered exactly. A call is left out only where
// the record's culling box, widened for the ray's rounding, is missed by the ray's segment.
class AcceleratedWalks {
   public:
    // Nothing when the chain has a shape these walks do not follow: the plain walks then run.
    // The hierarchy is built on up to `threads` threads; the walks do not depend on them.
    static std::unique_ptr<AcceleratedWalks> build(const SceneArena& arena,
                                                   const RecordHead* chainHead,
                                                   unsigned threads = 1);

    // Routes for the scene that send its walks here.
    WalkRoutes routes() const;

    void nearest(WalkState& walk) const noexcept;
    double shadow(WalkState& walk) const noexcept;

    std::size_t bytes() const;

   private:
    struct Search;

    AcceleratedWalks(WalkProgram program, const RecordHead* chainHead);
    void fanObjects();

    WalkProgram program_;
    const RecordHead* chainHead_;
    Bvh objects_;                            // ids are object ids
    std::vector<FanIndex> fans_;             // fan indexes of flat records of many vertices
    std::vector<std::uint32_t> everywhere_;  // objects without a box, in id order
    double unitItemMagnitude_ = 0.0;         // bounds |centre| + radius of tests that take |D| = 1
};

}  // namespace morvante
