// The accelerated walks: every ray and probe answered exactly as the chain walks answer it, at
// a cost that grows with the logarithm of the scene rather than with the scene.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "accel/walk_data.h"
#include "accel/walk_kernel.h"
#include "scene/scene.h"
#include "scene/scene_arena.h"

namespace morvante {

// Built once after the bounding phase, read-only while rendering, shared by all threads. The
// walks themselves, and why their answers are the chain's, are in kernel_walks.h.
class AcceleratedWalks {
   public:
    // Nothing when the chain has a shape these walks do not follow: the plain walks then run.
    // The hierarchy is built on up to `threads` threads; the walks do not depend on them, nor
    // on the kernel, which must be one this processor runs.
    static std::unique_ptr<AcceleratedWalks> build(const SceneArena& arena,
                                                   const RecordHead* chainHead,
                                                   unsigned threads = 1,
                                                   WalkKernel kernel = walkKernelFromEnvironment());

    // Routes for the scene that send its walks here.
    WalkRoutes routes() const;

    void nearest(WalkState& walk) const noexcept { entries_->nearest(&data_, walk); }
    double shadow(WalkState& walk) const noexcept { return entries_->shadow(&data_, walk); }
    // Up to WalkRoutes::kMostBundled rays at once, each answered as nearest() answers it.
    void nearestBundle(WalkState* walks, unsigned count) const noexcept {
        entries_->nearestBundle(&data_, walks, count);
    }

    WalkKernel kernel() const { return kernel_; }
    std::size_t bytes() const;

   private:
    AcceleratedWalks(WalkProgram program, const RecordHead* chainHead, WalkKernel kernel);
    std::unique_ptr<BvhItem[]> objectItems(unsigned threads, std::uint32_t& count);
    void fanObjects();

    WalkData data_;
    WalkKernel kernel_;
    const KernelEntries* entries_;
};

}  // namespace morvante
