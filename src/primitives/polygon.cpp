// Polygon records: nearest hit and normal; the shadow is the flat records' own.
#include "primitives/polygon.h"

namespace morvante {

namespace {

const PolygonRecord& asPolygon(const RecordHead& self) {
    return reinterpret_cast<const PolygonRecord&>(self);
}

const RecordHead* polygonIntersect(const RecordHead& self, WalkState& walk) noexcept {
    const PolygonRecord& polygon = asPolygon(self);
    const PlaneHit hit = planeHit(polygon, walk.ray.origin, walk.ray.direction, walk.ray.nearestT);
    // den > 0: the ray arrives from the side opposite to the normal.
    if (hit.fan.inside)
        recordHit(walk, self, hit.t, hit.den > 0.0);
    return polygon.flat.next;
}

Vec3 polygonNormal(const RecordHead& self, const RayState&) noexcept {
    return asPolygon(self).flat.planeNormal;
}

}  // namespace

const RecordOps polygonOps = {.intersect = polygonIntersect,
                              .shadow = flatShadow<Vec3>,
                              .normal = polygonNormal,
                              .role = RecordRole::object,
                              .bytes = flatBytes<Vec3>,
                              .next = flatNext,
                              .crossings = flatCrossings<Vec3>,
                              .cullingBox = flatCullingBoxOf<Vec3>};

}  // namespace morvante
