// The accelerated walks: every ray and probe answered exactly as the chain walks answer it.
#include "accel/accelerated_walks.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "accel/culling_ray.h"
#include "primitives/patch.h"
#include "primitives/polygon.h"
#include "scene/walks.h"

namespace morvante {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

// Crossings a shadow stretch gathers before it multiplies them in chain order; a probe that
// crosses more transparent surfaces in one stretch takes the plain walk.
constexpr std::uint32_t kMostGathered = 64;

struct Crossing {
    std::uint32_t object;
    std::uint32_t count;
    double transmission;
};

enum class Stretch { passed, blocked, crowded };

// The node and where the ray entered its box, for walks that visit nearer nodes first.
struct Pending {
    std::uint32_t node;
    double tNear;
};

// The next double above a nearest distance, which is above 1e-7 or +inf (which stays).
double nextAbove(double distance) {
    if (distance == kInfinity)
        return distance;
    return std::bit_cast<double>(std::bit_cast<std::uint64_t>(distance) + 1);
}

bool overlaps(const BvhNode& node, std::uint32_t first, std::uint32_t end) {
    return node.highestId >= first && node.lowestId < end;
}

std::uint8_t flagsOf(const CullingBox& culling) {
    std::uint8_t flags = 0;
    flags |= culling.assumesUnitDirection ? kHoldsUnitDirectionTests : kHoldsGeneralTests;
    if (culling.unboundedAlongStillAxes)
        flags |= kHoldsStillAxisTests;
    return flags;
}

double magnitudeOf(const FloatBox& box) {
    double m = 0.0;
    for (unsigned a = 0; a < 3; ++a)
        m = std::max({m, std::fabs(double(box.low(a))), std::fabs(double(box.high(a)))});
    return m;
}

}  // namespace

// What a walk has learnt of a guarded stretch's decisions: those before `lowest` do not enter,
// the one at `entering` does (positions() stands for the stretch walked when none enters).
struct Admission {
    const GuardedStretch* stretch;  // nullptr for a stretch walked whatever the ray
    std::uint32_t lowest;
    std::uint32_t entering;
    double limit;  // the limit the chain walk gives the decisions: the one it meets them with
};

// One walk's working state over the hierarchies.
struct AcceleratedWalks::Search {
    const AcceleratedWalks& walks;
    WalkState& walk;
    CullingRay ray;
    std::uint32_t bestObject = kNone;  // the id of the nearest hit so far

    // Offers the ray to one object's own operation; whether it took the hit.
    bool offer(std::uint32_t id) {
        const WalkObject& object = walks.program_.objects[id];
        RayState& state = walk.ray;
        walk.currentMaterial = object.material;
        ++walk.counters.objectTests;
        const double nearest = state.nearestT;
        // An object before the nearest hit in the chain keeps an equal distance.
        if (id < bestObject)
            state.nearestT = nextAbove(nearest);
        const RecordHead* const before = state.hitObject;
        if (object.fan == nullptr)
            object.record->ops->intersect(*object.record, walk);
        else if (object.record->ops == &polygonOps)
            flatNearestHit<Vec3>(*object.record, walk, FanIndexView{object.fan});
        else
            flatNearestHit<PatchVertex>(*object.record, walk, FanIndexView{object.fan});
        if (state.hitObject != before) {
            bestObject = id;
            ray.setLimit(state.nearestT);
            return true;
        }
        state.nearestT = nearest;
        return false;
    }

    // The object's crossings of the probe, by its own count.
    int crossingsOf(const WalkObject& object) const {
        const RecordHead& record = *object.record;
        if (object.fan == nullptr)
            return record.ops->crossings(record, walk);
        if (record.ops == &polygonOps)
            return flatCrossingsAmong<Vec3>(record, walk, FanIndexView{object.fan});
        return flatCrossingsAmong<PatchVertex>(record, walk, FanIndexView{object.fan});
    }

