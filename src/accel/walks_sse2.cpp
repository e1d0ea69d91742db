// The accelerated walks compiled for the baseline kernel: every x86-64 processor has SSE2.
#include <emmintrin.h>

#include <algorithm>
#include <bit>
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
#include "accel/culling_lanes.h"
#include "accel/kernel_walks.h"
#include "accel/lanes_paired.h"
#include "accel/lanes_sse2.h"
// The walks of rays together take the single ray's.
#include "accel/bundle_walks.h"

namespace morvante {

extern const KernelEntries sse2WalkEntries;
const KernelEntries sse2WalkEntries = {nearestRoute<PairedLanes<Sse2Lanes, Sse2Floats>>,
                                       shadowRoute<PairedLanes<Sse2Lanes, Sse2Floats>>,
                                       nearestBundleRoute<PairedLanes<Sse2Lanes, Sse2Floats>>,
                                       meetsLanesOf<PairedLanes<Sse2Lanes, Sse2Floats>>,
                                       bundleMeetsLanesOf<PairedLanes<Sse2Lanes, Sse2Floats>>};

}  // namespace morvante
