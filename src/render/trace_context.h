// All that one tracing thread changes while it shades a ray.
#pragma once

#include "render/medium_stack.h"
#include "render/trace_counts.h"
#include "scene/scene.h"
#include "scene/walk_state.h"

namespace morvante {

struct TraceContext {
    WalkState walk;
    MediumStack media;
    RayCounts rays;
    // The walk states of primary rays walked together (WalkRoutes::nearestBundle).
    WalkState bundled[WalkRoutes::kMostBundled];
};

inline TraceCounts countsOf(const TraceContext& context) {
    return {context.rays, context.walk.counters};
}

}  // namespace morvante
