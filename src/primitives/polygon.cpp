// Polygon records: nearest hit and normal; the shadow is the flat records' own.
#include "primitives/polygon.h"

namespace morvante {

namespace {

// Plugs the shared flat-record tests into the operations table of polygons, whose normal is the
// stored plane normal at every point of the surface.
const PolygonRecord& asPolygon(const RecordHead& self) {
    return reinterpret_cast<const PolygonRecord&>(self);
}

const RecordHead* polygonIntersect(const RecordHead& self, WalkState& walk) noexcept {
    flatNearestHit<Vec3>(self, walk);
    return flatNext(self);
}

// The ray state goes unread: the normal is not turned toward the ray, whose side intersect has
// already handed to recordHit as den > 0.
Vec3 polygonNormal(const RecordHead& self, const RayState&) noexcept {
    return asPolygon(self).flat.planeNormal;
}

}  // namespace

// The Vec3 argument also sets the record's size: a triangle takes 56 + 3 · 24 = 128 bytes.
const RecordOps polygonOps = {.intersect = polygonIntersect,
                              .shadow = flatShadow<Vec3>,
                              .normal = polygonNormal,
                              .role = RecordRole::object,
                              .bytes = flatBytes<Vec3>,
                              .next = flatNext,
                              .crossings = flatCrossings<Vec3>,
                              .cullingBox = flatCullingBoxOf<Vec3>};

}  // namespace morvante
