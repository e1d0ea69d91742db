// The plane of a polygon or patch, worked out once when the record is made.
#include "primitives/flat_record.h"

#include <algorithm>
#include <limits>

#include "scene/culling_allowances.h"

namespace morvante {

void setPlane(FlatFields& flat, const Vec3& p0, const Vec3& p1, const Vec3& p2) noexcept {
    const Vec3 n = cross(p1 - p0, p2 - p0);
    const double len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    flat.planeNormal = {n.x / len, n.y / len, n.z / len};
    // Leave out the coordinate in which the normal is largest; ties leave out the earlier one.
    // With a NaN normal every comparison fails and the axes are x and y.
    const double ax = std::fabs(flat.planeNormal.x);
    const double ay = std::fabs(flat.planeNormal.y);
    const double az = std::fabs(flat.planeNormal.z);
    if (ax >= ay && ax >= az) {
        flat.axisU = 1;
        flat.axisV = 2;
    } else if (ay >= az) {
        flat.axisU = 0;
        flat.axisV = 2;
    } else {
        flat.axisU = 0;
        flat.axisV = 1;
    }
}

}  // namespace morvante

namespace morvante {

namespace {

using allowance::kUnitRoundoff;

// How far, in the kept coordinates, a point that fanTest accepts for the triangle (0, a, b)
// can lie outside it, from the rounding of the test's own divisions; +inf when no bound holds.
// The test solves p = α·a + β·b; near-collinear triangles (a small determinant) and a tiny aU
// (whose division the second weight goes through) magnify the rounding of the weights.
double fanTriangleSlack(double aU, double aV, double bU, double bV) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    const double scale = std::fabs(aU) + std::fabs(aV) + std::fabs(bU) + std::fabs(bV);
    double slack;
    if (aU == 0.0) {
        if (bU == 0.0 || aV == 0.0)
            return 0.0;  // the test never accepts a point of this triangle
        slack = scale * kUnitRoundoff * (4.0 + 2.0 * scale / std::fabs(aV));
    } else {
        const double den = aU * bV - aV * bU;
        if (den == 0.0)
            return 0.0;
        const double terms = std::fabs(aU * bV) + std::fabs(aV * bU);
        const double denLow = std::fabs(den) - 4.0 * kUnitRoundoff * terms;
        if (!(denLow > 0.0))
            return inf;
        const double kappa = scale * scale / denLow;
        slack = scale * kUnitRoundoff *
                (4.0 + 13.0 * kappa + (2.0 + 13.0 * kappa) * scale / std::fabs(aU));
    }
    slack *= allowance::kFanSlackMargin;  // a margin over the first-order bound
    // The bound takes accepted points to lie within twice the triangle's scale.
    if (!(slack <= allowance::kFanSlackLargest * scale))
        return inf;
    return slack;
}

template <class PositionAt>
CullingBox flatCullingBoxFor(const FlatFields& flat, std::uint32_t count, PositionAt positionAt) {
    CullingBox box;
    const Vec3& n = flat.planeNormal;
    if (std::isnan(n.x) || std::isnan(n.y) || std::isnan(n.z)) {
        box.never = true;  // the first test rejects every ray and every probe
        return box;
    }
    const unsigned u = flat.axisU;
    const unsigned v = flat.axisV;
    const unsigned w = 3 - u - v;
    const Vec3& p0 = positionAt(0);
    double lowU = p0[u], highU = p0[u], lowV = p0[v], highV = p0[v];
    double slack = 0.0;
    for (std::uint32_t j = 0; j < count; ++j) {
        const Vec3& p = positionAt(j);
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
            box.everywhere = true;  // the fan test accepts anything a NaN touches
            return box;
        }
        lowU = std::min(lowU, p[u]);
        highU = std::max(highU, p[u]);
        lowV = std::min(lowV, p[v]);
        highV = std::max(highV, p[v]);
        if (j >= 2) {
            const Vec3& previous = positionAt(j - 1);
            slack = std::max(slack, fanTriangleSlack(previous[u] - p0[u], previous[v] - p0[v],
                                                     p[u] - p0[u], p[v] - p0[v]));
        }
    }
    if (!std::isfinite(slack) || !std::isfinite(n.x + n.y + n.z)) {
        box.everywhere = true;
        return box;
    }
    lowU -= slack;
    highU += slack;
    lowV -= slack;
    highV += slack;
    // A hit lies on the plane of the first three vertices, over the fan: its third coordinate
    // is the plane's over that rectangle, wherever the other vertices stand.
    const auto planeAt = [&](double atU, double atV) {
        return p0[w] - (n[u] * (atU - p0[u]) + n[v] * (atV - p0[v])) / n[w];
    };
    const double corners[4] = {planeAt(lowU, lowV), planeAt(lowU, highV), planeAt(highU, lowV),
                               planeAt(highU, highV)};
    const double lowW = *std::min_element(corners, corners + 4);
    const double highW = *std::max_element(corners, corners + 4);
    const auto set = [](Vec3& corner, unsigned axis, double value) {
        (axis == 0 ? corner.x : axis == 1 ? corner.y : corner.z) = value;
    };
    set(box.low, u, lowU);
    set(box.low, v, lowV);
    set(box.low, w, lowW);
    set(box.high, u, highU);
    set(box.high, v, highV);
    set(box.high, w, highW);
    if (!std::isfinite(lowW) || !std::isfinite(highW))
        box.everywhere = true;
    return box;
}

}  // namespace

template <class Vertex>
CullingBox flatCullingBox(const FlatRecord<Vertex>& record) noexcept {
    const std::span<const Vertex> vertices = record.vertices();
    return flatCullingBoxFor(
        record.flat, record.flat.vertexCount,
        [vertices](std::uint32_t j) -> const Vec3& { return positionOf(vertices[j]); });
}

template CullingBox flatCullingBox(const FlatRecord<Vec3>&) noexcept;
template CullingBox flatCullingBox(const FlatRecord<PatchVertex>&) noexcept;

}  // namespace morvante

namespace morvante {

template <class Vertex>
FanTriangleReach fanTriangleReach(const FlatRecord<Vertex>& record, std::uint32_t k) {
    const std::span<const Vertex> vertices = record.vertices();
    const unsigned u = record.flat.axisU;
    const unsigned v = record.flat.axisV;
    const Vec3& p0 = positionOf(vertices[0]);
    const Vec3& previous = positionOf(vertices[k - 1]);
    const Vec3& current = positionOf(vertices[k]);
    FanTriangleReach reach{previous[u] - p0[u],
                           previous[v] - p0[v],
                           current[u] - p0[u],
                           current[v] - p0[v],
                           0.0,
                           false};
    const bool degenerate = reach.aU == 0.0 ? reach.bU == 0.0 || reach.aV == 0.0
                                            : reach.aU * reach.bV - reach.aV * reach.bU == 0.0;
    reach.never = degenerate;
    reach.slack = fanTriangleSlack(reach.aU, reach.aV, reach.bU, reach.bV);
    if (std::isnan(reach.aU + reach.aV + reach.bU + reach.bV))
        reach.slack = std::numeric_limits<double>::infinity();
    return reach;
}

template FanTriangleReach fanTriangleReach(const FlatRecord<Vec3>&, std::uint32_t);
template FanTriangleReach fanTriangleReach(const FlatRecord<PatchVertex>&, std::uint32_t);

}  // namespace morvante
