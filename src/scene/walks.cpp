// The walks, and the operations of the two record kinds that are not geometry.
#include "scene/walks.h"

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
    for (const RecordHead* record = chainHead; record != nullptr;)
        record = record->ops->intersect(*record, walk);
}

double shadowWalk(const RecordHead* chainHead, WalkState& walk) noexcept {
    walk.currentMaterial = walk.ray.hitMaterial;
    const RecordHead* record = chainHead;
    for (;;) {
        const ShadowStep step = record->ops->shadow(*record, walk);
        if (step.next == nullptr)
            return step.transmission;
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
