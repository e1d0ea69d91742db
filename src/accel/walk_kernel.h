// The kernels the accelerated walks are compiled for, and which one runs: the best this
// processor has, unless MORVANTE_KERNEL names one.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "accel/culling_ray.h"
#include "accel/walk_data.h"
#include "accel/wide_bvh.h"
#include "scene/walk_state.h"

namespace morvante {

// Every kernel answers every walk with the same bytes; they differ only in the instructions
// that test a wide node's eight boxes and a leaf's spheres.
enum class WalkKernel : std::uint8_t { sse2, avx2 };

inline constexpr const char* kWalkKernelVariable = "MORVANTE_KERNEL";

const char* kernelName(WalkKernel kernel);
// Whether this processor (and its operating system) runs the kernel.
bool kernelRuns(WalkKernel kernel);
// The kernels this processor runs, baseline first.
std::span<const WalkKernel> runnableKernels();

// The kernel a run uses: the one `forced` names (the variable's value; nullptr or empty when
// it is not set), else the best that runs. A name that is not a kernel, or one this processor
// does not run, gives nothing and says why in `error`.
std::optional<WalkKernel> chooseWalkKernel(const char* forced, std::string& error);
// The same among the kernels `runnable` lists, baseline first: how the choice reads on a
// processor that lacks some of them.
std::optional<WalkKernel> chooseWalkKernel(const char* forced, std::span<const WalkKernel> runnable,
                                           std::string& error);
// The same, from the environment; the best that runs when the variable says nothing usable.
WalkKernel walkKernelFromEnvironment();

// What each kernel's translation unit provides: the walks, as routes take them (`data` is the
// WalkData they answer from), and its tests of a node's eight boxes, for the tests that hold
// them to the scalar one.
struct KernelEntries {
    void (*nearest)(const void* data, WalkState& walk) noexcept;
    double (*shadow)(const void* data, WalkState& walk) noexcept;
    // The nearest hits of a few rays at once (see WalkRoutes::nearestBundle).
    void (*nearestBundle)(const void* data, WalkState* walks, unsigned count) noexcept;
    unsigned (*meetsLanes)(const CullingRay& ray, const WideNode& node, double* tNear) noexcept;
    // Its test of a node's boxes for rays walked together, limited by `limit`; kNotTogether
    // where the rays cannot be tested together.
    unsigned (*bundleMeetsLanes)(const CullingRay* const* rays, unsigned count,
                                 const WideNode& node, double limit, double* tNear) noexcept;
    static constexpr unsigned kNotTogether = ~0u;
    // Its tests of a leaf's spheres in lanes (sphere_lanes.h): of the `count` items from place
    // `first`, the bits of those that may take a ray's hit below `limit`, or cross a probe's
    // segment to `lightDistance`.
    unsigned (*spheresMayHit)(const LeafSpheres& spheres, std::uint32_t first, std::uint32_t count,
                              const Vec3& origin, const Vec3& direction, double limit) noexcept;
    unsigned (*spheresMayCross)(const LeafSpheres& spheres, std::uint32_t first,
                                std::uint32_t count, const Vec3& origin, const Vec3& direction,
                                double lightDistance) noexcept;
};
const KernelEntries& kernelEntries(WalkKernel kernel);

}  // namespace morvante