    // Visits the leaves of the objects' hierarchy that the segment meets and that hold ids in
    // [first, end), the nearer child first; visitLeaf(leaf) answers false to stop. The
    // segment may shorten meanwhile (a nearer hit), and `first` may rise: nodes beyond them
    // are then passed by.
    template <class VisitLeaf>
    void traverse(const std::uint32_t& first, std::uint32_t end, VisitLeaf&& visitLeaf) {
        const Bvh& bvh = walks.objects_;
        if (bvh.empty())
            return;
        // A stretch of every object needs no look at the nodes' ids.
        const bool whole = first == 0 && end >= walks.program_.objects.size();
        std::uint64_t tests = 1;
        double tNear = 0.0;
        if ((!whole && !overlaps(bvh.root(), first, end)) || !ray.meets(bvh.root(), tNear)) {
            walk.counters.volumeTests += tests;
            return;
        }
        Pending stack[Bvh::kDeepest + 2];
        std::uint32_t depth = 0;
        std::uint32_t at = 0;
        for (;;) {
            const BvhNode& node = bvh.node(at);
            if (node.count != 0) {
                if (!visitLeaf(node))
                    break;
            } else {
                const std::uint32_t left = node.first;
                double tLeft = 0.0;
                double tRight = 0.0;
                const bool inLeft = (whole || overlaps(bvh.node(left), first, end)) &&
                                    (++tests, ray.meets(bvh.node(left), tLeft));
                const bool inRight = (whole || overlaps(bvh.node(left + 1), first, end)) &&
                                     (++tests, ray.meets(bvh.node(left + 1), tRight));
                if (inLeft && inRight) {
                    // The nearer child first: its hits shorten the segment for the other.
                    const bool leftFirst = tLeft <= tRight;
                    stack[depth++] = leftFirst ? Pending{left + 1, tRight} : Pending{left, tLeft};
                    at = leftFirst ? left : left + 1;
                    continue;
                }
                if (inLeft || inRight) {
                    at = inLeft ? left : left + 1;
                    continue;
                }
            }
            while (depth > 0 && stack[depth - 1].tNear > ray.limit()) --depth;
            if (depth == 0)
                break;
            at = stack[--depth].node;
        }
        walk.counters.volumeTests += tests;
    }

    // Calls visit(id) for each object with an id in [first, end) that the segment may meet:
    // those without a box in id order, then the hierarchy's; visit answers false to stop.
    template <class Visit>
    void candidates(const std::uint32_t& first, std::uint32_t end, Visit&& visit) {
        const auto& everywhere = walks.everywhere_;
        const auto from = std::lower_bound(everywhere.begin(), everywhere.end(), first);
        for (auto it = from; it != everywhere.end() && *it < end; ++it)
            if (*it >= first && !visit(*it))
                return;
        traverse(first, end, [&](const BvhNode& leaf) {
            for (const std::uint32_t id : walks.objects_.itemsOf(leaf))
                if (id >= first && id < end && !visit(id))
                    return false;
            return true;
        });
    }

    // The nearest hit among the objects with ids [first, end).
    void nearestInStretch(std::uint32_t first, std::uint32_t end) {
        candidates(first, end, [&](std::uint32_t id) {
            offer(id);
            return true;
        });
    }

    // The nearest hit among the objects of a guarded stretch that the chain walk walks. An
    // object's hit is kept when a decision at or before its position enters, and undone when
    // none does; the decisions are asked only then.
    void nearestGuarded(const WalkSegment& segment) {
        const GuardedStretch& stretch = walks.program_.guarded[segment.guarded];
        Admission admission{&stretch, 0, stretch.positions(), walk.ray.nearestT};
        std::uint32_t first = segment.firstObject;
        candidates(first, segment.endObject, [&](std::uint32_t id) {
            if (id >= stretch.starts[admission.entering]) {
                offer(id);
                return true;
            }
            if (id < first)
                return true;
            const RayState before = walk.ray;
            const std::uint32_t bestBefore = bestObject;
            if (!offer(id) || admits<false>(admission, stretch.positionOf(id)))
                return true;
            walk.ray = before;
            bestObject = bestBefore;
            ray.setLimit(before.nearestT);
            first = stretch.starts[admission.lowest];
            return true;
        });
    }

