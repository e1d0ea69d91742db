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

// One walk's working state over the hierarchies.
struct AcceleratedWalks::Search {
    const AcceleratedWalks& walks;
    WalkState& walk;
    CullingRay ray;
    std::uint32_t bestObject = kNone;  // the id of the nearest hit so far

    // Offers the ray to one object's own operation.
    void offer(std::uint32_t id) {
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
        } else {
            state.nearestT = nearest;
        }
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
    // segment may shorten meanwhile (a nearer hit): nodes beyond it are then passed by.
    template <class VisitLeaf>
    void traverse(std::uint32_t first, std::uint32_t end, VisitLeaf&& visitLeaf) {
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

    // The nearest hit among the objects with ids [first, end).
    void nearestInStretch(std::uint32_t first, std::uint32_t end) {
        const auto from =
            std::lower_bound(walks.everywhere_.begin(), walks.everywhere_.end(), first);
        for (auto it = from; it != walks.everywhere_.end() && *it < end; ++it) offer(*it);
        traverse(first, end, [&](const BvhNode& leaf) {
            for (const std::uint32_t id : walks.objects_.itemsOf(leaf))
                if (id >= first && id < end)
                    offer(id);
            return true;
        });
    }

    // Gathers the crossings of the objects with ids [first, end), other than the one lit.
    Stretch shadowInStretch(std::uint32_t first, std::uint32_t end, Crossing* gathered,
                            std::uint32_t& count) {
        const RecordHead* const lit = walk.ray.hitObject;
        Stretch outcome = Stretch::passed;
        const auto visit = [&](std::uint32_t id) {
            const WalkObject& object = walks.program_.objects[id];
            if (object.record == lit)
                return true;
            ++walk.counters.objectTests;
            const int crossings = crossingsOf(object);
            if (crossings == 0)
                return true;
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
        };
        const auto from =
            std::lower_bound(walks.everywhere_.begin(), walks.everywhere_.end(), first);
        for (auto it = from; it != walks.everywhere_.end() && *it < end; ++it)
            if (!visit(*it))
                return outcome;
        traverse(first, end, [&](const BvhNode& leaf) {
            for (const std::uint32_t id : walks.objects_.itemsOf(leaf))
                if (id >= first && id < end && !visit(id))
                    return false;
            return true;
        });
        return outcome;
    }

    // Whether the decision at `step` enters, by its own operation.
    template <bool forShadow>
    bool enters(const WalkStep& step) {
        ++walk.counters.volumeTests;
        const RecordHead& volume = *step.volume;
        if constexpr (forShadow)
            return volume.ops->shadow(volume, walk).next == step.group;
        else
            return volume.ops->intersect(volume, walk) == step.group;
    }

    // The first position from `from` on in the row whose decision enters; kNone when none.
    template <bool forShadow>
    std::uint32_t firstEntering(const DecisionRow& row, std::uint32_t from) {
        const auto& steps = walks.program_.steps;
        std::uint32_t best = kNone;
        const auto from0 = std::lower_bound(row.everywhere.begin(), row.everywhere.end(), from);
        for (auto it = from0; it != row.everywhere.end(); ++it) {
            if (enters<forShadow>(steps[row.steps[*it]])) {
                best = *it;
                break;
            }
        }
        const Bvh& bvh = row.volumes;
        if (bvh.empty())
            return best;
        std::uint32_t stack[Bvh::kDeepest + 2];
        std::uint32_t depth = 0;
        double tNear = 0.0;
        const auto worth = [&](const BvhNode& node) {
            return node.highestId >= from && node.lowestId < best;
        };
        ++walk.counters.volumeTests;
        if (worth(bvh.root()) && ray.meets(bvh.root(), tNear))
            stack[depth++] = 0;
        while (depth > 0) {
            const BvhNode& node = bvh.node(stack[--depth]);
            if (!worth(node))
                continue;
            if (node.count != 0) {
                for (const std::uint32_t position : bvh.itemsOf(node))
                    if (position >= from && position < best &&
                        enters<forShadow>(steps[row.steps[position]]))
                        best = position;
                continue;
            }
            // The child with the earlier positions is searched first.
            std::uint32_t children[2] = {node.first, node.first + 1};
            if (bvh.node(children[0]).lowestId < bvh.node(children[1]).lowestId)
                std::swap(children[0], children[1]);
            for (const std::uint32_t child : children) {
                const BvhNode& candidate = bvh.node(child);
                if (!worth(candidate))
                    continue;
                ++walk.counters.volumeTests;
                if (ray.meets(candidate, tNear))
                    stack[depth++] = child;
            }
        }
        return best;
    }

    // The step after the decision at `at`.
    template <bool forShadow>
    std::uint32_t decide(std::uint32_t at) {
        const auto& steps = walks.program_.steps;
        const WalkStep& step = steps[at];
        if (step.row == WalkStep::kNoRow)
            return enters<forShadow>(step) ? step.enter : step.next;
        const DecisionRow& row = walks.program_.rows[step.row];
        const std::uint32_t position = firstEntering<forShadow>(row, step.position);
        return position == kNone ? row.exit : steps[row.steps[position]].enter;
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
    for (DecisionRow& row : walks->program_.rows) {
        std::vector<BvhItem> volumes;
        for (std::uint32_t position = 0; position < row.steps.size(); ++position) {
            const RecordHead& volume = *walks->program_.steps[row.steps[position]].volume;
            const CullingBox culling = volume.ops->cullingBox(volume);
            BvhItem item{};
            item.id = position;
            item.flags = flagsOf(culling);
            if (culling.never || !cullingItemBox(culling, item.box)) {
                row.everywhere.push_back(position);
                continue;
            }
            if (culling.assumesUnitDirection)
                walks->unitItemMagnitude_ =
                    std::max(walks->unitItemMagnitude_, magnitudeOf(item.box));
            volumes.push_back(item);
        }
        row.volumes = Bvh(std::move(volumes));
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
    for (std::uint32_t at = program_.start;;) {
        const WalkStep& step = program_.steps[at];
        switch (step.kind) {
            case WalkStep::Kind::end:
                return;
            case WalkStep::Kind::run:
                if (step.firstObject != step.endObject)
                    search.nearestInStretch(step.firstObject, step.endObject);
                at = step.next;
                break;
            case WalkStep::Kind::decision:
                at = search.decide<false>(at);
                break;
        }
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
    for (std::uint32_t at = program_.start;;) {
        const WalkStep& step = program_.steps[at];
        switch (step.kind) {
            case WalkStep::Kind::end:
                return probe.transmission;
            case WalkStep::Kind::run: {
                std::uint32_t count = 0;
                if (step.firstObject != step.endObject) {
                    const Stretch outcome =
                        search.shadowInStretch(step.firstObject, step.endObject, gathered, count);
                    if (outcome == Stretch::blocked)
                        return 0.0;
                    if (outcome == Stretch::crowded) {
                        probe.transmission = startTransmission;
                        return shadowWalk(chainHead_, walk);
                    }
                }
                std::sort(gathered, gathered + count,
                          [](const Crossing& a, const Crossing& b) { return a.object < b.object; });
                for (std::uint32_t i = 0; i < count; ++i)
                    for (std::uint32_t c = 0; c < gathered[i].count; ++c)
                        probe.transmission *= gathered[i].transmission;
                at = step.next;
                break;
            }
            case WalkStep::Kind::decision:
                at = search.decide<true>(at);
                break;
        }
    }
}

std::size_t AcceleratedWalks::bytes() const {
    std::size_t total = objects_.bytes() + everywhere_.capacity() * sizeof(std::uint32_t) +
                        program_.steps.capacity() * sizeof(WalkStep) +
                        program_.objects.capacity() * sizeof(WalkObject);
    for (const DecisionRow& row : program_.rows)
        total += row.volumes.bytes() + row.steps.capacity() * sizeof(std::uint32_t);
    return total;
}

}  // namespace morvante
