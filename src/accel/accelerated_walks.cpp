// The accelerated walks: every ray and probe answered exactly as the chain walks answer it.
#include "accel/accelerated_walks.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "accel/parallel_for.h"
#include "scene/walks.h"

namespace morvante {

// Sets only the program, the chain and the kernel's entries. build() must add the trees, leaf
// spheres and fans before the walks can be used.
AcceleratedWalks::AcceleratedWalks(WalkProgram program, const RecordHead* chainHead,
                                   WalkKernel kernel)
    : kernel_(kernel), entries_(&kernelEntries(kernel)) {
    data_.program = std::move(program);
    data_.chainHead = chainHead;
}

// Compiles the chain first, since everything after it works on the program's object ids and
// segments; a chain that does not compile ends in null before any tree is built.
std::unique_ptr<AcceleratedWalks> AcceleratedWalks::build(const SceneArena& arena,
                                                          const RecordHead* chainHead,
                                                          unsigned threads, WalkKernel kernel) {
    std::optional<WalkProgram> program =
        WalkProgram::compile(arena.bottom(), arena.nextFree(), chainHead);
    if (!program)
        return nullptr;
    std::unique_ptr<AcceleratedWalks> walks(
        new AcceleratedWalks(std::move(*program), chainHead, kernel));
    std::uint32_t count = 0;
    std::unique_ptr<BvhItem[]> items = walks->objectItems(threads, count);
    const std::span<BvhItem> all(items.get(), count);
    // Each segment's items lie together, in id order: each a hierarchy of its own.
    for (const WalkSegment& segment : walks->data_.program.segments) {
        const auto byId = [](const BvhItem& item, std::uint32_t id) { return item.id() < id; };
        // Ids have gaps where an object has no box, so the ends are searched for, not indexed.
        // With items 0, 1, 3, 4 and a segment of ids 2 up to but not including 4, first lands on 3
        // and end on 4: one item.
        const auto first = std::lower_bound(all.begin(), all.end(), segment.firstObject, byId);
        const auto end = std::lower_bound(first, all.end(), segment.endObject, byId);
        // A segment without items still gets its tree, which keeps trees, and the leafSpheres made
        // from them, in step with the segments by index.
        walks->data_.trees.emplace_back(std::span<BvhItem>(first, end), threads,
                                        WideBvh::IdRanges::dropped);
    }
    // The trees are built, so the items are freed before the spheres, fans and guard volumes take
    // memory of their own.
    items.reset();
    for (const WideBvh& tree : walks->data_.trees)
        walks->data_.leafSpheres.push_back(LeafSpheres::of(tree, walks->data_.program));
    walks->fanObjects();
    for (GuardedStretch& stretch : walks->data_.program.guarded) {
        // A shorter row keeps both its volume tree and its everywhere list empty.
        if (stretch.positions() < WalkProgram::kShortestSearchedRow)
            continue;
        std::vector<BvhItem> volumes;
        for (std::uint32_t position = 0; position < stretch.positions(); ++position) {
            const RecordHead& volume = *stretch.guards[position].volume;
            const CullingBox culling = volume.ops->cullingBox(volume);
            FloatBox box;
            // Unlike an object, a volume marked never is not dropped: its position joins those
            // without a usable box.
            if (culling.never || !cullingItemBox(culling, box)) {
                stretch.everywhere.push_back(position);
                continue;
            }
            if (culling.assumesUnitDirection)
                walks->data_.unitItemMagnitude =
                    std::max(walks->data_.unitItemMagnitude, magnitudeOf(box));
            // The id here is the guard's position within its stretch, not an object id.
            volumes.push_back(BvhItem::of(box, position, flagsOf(culling)));
        }
        stretch.volumes = WideBvh(volumes, 1, WideBvh::IdRanges::kept);
    }
    return walks;
}

// The items of the objects that have a box, by rising id; those that have none are tested on
// every walk. Made in parts side by side, each item at its object's place (its pages first met
// on the thread that fills them), then closed up where some object has no box.
std::unique_ptr<BvhItem[]> AcceleratedWalks::objectItems(unsigned threads, std::uint32_t& count) {
    const WalkProgram& program = data_.program;
    const auto n = static_cast<std::uint32_t>(program.objects.size());
    enum class Kind : std::uint8_t { boxed, never, everywhere };
    // Both left unset until the parts write them.
    std::unique_ptr<BvhItem[]> items(new BvhItem[n]);
    const std::unique_ptr<Kind[]> kinds(new Kind[n]);
    // The part count rounds up: 40000 objects make 3 parts of up to 16384, the last holding ids
    // 32768 to 39999.
    constexpr std::uint32_t kPart = 1 << 14;
    struct Part {
        std::uint32_t boxed = 0;
        double unitMagnitude = 0.0;
        std::vector<std::uint32_t> everywhere;
    };
    std::vector<Part> parts((n + kPart - 1) / kPart);
    // Each part writes only its own entry in parts and its own id range in items and kinds, so the
    // threads need no lock.
    parallelFor(threads, parts.size(), [&](std::size_t k) {
        Part& part = parts[k];
        const auto first = static_cast<std::uint32_t>(k * kPart);
        for (std::uint32_t id = first; id < std::min(n, first + kPart); ++id) {
            const RecordHead& record = program.recordOf(program.objects[id]);
            const CullingBox culling = record.ops->cullingBox(record);
            FloatBox box;
            if (culling.never) {
                // Such an object gets neither an item nor a place in the everywhere list.
                kinds[id] = Kind::never;
            } else if (!cullingItemBox(culling, box)) {
                kinds[id] = Kind::everywhere;
                part.everywhere.push_back(id);
            } else {
                kinds[id] = Kind::boxed;
                items[id] = BvhItem::of(box, id, flagsOf(culling));
                ++part.boxed;
                if (culling.assumesUnitDirection)
                    part.unitMagnitude = std::max(part.unitMagnitude, magnitudeOf(box));
            }
        }
    });
    std::uint32_t kept = 0;
    // Joined in part order, not in the order the threads finish, so the everywhere ids rise and
    // the result is the same for any thread count.
    for (const Part& part : parts) {
        data_.everywhere.insert(data_.everywhere.end(), part.everywhere.begin(),
                                part.everywhere.end());
        data_.unitItemMagnitude = std::max(data_.unitItemMagnitude, part.unitMagnitude);
        kept += part.boxed;
    }
    if (kept < n) {
        kept = 0;
        // Closing up in place is sound because kept never passes id, so no unread item is
        // overwritten. If object 1 of three has no box, item 2 moves to place 1 and count becomes
        // 2.
        for (std::uint32_t id = 0; id < n; ++id)
            if (kinds[id] == Kind::boxed)
                items[kept++] = items[id];
    }
    count = kept;
    return items;
}

// A flat record with many vertices tries its fan triangles one by one; its fan index lets the
// walks try only those that can hold the point (see FanIndex).
void AcceleratedWalks::fanObjects() {
    WalkProgram& program = data_.program;
    std::vector<std::uint32_t> fannedIds;
    for (std::uint32_t id = 0; id < program.objects.size(); ++id) {
        WalkObject& object = program.objects[id];
        const RecordHead& record = program.recordOf(object);
        const RecordKind* kind = kindOf(record);
        if (kind == nullptr || kind->fanTriangles == nullptr ||
            flatVertexCount(record) < kFannedVertices)
            continue;
        data_.fans.push_back({FanIndex(kind->fanTriangles(record)), kind});
        fannedIds.push_back(id);
        // Or-ed in, so the material's other bits stay as they were.
        object.material |= WalkObject::kFanned;
    }
    if (fannedIds.empty())
        return;
    data_.firstFanned = fannedIds.front();
    data_.fanPlaces.assign(fannedIds.back() - data_.firstFanned + 1, 0);
    // The table spans only the first to the last fanned id. Fanned ids 7, 9 and 12 give six
    // entries, with places 0, 1 and 2 at offsets 0, 2 and 5. The entries between also hold 0, so
    // only an object with kFanned set may be looked up here.
    for (std::uint32_t place = 0; place < fannedIds.size(); ++place)
        data_.fanPlaces[fannedIds[place] - data_.firstFanned] = place;
}

// The routes point into this object's data, so it must outlive every scene that carries them and
// must not move meanwhile.
WalkRoutes AcceleratedWalks::routes() const {
    WalkRoutes routes;
    routes.nearest = entries_->nearest;
    routes.shadow = entries_->shadow;
    routes.nearestBundle = entries_->nearestBundle;
    routes.accelerator = &data_;
    return routes;
}

// Vectors count by capacity, the memory they hold, which can be more than their elements fill.
std::size_t AcceleratedWalks::bytes() const {
    const WalkData& d = data_;
    std::size_t total = d.everywhere.capacity() * sizeof(std::uint32_t) +
                        d.program.segments.capacity() * sizeof(WalkSegment) +
                        d.program.objects.capacity() * sizeof(WalkObject);
    for (const WideBvh& tree : d.trees) total += tree.bytes();
    for (const LeafSpheres& spheres : d.leafSpheres) total += spheres.bytes();
    for (const GuardedStretch& stretch : d.program.guarded)
        total += stretch.volumes.bytes() + stretch.guards.capacity() * sizeof(Guard) +
                 stretch.starts.capacity() * sizeof(std::uint32_t) + stretch.startsIndex.bytes();
    total += data_.fanPlaces.capacity() * sizeof(std::uint32_t);
    for (const WalkData::Fanned& fan : data_.fans) total += fan.index.bytes();
    return total;
}

}  // namespace morvante