    // Gathers the crossings of the objects of a segment (those with ids [first, end), or the
    // guarded stretch's that the chain walk walks), other than the one lit.
    Stretch shadowInSegment(const WalkSegment& segment, Crossing* gathered, std::uint32_t& count) {
        const RecordHead* const lit = walk.ray.hitObject;
        const GuardedStretch* const stretch =
            segment.guarded == WalkSegment::kUnguarded ? nullptr
                                                       : &walks.program_.guarded[segment.guarded];
        Admission admission{stretch, 0, stretch != nullptr ? stretch->positions() : 0,
                            walk.probe.lightDistance};
        std::uint32_t first = segment.firstObject;
        Stretch outcome = Stretch::passed;
        candidates(first, segment.endObject, [&](std::uint32_t id) {
            const WalkObject& object = walks.program_.objects[id];
            if (object.record == lit || id < first)
                return true;
            ++walk.counters.objectTests;
            const int crossings = crossingsOf(object);
            if (crossings == 0)
                return true;
            if (stretch != nullptr && id < stretch->starts[admission.entering] &&
                !admits<true>(admission, stretch->positionOf(id))) {
                first = stretch->starts[admission.lowest];
                return true;
            }
            const double transmission = object.material->transmission;
            if (transmission == 0.0) {
                outcome = Stretch::blocked;
                return false;
            }
            if (count == kMostGathered) {
                outcome = Stretch::crowded;
                return false;
            }
            gathered[count++] = {id, static_cast<std::uint32_t>(crossings), transmission};
            return true;
        });
        return outcome;
    }

    // Whether the decision at `position` enters, by its own operation with the chain walk's
    // limit.
    template <bool forShadow>
    bool enters(const Admission& admission, std::uint32_t position) {
        ++walk.counters.volumeTests;
        const Guard& guard = admission.stretch->guards[position];
        const RecordHead& volume = *guard.volume;
        if constexpr (forShadow) {
            return volume.ops->shadow(volume, walk).next == guard.group;
        } else {
            const double nearest = walk.ray.nearestT;
            walk.ray.nearestT = admission.limit;
            const bool entered = volume.ops->intersect(volume, walk) == guard.group;
            walk.ray.nearestT = nearest;
            return entered;
        }
    }

    // Whether the chain walk walks the objects at `position`: whether a decision at or before
    // it enters. What is learnt is kept.
    template <bool forShadow>
    bool admits(Admission& admission, std::uint32_t position) {
        if (position >= admission.entering)
            return true;
        if (position < admission.lowest)
            return false;
        // Its own decision first: the ray met one of its objects, so it most likely enters.
        std::uint32_t found = enters<forShadow>(admission, position) ? position : kNone;
        if (found == kNone && position > admission.lowest)
            found = anyEntering<forShadow>(admission, admission.lowest, position);
        if (found != kNone) {
            admission.entering = found;
            return true;
        }
        admission.lowest = position + 1;
        return false;
    }

