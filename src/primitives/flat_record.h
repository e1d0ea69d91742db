// The fixed part shared by polygon and patch records, the fan inside test, and the plane hit.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <new>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "scene/constants.h"
#include "scene/records.h"
#include "scene/walks.h"

namespace morvante {

// Head, link and plane of a flat object. The vertex list follows the fixed part directly and
// belongs to the record alone, whatever `next` is later relinked to.
struct FlatFields {
    RecordHead head;
    const RecordHead* next;
    std::uint32_t axisU;        // coordinate (0 x, 1 y, 2 z) of the inside test's first axis
    std::uint32_t axisV;        // its second axis; axisU < axisV
    std::uint32_t vertexCount;  // at least 3
    std::uint32_t unused;
    Vec3 planeNormal;  // unit normal of the first three vertices; NaN when they are collinear
};
static_assert(std::is_standard_layout_v<FlatFields> && sizeof(FlatFields) == 7 * sizeof(double));

// A vertex of a polygonal patch: its position and the normal given with it.
struct PatchVertex {
    Vec3 position;
    Vec3 normal;  // as read: not normalised
};

inline const Vec3& positionOf(const Vec3& position) {
    return position;
}
inline const Vec3& positionOf(const PatchVertex& vertex) {
    return vertex.position;
}

// A polygon (Vertex = Vec3) or a patch (Vertex = PatchVertex): the flat fields, then
// vertexCount vertices.
template <class Vertex>
struct FlatRecord {
    FlatFields flat;  // first member: its head is the record's head

