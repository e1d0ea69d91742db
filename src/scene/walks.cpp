// The walks, and the operations of the two record kinds that are not geometry.
#include "scene/walks.h"

#include <cstdint>
#include <limits>

#include "scene/scene.h"

namespace morvante {

namespace {

const MaterialRecord& asMaterial(const RecordHead& self) {
    return reinterpret_cast<const MaterialRecord&>(self);
}

const RecordHead* materialIntersect(const RecordHead& self, WalkState& walk) noexcept {
    walk.currentMaterial = &asMaterial(self);
    return recordAfter(asMaterial(self));
}

ShadowStep materialShadow(const RecordHead& self, WalkState& walk) noexcept {
    walk.currentMaterial = &asMaterial(self);
    return {recordAfter(asMaterial(self)), 0.0};
}

const RecordHead* chainEndIntersect(const RecordHead&, WalkState&) noexcept {
    return nullptr;
}

ShadowStep chainEndShadow(const RecordHead&, WalkState& walk) noexcept {
    return {nullptr, walk.probe.transmission};
}

}  // namespace

const RecordOps materialOps = {.intersect = materialIntersect,
                               .shadow = materialShadow,
                               .normal = nullptr,
                               .bytes = fixedBytes<MaterialRecord>};
const RecordOps chainEndOps = {.intersect = chainEndIntersect,
                               .shadow = chainEndShadow,
                               .normal = nullptr,
                               .bytes = fixedBytes<ChainEnd>};

void intersectWalk(const RecordHead* chainHead, WalkState& walk) noexcept {
    walk.ray.nearestT = std::numeric_limits<double>::infinity();
    walk.ray.hitObject = nullptr;
    walk.currentMaterial = nullptr;
    // Counted in registers, branch-free, and added once: the walk is the hot loop.
    std::uint64_t objects = 0;
    std::uint64_t volumes = 0;
    for (const RecordHead* record = chainHead; record != nullptr;) {
        const RecordOps& ops = *record->ops;
        objects += ops.role == RecordRole::object ? 1 : 0;
        volumes += ops.role == RecordRole::volume ? 1 : 0;
        record = ops.intersect(*record, walk);
    }
    walk.counters.objectTests += objects;
    walk.counters.volumeTests += volumes;
}

double shadowWalk(const RecordHead* chainHead, WalkState& walk) noexcept {
    walk.currentMaterial = walk.ray.hitMaterial;
    const RecordHead* record = chainHead;
    std::uint64_t objects = 0;
    std::uint64_t volumes = 0;
    for (;;) {
        const RecordOps& ops = *record->ops;
        objects += ops.role == RecordRole::object ? 1 : 0;
        volumes += ops.role == RecordRole::volume ? 1 : 0;
        const ShadowStep step = ops.shadow(*record, walk);
        if (step.next == nullptr) {
            walk.counters.objectTests += objects;
            walk.counters.volumeTests += volumes;
            return step.transmission;
        }
        record = step.next;
    }
}

void findNearestHit(const Scene& scene, WalkState& walk) noexcept {
    if (scene.routes.nearest != nullptr)
        scene.routes.nearest(scene.routes.accelerator, walk);
    else
        intersectWalk(scene.chainHead, walk);
}

double traceShadow(const Scene& scene, WalkState& walk) noexcept {
    if (scene.routes.shadow != nullptr)
        return scene.routes.shadow(scene.routes.accelerator, walk);
    return shadowWalk(scene.chainHead, walk);
}

}  // namespace morvante
