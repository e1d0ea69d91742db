// The accelerated walks: every ray and probe answered exactly as the chain walks answer it.
#include "accel/accelerated_walks.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "primitives/patch.h"
#include "primitives/polygon.h"
#include "scene/walks.h"

namespace morvante {

namespace {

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

AcceleratedWalks::AcceleratedWalks(WalkProgram program, const RecordHead* chainHead,
                                   WalkKernel kernel)
    : kernel_(kernel), entries_(&kernelEntries(kernel)) {
    data_.program = std::move(program);
    data_.chainHead = chainHead;
}

std::unique_ptr<AcceleratedWalks> AcceleratedWalks::build(const SceneArena& arena,
                                                          const RecordHead* chainHead,
                                                          unsigned threads, WalkKernel kernel) {
    std::optional<WalkProgram> program =
        WalkProgram::compile(arena.bottom(), arena.nextFree(), chainHead);
    if (!program)
        return nullptr;
    std::unique_ptr<AcceleratedWalks> walks(new AcceleratedWalks(std::move(*program), chainHead, kernel));
    std::vector<BvhItem> items;
    items.reserve(walks->data_.program.objects.size());
    for (std::uint32_t id = 0; id < walks->data_.program.objects.size(); ++id) {
        const RecordHead& record = *walks->data_.program.objects[id].record;
        const CullingBox culling = record.ops->cullingBox(record);
        if (culling.never)
            continue;
        BvhItem item{};
        item.id = id;
        item.flags = flagsOf(culling);
        if (!cullingItemBox(culling, item.box)) {
            walks->data_.everywhere.push_back(id);
            continue;
        }
        if (culling.assumesUnitDirection)
            walks->data_.unitItemMagnitude = std::max(walks->data_.unitItemMagnitude, magnitudeOf(item.box));
        items.push_back(item);
    }
    walks->data_.objects = WideBvh(Bvh(std::move(items), threads));
    walks->fanObjects();
    for (GuardedStretch& stretch : walks->data_.program.guarded) {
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
                walks->data_.unitItemMagnitude =
                    std::max(walks->data_.unitItemMagnitude, magnitudeOf(item.box));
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
    for (std::uint32_t id = 0; id < data_.program.objects.size(); ++id) {
        const RecordHead& record = *data_.program.objects[id].record;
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
        data_.fans.emplace_back(triangles);
        fanned.push_back(id);
    }
    for (std::size_t i = 0; i < fanned.size(); ++i) data_.program.objects[fanned[i]].fan = &data_.fans[i];
}

WalkRoutes AcceleratedWalks::routes() const {
    WalkRoutes routes;
    routes.nearest = entries_->nearest;
    routes.shadow = entries_->shadow;
    routes.accelerator = &data_;
    return routes;
}

std::size_t AcceleratedWalks::bytes() const {
    const WalkData& d = data_;
    std::size_t total = d.objects.bytes() + d.everywhere.capacity() * sizeof(std::uint32_t) +
                        d.program.segments.capacity() * sizeof(WalkSegment) +
                        d.program.objects.capacity() * sizeof(WalkObject);
    for (const GuardedStretch& stretch : d.program.guarded)
        total += stretch.volumes.bytes() + stretch.guards.capacity() * sizeof(Guard) +
                 stretch.starts.capacity() * sizeof(std::uint32_t);
    for (const FanIndex& fan : data_.fans) total += fan.bytes();
    return total;
}

}  // namespace morvante
