// The walks, and the operations of the two record kinds that are not geometry.
#include "scene/walks.h"

#include <cstddef>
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

// What one record adds to a walk's tests, by role: objects in the low half, volumes in the
// high half of one sum, so that counting costs a load and an addition per record (still some
// 5 % of a walk over small spheres: only a run that shows the counts pays for them). No walk
// meets 2^32 records.
constexpr std::uint64_t kTestsByRole[] = {0, 1, std::uint64_t{1} << 32};
static_assert(static_cast<int>(RecordRole::other) == 0 &&
              static_cast<int>(RecordRole::object) == 1 &&
              static_cast<int>(RecordRole::volume) == 2);

void addTests(WalkCounters& counters, std::uint64_t tests) {
    counters.objectTests += tests & 0xFFFFFFFFu;
    counters.volumeTests += tests >> 32;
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
    if (walk.counters.counting) {
        // Counted in a register, branch-free, and added once: the walk is the hot loop.
        std::uint64_t tests = 0;
        for (const RecordHead* record = chainHead; record != nullptr;) {
            const RecordOps& ops = *record->ops;
            tests += kTestsByRole[static_cast<std::size_t>(ops.role)];
            record = ops.intersect(*record, walk);
        }
        addTests(walk.counters, tests);
        return;
    }
    for (const RecordHead* record = chainHead; record != nullptr;)
        record = record->ops->intersect(*record, walk);
}

double shadowWalk(const RecordHead* chainHead, WalkState& walk) noexcept {
    walk.currentMaterial = walk.ray.hitMaterial;
    const RecordHead* record = chainHead;
    if (walk.counters.counting) {
        std::uint64_t tests = 0;
        for (;;) {
            const RecordOps& ops = *record->ops;
            tests += kTestsByRole[static_cast<std::size_t>(ops.role)];
            const ShadowStep step = ops.shadow(*record, walk);
            if (step.next == nullptr) {
                addTests(walk.counters, tests);
                return step.transmission;
            }
            record = step.next;
        }
    }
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
