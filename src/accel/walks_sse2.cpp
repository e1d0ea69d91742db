// The accelerated walks compiled for the baseline kernel: every x86-64 processor has SSE2.
#include <emmintrin.h>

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

// The kernel's own code: these include nothing.
#include "primitives/sphere_arithmetic.h"
// A leaf's spheres in lanes take that arithmetic, and the walks take them.
#include "accel/sphere_lanes.h"
// The walks.
#include "accel/culling_lanes.h"
#include "accel/kernel_walks.h"
#include "accel/lanes_paired.h"
#include "accel/lanes_sse2.h"
// The walks of rays together take the single ray's.
#include "accel/bundle_walks.h"

namespace morvante {

// A node's eight lanes: two of SSE2's four in doubles, two registers of floats.
using Sse2NodeLanes = PairedLanes<Sse2Lanes, Sse2Floats>;

extern const KernelEntries sse2WalkEntries;
const KernelEntries sse2WalkEntries = {nearestRoute<Sse2NodeLanes>,
                                       shadowRoute<Sse2NodeLanes>,
                                       nearestBundleRoute<Sse2NodeLanes>,
                                       meetsLanesOf<Sse2NodeLanes>,
                                       bundleMeetsLanesOf<Sse2NodeLanes>,
                                       spheresMayAnswerOf<Sse2NodeLanes, false>,
                                       spheresMayAnswerOf<Sse2NodeLanes, true>};

}  // namespace morvante
