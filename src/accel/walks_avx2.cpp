// The accelerated walks compiled for processors with AVX2, chosen at run time (see
// walk_kernel.h): only what follows the pragma takes the AVX2 instructions, so the build runs
// on every x86-64 processor.
#include <immintrin.h>

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>
#include <optional>
#include <type_traits>

#include "accel/culling_ray.h"
#include "accel/walk_data.h"
#include "accel/walk_kernel.h"
#include "accel/wide_bvh.h"
#include "primitives/flat_record.h"
#include "primitives/patch.h"
#include "primitives/polygon.h"
#include "scene/scene.h"
#include "scene/walks.h"

// The kernel's own code: these include nothing. AVX2 without FMA: no contraction can arise.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

#include "primitives/sphere_arithmetic.h"
// A leaf's spheres in lanes take that arithmetic, and the walks take them.
#include "accel/sphere_lanes.h"
// The walks.
#include "accel/culling_lanes.h"
#include "accel/kernel_walks.h"
#include "accel/lanes_avx2.h"
#include "accel/lanes_paired.h"
// The walks of rays together take the single ray's.
#include "accel/bundle_walks.h"

namespace morvante {

// A node's eight lanes: two of AVX2's four in doubles, one register of floats.
using Avx2NodeLanes = PairedLanes<Avx2Lanes, Avx2Floats>;

extern const KernelEntries avx2WalkEntries;
const KernelEntries avx2WalkEntries = {nearestRoute<Avx2NodeLanes>,
                                       shadowRoute<Avx2NodeLanes>,
                                       nearestBundleRoute<Avx2NodeLanes>,
                                       meetsLanesOf<Avx2NodeLanes>,
                                       bundleMeetsLanesOf<Avx2NodeLanes>,
                                       spheresMayAnswerOf<Avx2NodeLanes, false>,
                                       spheresMayAnswerOf<Avx2NodeLanes, true>};

}  // namespace morvante

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