    // A position in [from, to) whose decision enters, or kNone.
    template <bool forShadow>
    std::uint32_t anyEntering(const Admission& admission, std::uint32_t from, std::uint32_t to) {
        const GuardedStretch& stretch = *admission.stretch;
        const Bvh& bvh = stretch.volumes;
        if (bvh.empty() && stretch.everywhere.empty()) {
            for (std::uint32_t p = to; p-- > from;)
                if (enters<forShadow>(admission, p))
                    return p;
            return kNone;
        }
        const auto& everywhere = stretch.everywhere;
        for (auto it = std::lower_bound(everywhere.begin(), everywhere.end(), from);
             it != everywhere.end() && *it < to; ++it)
            if (enters<forShadow>(admission, *it))
                return *it;
        if (bvh.empty())
            return kNone;
        // The hierarchy's boxes are met with the decisions' limit, not the shorter one of a
        // nearest hit found since.
        if constexpr (!forShadow)
            ray.setLimit(admission.limit);
        std::uint32_t found = kNone;
        std::uint32_t stack[Bvh::kDeepest + 2];
        std::uint32_t depth = 0;
        double tNear = 0.0;
        const auto worth = [&](const BvhNode& node) { return overlaps(node, from, to); };
        ++walk.counters.volumeTests;
        if (worth(bvh.root()) && ray.meets(bvh.root(), tNear))
            stack[depth++] = 0;
        while (depth > 0 && found == kNone) {
            const BvhNode& node = bvh.node(stack[--depth]);
            if (node.count != 0) {
                for (const std::uint32_t position : bvh.itemsOf(node)) {
                    if (position >= from && position < to &&
                        enters<forShadow>(admission, position)) {
                        found = position;
                        break;
                    }
                }
                continue;
            }
            for (const std::uint32_t child : {node.first, node.first + 1}) {
                const BvhNode& candidate = bvh.node(child);
                if (!worth(candidate))
                    continue;
                ++walk.counters.volumeTests;
                if (ray.meets(candidate, tNear))
                    stack[depth++] = child;
            }
        }
        if constexpr (!forShadow)
            ray.setLimit(walk.ray.nearestT);
        return found;
    }
};

AcceleratedWalks::AcceleratedWalks(WalkProgram program, const RecordHead* chainHead)
    : program_(std::move(program)), chainHead_(chainHead) {}

std::unique_ptr<AcceleratedWalks> AcceleratedWalks::build(const SceneArena& arena,
                                                          const RecordHead* chainHead,
                                                          unsigned threads) {
    std::optional<WalkProgram> program =
        WalkProgram::compile(arena.bottom(), arena.nextFree(), chainHead);
    if (!program)
        return nullptr;
    std::unique_ptr<AcceleratedWalks> walks(new AcceleratedWalks(std::move(*program), chainHead));
    std::vector<BvhItem> items;
    items.reserve(walks->program_.objects.size());
    for (std::uint32_t id = 0; id < walks->program_.objects.size(); ++id) {
        const RecordHead& record = *walks->program_.objects[id].record;
        const CullingBox culling = record.ops->cullingBox(record);
        if (culling.never)
            continue;
        BvhItem item{};
        item.id = id;
        item.flags = flagsOf(culling);
        if (!cullingItemBox(culling, item.box)) {
            walks->everywhere_.push_back(id);
            continue;
        }
        if (culling.assumesUnitDirection)
            walks->unitItemMagnitude_ = std::max(walks->unitItemMagnitude_, magnitudeOf(item.box));
        items.push_back(item);
    }
    walks->objects_ = Bvh(std::move(items), threads);
    walks->fanObjects();
    for (GuardedStretch& stretch : walks->program_.guarded) {
        if (stretch.positions() < WalkProgram::kShortestSearchedRow)
            continue;
        std::vector<BvhItem> volumes;
        for (std::uint32_t position = 0; position < stretch.positions(); ++position) {
            const RecordHead& volume = *stretch.guards[position].volume;
            const CullingBox culling = volume.ops->cullingBox(volume);
            BvhItem item{};
            item.id = position;
            item.flags = flagsOf(culling);
            if (culling.never || !cullingItemBox(culling, item.box)) {
                stretch.everywhere.push_back(position);
                continue;
            }
            if (culling.assumesUnitDirection)
                walks->unitItemMagnitude_ =
                    std::max(walks->unitItemMagnitude_, magnitudeOf(item.box));
            volumes.push_back(item);
        }
        stretch.volumes = Bvh(std::move(volumes));
    }
    return walks;
}