    std::span<const Vertex> vertices() const noexcept {
        return {reinterpret_cast<const Vertex*>(this + 1), flat.vertexCount};
    }
    std::span<Vertex> vertices() noexcept {
        return {reinterpret_cast<Vertex*>(this + 1), flat.vertexCount};
    }
    static std::size_t bytesFor(std::uint32_t vertexCount) noexcept {
        return sizeof(FlatRecord) + std::size_t{vertexCount} * sizeof(Vertex);
    }
};

// Works out planeNormal and the axis selectors from the first three vertex positions.
void setPlane(FlatFields& flat, const Vec3& p0, const Vec3& p1, const Vec3& p2) noexcept;

// Where a ray met the inside of a fan triangle (P0, P(k-1), P(k)).
struct FanHit {
    bool inside = false;
    std::uint32_t triangle = 0;  // k
    double alpha = 0.0;          // weight of P(k-1)
    double beta = 0.0;           // weight of P(k)
};

// Which fan triangles a test tries: walk(count, pU, pV) gives a walker whose next() hands out
// triangle indices k in increasing order, then kNoTriangle. It may leave out triangles known
// not to accept the point: the first that accepts it is then found all the same, with the
// same weights.
inline constexpr std::uint32_t kNoTriangle = 0;

struct EveryTriangle {
    struct Walker {
        std::uint32_t k;
        std::uint32_t count;
        std::uint32_t next() { return k < count ? k++ : kNoTriangle; }
    };
    Walker walk(std::uint32_t count, double, double) const { return {2, count}; }
};

// Fan triangle k as its test sees it: the edges a = P(k−1) − P0 and b = P(k) − P0 in the kept
// coordinates, exactly as the test forms them, and how far outside the triangle (0, a, b) a
// point that the test accepts can lie: the slack its rounding allows, +inf when no bound
// holds. `never`: the test rejects every point (a degenerate triangle).
struct FanTriangleReach {
    double aU;
    double aV;
    double bU;
    double bV;
    double slack;
    bool never;
};

template <class Vertex>
FanTriangleReach fanTriangleReach(const FlatRecord<Vertex>& record, std::uint32_t k);

// Fan triangle k's test of the point: inside, with its weights, when it holds it.
template <class PositionAt>
[[gnu::always_inline]] inline FanHit fanTriangleTest(PositionAt positionAt, const Vec3& p0,
                                                     unsigned u, unsigned v, std::uint32_t k,
                                                     double pU, double pV) noexcept {
    const Vec3& previous = positionAt(k - 1);
    const Vec3& current = positionAt(k);
    const double aU = previous[u] - p0[u];
    const double aV = previous[v] - p0[v];
    const double bU = current[u] - p0[u];
    const double bV = current[v] - p0[v];
    double alpha;
    double beta;
    if (aU == 0.0) {
        if (bU == 0.0 || aV == 0.0)
            return {};  // degenerate in the kept coordinates
        beta = pU / bU;
        alpha = (pV - beta * bV) / aV;
    } else {
        const double den = aU * bV - aV * bU;
        if (den == 0.0)
            return {};
        beta = (pV * aU - pU * aV) / den;
        alpha = (pU - beta * bU) / aU;
    }
    // Inclusive bounds: edges and vertices are inside.
    if (beta < 0.0 || beta > 1.0 || alpha < 0.0 || alpha + beta > 1.0)
        return {};
    return {true, k, alpha, beta};
}

// The vertex list as a fan of triangles (P0, P(k−1), P(k)), tried from k = 2 on; (pU, pV) is
// the point in the two kept coordinates relative to P0. positionAt(j) gives vertex j's
// position.
template <class PositionAt, class Candidates = EveryTriangle>
FanHit fanTest(const FlatFields& flat, PositionAt positionAt, double pU, double pV,
               Candidates candidates = {}) noexcept {
    const Vec3& p0 = positionAt(0);
    const unsigned u = flat.axisU;
    const unsigned v = flat.axisV;
    if constexpr (std::is_same_v<Candidates, EveryTriangle>) {
        for (std::uint32_t k = 2; k < flat.vertexCount; ++k)
            if (const FanHit hit = fanTriangleTest(positionAt, p0, u, v, k, pU, pV); hit.inside)
                return hit;
    } else {
        auto walker = candidates.walk(flat.vertexCount, pU, pV);
        for (std::uint32_t k = walker.next(); k != kNoTriangle; k = walker.next())
            if (const FanHit hit = fanTriangleTest(positionAt, p0, u, v, k, pU, pV); hit.inside)
                return hit;
    }
    return {};
}

// The plane test of a ray or probe: a fan hit at distance t, strictly between kDistanceEpsilon
// and `limit`. den = direction · N is handed back for the side test.
struct PlaneHit {
    FanHit fan;
    double t = 0.0;
    double den = 0.0;
};

template <class PositionAt, class Candidates = EveryTriangle>
PlaneHit planeHit(const FlatFields& flat, PositionAt positionAt, const Vec3& origin,
                  const Vec3& direction, double limit, Candidates candidates = {}) noexcept {
    PlaneHit hit;
    hit.den = dot(direction, flat.planeNormal);
    // Also rejects a NaN normal: the first three vertices did not span a plane.
    if (!(std::fabs(hit.den) > kDistanceEpsilon))
        return hit;
    const Vec3& p0 = positionAt(0);
    hit.t = dot(p0 - origin, flat.planeNormal) / hit.den;
    if (hit.t >= limit || hit.t <= kDistanceEpsilon)
        return hit;
    const unsigned u = flat.axisU;
    const unsigned v = flat.axisV;
    const double pU = (origin[u] + hit.t * direction[u]) - p0[u];
    const double pV = (origin[v] + hit.t * direction[v]) - p0[v];
    hit.fan = fanTest(flat, positionAt, pU, pV, candidates);
    return hit;
}

// The record's plane test with its own vertex positions.
template <class Vertex, class Candidates = EveryTriangle>
PlaneHit planeHit(const FlatRecord<Vertex>& record, const Vec3& origin, const Vec3& direction,
                  double limit, Candidates candidates = {}) noexcept {
    const std::span<const Vertex> vertices = record.vertices();
    return planeHit(
        record.flat, [vertices](std::uint32_t j) -> const Vec3& { return positionOf(vertices[j]); },
        origin, direction, limit, candidates);
}

// The nearest-hit operation of polygons (Vec3) and patches (PatchVertex): a patch that takes
// the hit also leaves the fan triangle's weights, for its normal.
template <class Vertex, class Candidates = EveryTriangle>
void flatNearestHit(const RecordHead& self, WalkState& walk, Candidates candidates = {}) noexcept {
    const auto& record = reinterpret_cast<const FlatRecord<Vertex>&>(self);
    const PlaneHit hit =
        planeHit(record, walk.ray.origin, walk.ray.direction, walk.ray.nearestT, candidates);
    // den > 0: the ray arrives from the side opposite to the normal.
    if (!hit.fan.inside || !recordHit(walk, self, hit.t, hit.den > 0.0))
        return;
    if constexpr (std::is_same_v<Vertex, PatchVertex>) {
        walk.ray.hitTriangle = hit.fan.triangle;
        walk.ray.hitAlpha = hit.fan.alpha;
        walk.ray.hitBeta = hit.fan.beta;
    }
}

// Polygons and patches cast the same shadows: one crossing where the probe's segment meets
// the fan strictly between the epsilon and the light.
template <class Vertex, class Candidates>
[[gnu::always_inline]] inline int flatCrossingsAmong(const RecordHead& self, const WalkState& walk,
                                                     Candidates candidates) noexcept {
    const auto& record = reinterpret_cast<const FlatRecord<Vertex>&>(self);
    const PlaneHit hit = planeHit(record, walk.probe.origin, walk.probe.direction,
                                  walk.probe.lightDistance, candidates);
    return hit.fan.inside ? 1 : 0;
}

template <class Vertex>
[[gnu::always_inline]] inline int flatCrossings(const RecordHead& self,
                                                const WalkState& walk) noexcept {
    return flatCrossingsAmong<Vertex>(self, walk, EveryTriangle{});
}

inline const RecordHead* flatNext(const RecordHead& self) noexcept {
    return reinterpret_cast<const FlatFields&>(self).next;
}

template <class Vertex>
ShadowStep flatShadow(const RecordHead& self, WalkState& walk) noexcept {
    return objectShadow<flatCrossings<Vertex>, flatNext>(self, walk);
}

template <class Vertex>
std::size_t flatBytes(const RecordHead& self) noexcept {
    return FlatRecord<Vertex>::bytesFor(reinterpret_cast<const FlatFields&>(self).vertexCount);
}

// The box of a flat record's hits (see CullingBox); for Vec3 and PatchVertex.
template <class Vertex>
CullingBox flatCullingBox(const FlatRecord<Vertex>& record) noexcept;

template <class Vertex>
CullingBox flatCullingBoxOf(const RecordHead& self) noexcept;

// Starts a record at `place` (bytesFor(vertexCount) bytes); the caller fills the vertices,
// then finishFlat works out the plane and links next behind the last vertex.
template <class Vertex>
FlatRecord<Vertex>& placeFlat(void* place, const RecordOps& ops,
                              std::uint32_t vertexCount) noexcept {
    auto* record = new (place) FlatRecord<Vertex>{};
    record->flat.head.ops = &ops;
    record->flat.vertexCount = vertexCount;
    return *record;
}

template <class Vertex>
CullingBox flatCullingBoxOf(const RecordHead& self) noexcept {
    return flatCullingBox(reinterpret_cast<const FlatRecord<Vertex>&>(self));
}

template <class Vertex>
void finishFlat(FlatRecord<Vertex>& record) noexcept {
    const std::span<const Vertex> vertices = std::as_const(record).vertices();
    setPlane(record.flat, positionOf(vertices[0]), positionOf(vertices[1]),
             positionOf(vertices[2]));
    record.flat.next = reinterpret_cast<const RecordHead*>(vertices.data() + vertices.size());
}

}  // namespace morvante
