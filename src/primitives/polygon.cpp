// Polygon records: placement, nearest hit, shadow crossing, normal.
#include "primitives/polygon.h"

#include <new>
#include <utility>

#include "scene/walks.h"

namespace morvante {

namespace {

const PolygonRecord& asPolygon(const RecordHead& self) {
    return reinterpret_cast<const PolygonRecord&>(self);
}

struct PositionOf {
    std::span<const Vec3> vertices;
    const Vec3& operator()(std::uint32_t j) const { return vertices[j]; }
};

const RecordHead* polygonIntersect(const RecordHead& self, WalkState& walk) noexcept {
    const PolygonRecord& polygon = asPolygon(self);
    const PlaneHit hit = planeHit(polygon.flat, PositionOf{polygon.vertices()}, walk.ray.origin,
                                  walk.ray.direction, walk.ray.nearestT);
    // den > 0: the ray arrives from the side opposite to the normal.
    if (hit.fan.inside) recordHit(walk, self, hit.t, hit.den > 0.0);
    return polygon.flat.next;
}

ShadowStep polygonShadow(const RecordHead& self, WalkState& walk) noexcept {
    const PolygonRecord& polygon = asPolygon(self);
    if (&self == walk.ray.hitObject) return {polygon.flat.next, 0.0};
    const PlaneHit hit = planeHit(polygon.flat, PositionOf{polygon.vertices()}, walk.probe.origin,
                                  walk.probe.direction, walk.probe.lightDistance);
    if (!hit.fan.inside) return {polygon.flat.next, 0.0};
    return attenuate(walk, polygon.flat.next, 1);
}

Vec3 polygonNormal(const RecordHead& self, const RayState&) noexcept {
    return asPolygon(self).flat.planeNormal;
}

}  // namespace

const RecordOps polygonOps = {polygonIntersect, polygonShadow, polygonNormal};

PolygonRecord& placePolygon(void* place, std::uint32_t vertexCount) noexcept {
    auto* polygon = new (place) PolygonRecord{};
    polygon->flat.head.ops = &polygonOps;
    polygon->flat.vertexCount = vertexCount;
    return *polygon;
}

void finishPolygon(PolygonRecord& polygon) noexcept {
    const std::span<const Vec3> vertices = std::as_const(polygon).vertices();
    setPlane(polygon.flat, vertices[0], vertices[1], vertices[2]);
    polygon.flat.next = reinterpret_cast<const RecordHead*>(vertices.data() + vertices.size());
}

}  // namespace morvante
