// The bounding-volume phase: closes the chain and puts volumes in front of costly groups.
#include "accel/bounding_builder.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>
#include <new>
#include <numbers>
#include <utility>

#include "accel/bounding_box.h"
#include "accel/bounding_sphere.h"
#include "accel/record_kinds.h"

namespace morvante {

namespace {

// Where a volume starts to pay, against the kinds' costs (RecordKind::boundingCost).
constexpr unsigned kBoundThreshold = 277;
constexpr unsigned kBoxThreshold = 501;
constexpr double kSphereAreaWeight = 100.0;
constexpr double kBoxAreaWeight = 212.0;

// A material record and the objects after it, up to the next material record or the end.
struct Group {
    std::byte* firstObject = nullptr;
    std::byte* end = nullptr;                     // the record that ends the group
    const RecordHead** lastObjectNext = nullptr;  // nullptr: the group holds no objects
    unsigned cost = 0;
    Vec3 minCorner;
    Vec3 maxCorner;
};

RecordHead* headAt(std::byte* at) {
    return reinterpret_cast<RecordHead*>(at);
}

// Calls visit(kind, record) on each object from `at` on, in chain order, and hands back the
// record that ends the run of objects. Right after parsing the records lie back to back.
template <class Visit>
std::byte* forEachObject(std::byte* at, Visit&& visit) {
    for (;;) {
        RecordHead& record = *headAt(at);
        const RecordKind* kind = kindOf(record);
        if (kind == nullptr || kind->ops->role != RecordRole::object)
            return at;  // a material record or the ChainEnd
        visit(*kind, record);
        at += record.ops->bytes(record);
    }
}

class ExtentFolder {
   public:
    explicit ExtentFolder(Group& group) : group_(group) {}

    void operator()(const RecordKind& kind, RecordHead& record) {
        group_.cost += kind.boundingCost;
        kind.foldExtent(record, group_.minCorner, group_.maxCorner);
        group_.lastObjectNext = kind.nextLink(record);
    }

   private:
    Group& group_;
};

// R: the largest distance from the centre to a vertex or to the far side of a sphere.
class ReachFinder {
   public:
    explicit ReachFinder(const Vec3& center) : center_(center) {}

    void operator()(const RecordKind& kind, const RecordHead& record) {
        reach_ = std::max(reach_, kind.reach(record, center_));
    }
    double reach() const { return reach_; }

   private:
    const Vec3& center_;
    double reach_ = 0.0;
};

Group scanGroup(std::byte* material) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    Group group;
    group.firstObject = material + sizeof(MaterialRecord);
    group.minCorner = {inf, inf, inf};
    group.maxCorner = {-inf, -inf, -inf};
    group.end = forEachObject(group.firstObject, ExtentFolder(group));
    return group;
}

enum class Volume { none, sphere, box };

Volume chooseVolume(BoundingMode mode, const Group& group, double radius) {
    switch (mode) {
        case BoundingMode::none:
            return Volume::none;
        case BoundingMode::spheres:
            return Volume::sphere;
        case BoundingMode::boxes:
            return group.cost > kBoxThreshold ? Volume::box : Volume::none;
        case BoundingMode::both:
            break;
    }
    if (group.cost <= kBoxThreshold)
        return Volume::sphere;
    const double sphereArea = 4.0 * std::numbers::pi * radius * radius;
    const Vec3 e = group.maxCorner - group.minCorner;
    const double boxArea = 2.0 * ((e.x * e.y + e.x * e.z) + e.y * e.z);
    return kBoxAreaWeight * boxArea >= kSphereAreaWeight * sphereArea ? Volume::sphere
                                                                      : Volume::box;
}

// A placed bounding record and its miss link; head is nullptr when it did not fit.
struct PlacedVolume {
    const RecordHead* head = nullptr;
    const RecordHead** next = nullptr;
};

PlacedVolume placeVolume(SceneArena& arena, Volume volume, const Group& group,
                         const RecordHead* groupEntry, const Vec3& center, double radius) {
    if (volume == Volume::sphere) {
        void* place = arena.placeChainRecord(sizeof(BoundingSphereRecord));
        if (place == nullptr)
            return {};
        auto* sphere = new (place) BoundingSphereRecord{
            {&boundingSphereOps}, headAt(group.end), groupEntry, center, radius * radius};
        return {&sphere->head, &sphere->next};
    }
    void* place = arena.placeChainRecord(sizeof(BoundingBoxRecord));
    if (place == nullptr)
        return {};
    auto* box = new (place) BoundingBoxRecord{
        {&boundingBoxOps}, headAt(group.end), groupEntry, group.minCorner, group.maxCorner};
    return {&box->head, &box->next};
}

}  // namespace

BoundingCounts buildBoundingVolumes(SceneArena& arena, const RecordHead*& chainHead,
                                    BoundingMode mode) noexcept {
    std::byte* const chainStart = arena.bottom();
    // In the room every placement while parsing left for it, which may be all that is left.
    ChainEnd* const end = arena.placeChainEnd();
    assert(end != nullptr);
    const RecordHead* const chainEnd = &end->head;
    BoundingCounts counts;
    if (mode == BoundingMode::none)
        return counts;
    assert(chainHead == headAt(chainStart));

    // The link that leads into the current group; a bounding record is put in its place.
    const RecordHead** groupLink = &chainHead;
    for (std::byte* at = chainStart; headAt(at) != chainEnd;) {
        assert(headAt(at)->ops == &materialOps);
        const RecordHead* const material = headAt(at);
        const Group group = scanGroup(at);
        at = group.end;
        // A group without objects gets nothing; the group after it is reached through the
        // link that led into this one, and a volume put there enters at its own material.
        if (group.lastObjectNext == nullptr)
            continue;
        if (group.cost <= kBoundThreshold) {
            groupLink = group.lastObjectNext;
            continue;
        }
        const Vec3 center = (group.minCorner + group.maxCorner) * 0.5;
        double radius = 0.0;
        if (allowsSpheres(mode)) {
            ReachFinder finder(center);
            forEachObject(group.firstObject, finder);
            radius = finder.reach();
        }
        const Volume volume = chooseVolume(mode, group, radius);
        const PlacedVolume placed =
            volume == Volume::none ? PlacedVolume{}
                                   : placeVolume(arena, volume, group, material, center, radius);
        if (placed.head == nullptr) {  // not wanted, or no room: the walk stays correct
            groupLink = group.lastObjectNext;
            continue;
        }
        *groupLink = placed.head;
        groupLink = placed.next;
        ++(volume == Volume::sphere ? counts.spheres : counts.boxes);
    }
    return counts;
}

}  // namespace morvante
