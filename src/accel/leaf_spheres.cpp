// The lanes of a hierarchy's leaf spheres, copied from their records.
#include "accel/leaf_spheres.h"

#include <limits>
#include <span>

#include "accel/record_kinds.h"

namespace morvante {

// Lays the spheres out as four parallel arrays indexed by an item's place in the tree, leaving NaN
// wherever an item has no sphere.
static_assert(WideBvh::kCostedLeafItems <= LeafSpheres::kLeafLanes);

LeafSpheres LeafSpheres::of(const WideBvh& tree, const WalkProgram& program) {
    LeafSpheres spheres;
    // An empty or large tree gets a result with no places filled in.
    if (tree.empty() || tree.large())
        return spheres;
    const std::span<const std::uint32_t> ids = tree.items(0, tree.itemCount());
    // Ordered comparisons with NaN are false, so an unwritten place cannot pass one as a hit.
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    const std::size_t places = ids.size() + kPadding;
    spheres.x.assign(places, nan);
    spheres.y.assign(places, nan);
    spheres.z.assign(places, nan);
    spheres.radiusSquared.assign(places, nan);
    bool anySphere = false;
    // With ids {7, 2}, object 7 fills place 0 and object 2 place 1.
    for (std::size_t p = 0; p < ids.size(); ++p) {
        const RecordHead& record = program.recordOf(program.objects[ids[p]]);
        const RecordKind* kind = kindOf(record);
        // Skipped, not compacted, so later places still match their items.
        if (kind == nullptr || kind->sphereOf == nullptr)
            continue;
        Vec3 center;
        double radiusSquared = 0.0;
        kind->sphereOf(record, center, radiusSquared);
        spheres.x[p] = center.x;
        spheres.y[p] = center.y;
        spheres.z[p] = center.z;
        spheres.radiusSquared[p] = radiusSquared;
        anySphere = true;
    }
    // Drops arrays that hold nothing but NaN.
    if (!anySphere)
        return {};
    return spheres;
}

}  // namespace morvante
