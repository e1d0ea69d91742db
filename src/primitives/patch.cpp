// Polygonal patch records: the polygon's tests on the positions, and the blended normal.
#include "primitives/patch.h"

#include <new>
#include <utility>

#include "scene/walks.h"

namespace morvante {

namespace {

const PatchRecord& asPatch(const RecordHead& self) {
    return reinterpret_cast<const PatchRecord&>(self);
}

struct PositionOf {
    std::span<const PatchVertex> vertices;
    const Vec3& operator()(std::uint32_t j) const { return vertices[j].position; }
};

const RecordHead* patchIntersect(const RecordHead& self, WalkState& walk) noexcept {
    const PatchRecord& patch = asPatch(self);
    const PlaneHit hit = planeHit(patch.flat, PositionOf{patch.vertices()}, walk.ray.origin,
                                  walk.ray.direction, walk.ray.nearestT);
    if (hit.fan.inside && recordHit(walk, self, hit.t, hit.den > 0.0)) {
        walk.ray.hitTriangle = hit.fan.triangle;
        walk.ray.hitAlpha = hit.fan.alpha;
        walk.ray.hitBeta = hit.fan.beta;
    }
    return patch.flat.next;
}

ShadowStep patchShadow(const RecordHead& self, WalkState& walk) noexcept {
    const PatchRecord& patch = asPatch(self);
    if (&self == walk.ray.hitObject) return {patch.flat.next, 0.0};
    const PlaneHit hit = planeHit(patch.flat, PositionOf{patch.vertices()}, walk.probe.origin,
                                  walk.probe.direction, walk.probe.lightDistance);
    if (!hit.fan.inside) return {patch.flat.next, 0.0};
    return attenuate(walk, patch.flat.next, 1);
}

// Barycentric blend over the fan triangle of the hit, summed (γ·N0 + β·Nk) + α·N(k−1).
Vec3 patchNormal(const RecordHead& self, const RayState& ray) noexcept {
    const std::span<const PatchVertex> vertices = asPatch(self).vertices();
    const std::uint32_t k = ray.hitTriangle;
    const double alpha = ray.hitAlpha;
    const double beta = ray.hitBeta;
    const double gamma = (1.0 - beta) - alpha;
    const Vec3& n0 = vertices[0].normal;
    const Vec3& nk = vertices[k].normal;
    const Vec3& nPrevious = vertices[k - 1].normal;
    return {(gamma * n0.x + beta * nk.x) + alpha * nPrevious.x,
            (gamma * n0.y + beta * nk.y) + alpha * nPrevious.y,
            (gamma * n0.z + beta * nk.z) + alpha * nPrevious.z};
}

}  // namespace

const RecordOps patchOps = {patchIntersect, patchShadow, patchNormal};

PatchRecord& placePatch(void* place, std::uint32_t vertexCount) noexcept {
    auto* patch = new (place) PatchRecord{};
    patch->flat.head.ops = &patchOps;
    patch->flat.vertexCount = vertexCount;
    return *patch;
}

void finishPatch(PatchRecord& patch) noexcept {
    const std::span<const PatchVertex> vertices = std::as_const(patch).vertices();
    setPlane(patch.flat, vertices[0].position, vertices[1].position, vertices[2].position);
    patch.flat.next = reinterpret_cast<const RecordHead*>(vertices.data() + vertices.size());
}

}  // namespace morvante
