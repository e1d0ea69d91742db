// All that one tracing thread changes while it shades a ray.
#pragma once

#include "render/medium_stack.h"
#include "scene/walk_state.h"

namespace morvante {

struct TraceContext {
    WalkState walk;
    MediumStack media;
};

}  // namespace morvante
