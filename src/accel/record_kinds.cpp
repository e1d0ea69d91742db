// The table of record kinds.
#include "accel/record_kinds.h"

#include <algorithm>
#include <cmath>

#include "accel/bounding_box.h"
#include "accel/bounding_sphere.h"
#include "primitives/cone.h"
#include "primitives/patch.h"
#include "primitives/polygon.h"
#include "primitives/sphere.h"

namespace morvante {

namespace {

// Rough costs of testing a ray against each kind, as the bounding phase weighs them. A cone's
// test costs about two sphere tests on the SPD scenes' rays (Walk/SCENE/c/bn beside
// Walk/SCENE/bn in bench/morvante_bench.cpp): a cone alone stays below the bounding threshold,
// as a volume in front of one object costs about what it saves, and two cones get a volume as
// two polygons do.
constexpr unsigned kPolygonCost = 154;
constexpr unsigned kSphereCost = 109;
constexpr unsigned kConeCost = 2 * kSphereCost;

void foldPoint(Vec3& low, Vec3& high, const Vec3& lo, const Vec3& hi) {
    low = {std::min(low.x, lo.x), std::min(low.y, lo.y), std::min(low.z, lo.z)};
    high = {std::max(high.x, hi.x), std::max(high.y, hi.y), std::max(high.z, hi.z)};
}

template <class Record>
const Record& as(const RecordHead& self) {
    return reinterpret_cast<const Record&>(self);
}

// Spheres: a sphere of negative radius is hit like one of the same size.
void sphereExtent(const RecordHead& self, Vec3& low, Vec3& high) noexcept {
    const SphereRecord& sphere = as<SphereRecord>(self);
    const double r = std::fabs(sphere.radius);
    foldPoint(low, high, sphere.center - Vec3{r, r, r}, sphere.center + Vec3{r, r, r});
}
double sphereReach(const RecordHead& self, const Vec3& center) noexcept {
    const SphereRecord& sphere = as<SphereRecord>(self);
    return length(sphere.center - center) + std::fabs(sphere.radius);
}
void sphereOfRecord(const RecordHead& self, Vec3& center, double& radiusSquared) noexcept {
    const SphereRecord& sphere = as<SphereRecord>(self);
    center = sphere.center;
    radiusSquared = sphere.radiusSquared;
}

// Cones: the box of their end circles, widened a hair: every hit a cone reports lies in it.
void coneExtent(const RecordHead& self, Vec3& low, Vec3& high) noexcept {
    const ConeRecord& cone = as<ConeRecord>(self);
    foldPoint(low, high, cone.boxLow, cone.boxHigh);
}
double coneReachFrom(const RecordHead& self, const Vec3& center) noexcept {
    return coneReach(as<ConeRecord>(self), center);
}

template <class Vertex>
void flatExtent(const RecordHead& self, Vec3& low, Vec3& high) noexcept {
    for (const Vertex& vertex : as<FlatRecord<Vertex>>(self).vertices())
        foldPoint(low, high, positionOf(vertex), positionOf(vertex));
}
template <class Vertex>
double flatReach(const RecordHead& self, const Vec3& center) noexcept {
    double reach = 0.0;
    for (const Vertex& vertex : as<FlatRecord<Vertex>>(self).vertices())
        reach = std::max(reach, length(positionOf(vertex) - center));
    return reach;
}
template <class Vertex>
std::vector<FanTriangleReach> flatFanTriangles(const RecordHead& self) {
    const auto& record = as<FlatRecord<Vertex>>(self);
    std::vector<FanTriangleReach> triangles;
    for (std::uint32_t k = 2; k < record.flat.vertexCount; ++k)
        triangles.push_back(fanTriangleReach(record, k));
    return triangles;
}
template <class Vertex>
void flatNearestWithFan(const RecordHead& self, WalkState& walk, const FanIndex& fan) noexcept {
    flatNearestHit<Vertex>(self, walk, FanIndexView{&fan});
}
template <class Vertex>
int flatCrossingsWithFan(const RecordHead& self, const WalkState& walk,
                         const FanIndex& fan) noexcept {
    return flatCrossingsAmong<Vertex>(self, walk, FanIndexView{&fan});
}

template <class Record>
const RecordHead** nextLinkOf(RecordHead& self) noexcept {
    return &reinterpret_cast<Record&>(self).next;
}
template <class Vertex>
const RecordHead** flatNextLink(RecordHead& self) noexcept {
    return &reinterpret_cast<FlatRecord<Vertex>&>(self).flat.next;
}

template <class Volume>
const RecordHead* groupOf(const RecordHead& self) noexcept {
    return as<Volume>(self).group;
}
template <class Volume>
const RecordHead* passedTo(const RecordHead& self) noexcept {
    return as<Volume>(self).next;
}

template <class Vertex>
constexpr RecordKind flatKind(const RecordOps* ops) {
    return {.ops = ops,
            .boundingCost = kPolygonCost,
            .foldExtent = flatExtent<Vertex>,
            .reach = flatReach<Vertex>,
            .nextLink = flatNextLink<Vertex>,
            .fanTriangles = flatFanTriangles<Vertex>,
            .nearestWithFan = flatNearestWithFan<Vertex>,
            .crossingsWithFan = flatCrossingsWithFan<Vertex>};
}

template <class Volume>
constexpr RecordKind volumeKind(const RecordOps* ops) {
    return {.ops = ops, .group = groupOf<Volume>, .passed = passedTo<Volume>};
}

const RecordKind kKinds[] = {
    {.ops = &sphereOps,
     .boundingCost = kSphereCost,
     .foldExtent = sphereExtent,
     .reach = sphereReach,
     .nextLink = nextLinkOf<SphereRecord>,
     .sphereOf = sphereOfRecord},
    flatKind<Vec3>(&polygonOps),
    flatKind<PatchVertex>(&patchOps),
    {.ops = &coneOps,
     .boundingCost = kConeCost,
     .foldExtent = coneExtent,
     .reach = coneReachFrom,
     .nextLink = nextLinkOf<ConeRecord>},
    volumeKind<BoundingSphereRecord>(&boundingSphereOps),
    volumeKind<BoundingBoxRecord>(&boundingBoxOps),
};

}  // namespace

const RecordKind* kindOf(const RecordHead& record) {
    for (const RecordKind& kind : kKinds)
        if (kind.ops == record.ops)
            return &kind;
    return nullptr;
}

std::uint32_t flatVertexCount(const RecordHead& record) {
    return reinterpret_cast<const FlatFields&>(record).vertexCount;
}

}  // namespace morvante
