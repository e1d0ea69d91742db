// Polygonal patch records: the polygon's tests on the positions, and the blended normal.
#include "primitives/patch.h"

namespace morvante {

namespace {

// Supplies the operations of a patch: the intersect step runs the shared fan test and, when the
// hit is taken, leaves the triangle and its weights in the ray state. The normal step reads them
// back to blend the vertex normals, so it is only meaningful for the patch whose hit was recorded
// last. The casts are unchecked: self must be the head of a patch record.
const PatchRecord& asPatch(const RecordHead& self) {
    return reinterpret_cast<const PatchRecord&>(self);
}

const RecordHead* patchIntersect(const RecordHead& self, WalkState& walk) noexcept {
    flatNearestHit<PatchVertex>(self, walk);
    return flatNext(self);
}

// Barycentric blend over the fan triangle of the hit, summed (γ·N0 + β·Nk) + α·N(k−1).
Vec3 patchNormal(const RecordHead& self, const RayState& ray) noexcept {
    const std::span<const PatchVertex> vertices = asPatch(self).vertices();
    const std::uint32_t k = ray.hitTriangle;
    const double alpha = ray.hitAlpha;
    const double beta = ray.hitBeta;
    // The weight of P0, which the hit does not carry: alpha 0.25 and beta 0.25 leave 0.5.
    const double gamma = (1.0 - beta) - alpha;
    const Vec3& n0 = vertices[0].normal;
    const Vec3& nk = vertices[k].normal;
    const Vec3& nPrevious = vertices[k - 1].normal;
    // Not unit length in general: the vertex normals enter at the length they were read with.
    return {(gamma * n0.x + beta * nk.x) + alpha * nPrevious.x,
            (gamma * n0.y + beta * nk.y) + alpha * nPrevious.y,
            (gamma * n0.z + beta * nk.z) + alpha * nPrevious.z};
}

}  // namespace

const RecordOps patchOps = {.intersect = patchIntersect,
                            .shadow = flatShadow<PatchVertex>,
                            .normal = patchNormal,
                            .role = RecordRole::object,
                            .bytes = flatBytes<PatchVertex>,
                            .next = flatNext,
                            .crossings = flatCrossings<PatchVertex>,
                            .cullingBox = flatCullingBoxOf<PatchVertex>};

}  // namespace morvante
