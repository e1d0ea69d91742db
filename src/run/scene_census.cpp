// What a parsed scene holds, by kind.
#include "run/scene_census.h"

#include "primitives/cone.h"
#include "primitives/patch.h"
#include "primitives/polygon.h"
#include "primitives/sphere.h"

namespace morvante {

// Steps through the arena record by record and tells the kinds apart by the address of their
// operations table; a record of another kind adds to no count.
ObjectCounts countObjects(const SceneArena& arena) {
    ObjectCounts counts;
    for (const std::byte* at = arena.bottom(); at < arena.nextFree();) {
        const auto& head = *reinterpret_cast<const RecordHead*>(at);
        counts.spheres += head.ops == &sphereOps ? 1 : 0;
        counts.polygons += head.ops == &polygonOps ? 1 : 0;
        counts.patches += head.ops == &patchOps ? 1 : 0;
        counts.cones += head.ops == &coneOps ? 1 : 0;
        // Sizes vary by record, so each one's own operation gives the step.
        at += head.ops->bytes(head);
    }
    return counts;
}

}  // namespace morvante
