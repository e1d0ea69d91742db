// The walk side of a bounding record: enter its group or pass it, for rays and for probes.
#pragma once

#include "scene/records.h"

namespace morvante {

// Volume is a bounding record with next and group; enters(volume, origin, direction, limit)
// decides, the limit being the ray's nearestT or the probe's lightDistance.
// cullingBox(volume) bounds where its test can enter (see CullingBox).
template <class Volume, bool (*enters)(const Volume&, const Vec3&, const Vec3&, double) noexcept,
          CullingBox (*cullingBox)(const Volume&) noexcept>
inline constexpr RecordOps boundingOpsFor = {
    .intersect = [](const RecordHead& self, WalkState& walk) noexcept -> const RecordHead* {
        const auto& volume = reinterpret_cast<const Volume&>(self);
        const RayState& ray = walk.ray;
        return enters(volume, ray.origin, ray.direction, ray.nearestT) ? volume.group : volume.next;
    },
    .shadow = [](const RecordHead& self, WalkState& walk) noexcept -> ShadowStep {
        const auto& volume = reinterpret_cast<const Volume&>(self);
        const ShadowProbe& probe = walk.probe;
        const bool enter = enters(volume, probe.origin, probe.direction, probe.lightDistance);
        return {enter ? volume.group : volume.next, 0.0};
    },
    .normal = nullptr,  // never the object hit
    .role = RecordRole::volume,
    .bytes = fixedBytes<Volume>,
    .cullingBox =
        [](const RecordHead& self) noexcept {
            return cullingBox(reinterpret_cast<const Volume&>(self));
        },
};

}  // namespace morvante