// A flat record with many vertices tries its fan triangles one by one; its fan index lets the
// walks try only those that can hold the point (see FanIndex).
void AcceleratedWalks::fanObjects() {
    constexpr std::uint32_t kFannedVertices = 8;
    std::vector<std::uint32_t> fanned;
    for (std::uint32_t id = 0; id < program_.objects.size(); ++id) {
        const RecordHead& record = *program_.objects[id].record;
        if (record.ops != &polygonOps && record.ops != &patchOps)
            continue;
        const auto& flat = reinterpret_cast<const FlatFields&>(record);
        if (flat.vertexCount < kFannedVertices)
            continue;
        std::vector<FanTriangleReach> triangles;
        for (std::uint32_t k = 2; k < flat.vertexCount; ++k)
            triangles.push_back(
                record.ops == &polygonOps
                    ? fanTriangleReach(reinterpret_cast<const PolygonRecord&>(record), k)
                    : fanTriangleReach(reinterpret_cast<const PatchRecord&>(record), k));
        fans_.emplace_back(triangles);
        fanned.push_back(id);
    }
    for (std::size_t i = 0; i < fanned.size(); ++i) program_.objects[fanned[i]].fan = &fans_[i];
}

WalkRoutes AcceleratedWalks::routes() const {
    WalkRoutes routes;
    routes.nearest = [](const void* self, WalkState& walk) noexcept {
        static_cast<const AcceleratedWalks*>(self)->nearest(walk);
    };
    routes.shadow = [](const void* self, WalkState& walk) noexcept {
        return static_cast<const AcceleratedWalks*>(self)->shadow(walk);
    };
    routes.accelerator = this;
    return routes;
}

void AcceleratedWalks::nearest(WalkState& walk) const noexcept {
    RayState& ray = walk.ray;
    if (!CullingRay::tame(ray.origin, ray.direction)) {
        intersectWalk(chainHead_, walk);
        return;
    }
    ray.nearestT = kInfinity;
    ray.hitObject = nullptr;
    walk.currentMaterial = nullptr;
    Search search{*this, walk, CullingRay(ray.origin, ray.direction, unitItemMagnitude_)};
    if (search.ray.hopeless()) {
        intersectWalk(chainHead_, walk);
        return;
    }
    for (const WalkSegment& segment : program_.segments) {
        if (segment.guarded == WalkSegment::kUnguarded)
            search.nearestInStretch(segment.firstObject, segment.endObject);
        else
            search.nearestGuarded(segment);
    }
}

double AcceleratedWalks::shadow(WalkState& walk) const noexcept {
    ShadowProbe& probe = walk.probe;
    if (!CullingRay::tame(probe.origin, probe.direction) || !std::isfinite(probe.lightDistance))
        return shadowWalk(chainHead_, walk);
    const double startTransmission = probe.transmission;
    walk.currentMaterial = walk.ray.hitMaterial;
    Search search{*this, walk, CullingRay(probe.origin, probe.direction, unitItemMagnitude_)};
    if (search.ray.hopeless())
        return shadowWalk(chainHead_, walk);
    search.ray.setLimit(probe.lightDistance);
    Crossing gathered[kMostGathered];
    for (const WalkSegment& segment : program_.segments) {
        std::uint32_t count = 0;
        const Stretch outcome = search.shadowInSegment(segment, gathered, count);
        if (outcome == Stretch::blocked)
            return 0.0;
        if (outcome == Stretch::crowded) {
            probe.transmission = startTransmission;
            return shadowWalk(chainHead_, walk);
        }
        std::sort(gathered, gathered + count,
                  [](const Crossing& a, const Crossing& b) { return a.object < b.object; });
        for (std::uint32_t i = 0; i < count; ++i)
            for (std::uint32_t c = 0; c < gathered[i].count; ++c)
                probe.transmission *= gathered[i].transmission;
    }
    return probe.transmission;
}

std::size_t AcceleratedWalks::bytes() const {
    std::size_t total = objects_.bytes() + everywhere_.capacity() * sizeof(std::uint32_t) +
                        program_.segments.capacity() * sizeof(WalkSegment) +
                        program_.objects.capacity() * sizeof(WalkObject);
    for (const GuardedStretch& stretch : program_.guarded)
        total += stretch.volumes.bytes() + stretch.guards.capacity() * sizeof(Guard) +
                 stretch.starts.capacity() * sizeof(std::uint32_t);
    for (const FanIndex& fan : fans_) total += fan.bytes();
    return total;
}

}  // namespace morvante
