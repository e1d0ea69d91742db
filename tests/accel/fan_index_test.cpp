// A fan's index against the fan test that tries every triangle: for gears, stars and awkward
// fans, the triangles it lists find the same first triangle, with the same weights, for
// points inside, on edges and vertices, between teeth and far outside; and points beyond the
// reach of a bin's triangles are given none to try.
#include "accel/fan_index.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "accel/record_kinds.h"
#include "primitives/flat_record.h"
#include "support/random.h"
#include "support/test_scene.h"

namespace morvante::testing {
namespace {

constexpr double kPi = 3.141592653589793;

// A polygon's vertices, in the plane z = 0.25 (so the kept coordinates are x and y).
struct Outline {
    std::string name;
    std::vector<Vec3> vertices;
    bool bounded = true;  // whether points outside lie beyond its triangles' reach
};

Outline gear(std::uint32_t teeth) {
    Outline outline{"gear", {}};
    for (std::uint32_t k = 0; k < 4 * teeth; ++k) {
        const double angle = 2.0 * kPi * (k / 2) / (2.0 * teeth) + (k % 2) * 0.02;
        const double radius = (k / 2) % 2 == 0 ? 3.0 : 2.4;
        outline.vertices.push_back({radius * std::cos(angle), radius * std::sin(angle), 0.25});
    }
    return outline;
}

Outline star(std::uint32_t points) {
    Outline outline{"star", {}};
    for (std::uint32_t k = 0; k < 2 * points; ++k) {
        const double angle = kPi * k / points;
        const double radius = k % 2 == 0 ? 5.0 : 1.0;
        outline.vertices.push_back(
            {1.0 + radius * std::cos(angle), -2.0 + radius * std::sin(angle), 0.25});
    }
    return outline;
}

// A fan that folds back on itself, with repeated and collinear vertices: triangles that never
// accept, and some whose slack has no bound.
Outline folded() {
    Outline outline{"folded", {{0, 0, 0.25}, {4, 0, 0.25}, {4, 1, 0.25}}, false};
    for (int k = 0; k < 6; ++k) {
        outline.vertices.push_back({4.0 - k, 2.0 + (k % 2), 0.25});
        outline.vertices.push_back({4.0 - k, 2.0 + (k % 2), 0.25});
        outline.vertices.push_back({-1.0, 1e-17 * k, 0.25});
    }
    outline.vertices.push_back({1e-9, 5.0, 0.25});
    outline.vertices.push_back({-2e-9, 5.0 + 1e-12, 0.25});
    return outline;
}

// A fan with a NaN vertex: its triangles accept every point, wherever it lies.
Outline withNaN() {
    Outline outline = star(5);
    outline.name = "with a NaN vertex";
    outline.bounded = false;
    outline.vertices[6].x = std::numeric_limits<double>::quiet_NaN();
    return outline;
}

// The index of a polygon's fan, as the walks make it: from its kind's fan triangles.
FanIndex indexOf(const PolygonRecord& polygon) {
    return FanIndex(kindOf(polygon.flat.head)->fanTriangles(polygon.flat.head));
}

bool sameHit(const FanHit& a, const FanHit& b) {
    return a.inside == b.inside && a.triangle == b.triangle &&
           std::bit_cast<std::uint64_t>(a.alpha) == std::bit_cast<std::uint64_t>(b.alpha) &&
           std::bit_cast<std::uint64_t>(a.beta) == std::bit_cast<std::uint64_t>(b.beta);
}

TEST(FanIndex, ListsTheFirstTriangleThatAcceptsAPointWithItsWeights) {
    for (const Outline& outline : {gear(36), star(9), folded(), withNaN()}) {
        SCOPED_TRACE(outline.name);
        TestScene scene;
        const PolygonRecord& polygon = scene.addPolygon(std::span<const Vec3>(outline.vertices));
        ASSERT_EQ(polygon.flat.axisU, 0u);
        ASSERT_EQ(polygon.flat.axisV, 1u);
        const FanIndex index = indexOf(polygon);
        const auto vertices = polygon.vertices();
        const auto positionAt = [vertices](std::uint32_t j) -> const Vec3& { return vertices[j]; };
        const Vec3& p0 = vertices[0];

        Random random(outline.vertices.size());
        long inside = 0, outside = 0, givenNone = 0;
        for (int i = 0; i < 100000; ++i) {
            Vec3 point;
            const std::size_t j = random.below(vertices.size());
            const Vec3& a = vertices[j];
            const Vec3& b = vertices[(j + 1) % vertices.size()];
            switch (random.below(4)) {
                case 0:  // anywhere around it, far out too
                    point = random.inBox({-12, -12, 0}, {12, 12, 0}) * random.between(0.1, 3);
                    break;
                case 1:  // on an edge, to the last bits
                    point = a + (b - a) * random.uniform();
                    point.x *= 1.0 + random.between(-1e-15, 1e-15);
                    break;
                case 2:  // at a vertex
                    point = a;
                    break;
                default:  // just beyond a vertex, outward from P0
                    point = a + (a - p0) * std::pow(10.0, random.between(-16, -1));
                    break;
            }
            const double pU = point.x - p0.x;
            const double pV = point.y - p0.y;
            const FanHit every = fanTest(polygon.flat, positionAt, pU, pV);
            const FanHit listed = fanTest(polygon.flat, positionAt, pU, pV, FanIndexView{&index});
            ASSERT_TRUE(sameHit(every, listed))
                << "point (" << pU << ", " << pV << "): every triangle gives " << every.inside
                << " k " << every.triangle << ", the index " << listed.inside << " k "
                << listed.triangle;
            (every.inside ? inside : outside) += 1;
            FanIndex::Walker walker = index.walk(polygon.flat.vertexCount, pU, pV);
            if (walker.next() == kNoTriangle)
                ++givenNone;
        }
        // Both answers occur often, and the index leaves many points with nothing to try; a
        // NaN vertex's triangles accept every point.
        EXPECT_GT(inside, 10000);
        if (outline.bounded) {
            EXPECT_GT(outside, 10000);
            EXPECT_GT(givenNone, 5000);
        } else if (outline.name == "with a NaN vertex") {
            EXPECT_EQ(outside, 0);
        }
    }
}

// Far outside, in a direction its triangles cover, a gear's points have no triangle to try;
// within its rim they do.
TEST(FanIndex, PointsBeyondTheTrianglesReachAreGivenNone) {
    const Outline outline = gear(36);
    TestScene scene;
    const PolygonRecord& polygon = scene.addPolygon(std::span<const Vec3>(outline.vertices));
    const FanIndex index = indexOf(polygon);
    const Vec3& p0 = polygon.vertices()[0];  // at (3, 0)
    // Toward the centre and on past it: the gear's far side lies 6 away.
    const auto firstListed = [&](double x) {
        return index.walk(polygon.flat.vertexCount, x - p0.x, 1e-3).next();
    };
    EXPECT_NE(firstListed(0.0), kNoTriangle);
    EXPECT_NE(firstListed(-2.0), kNoTriangle);
    EXPECT_EQ(firstListed(-4.0), kNoTriangle);
    EXPECT_EQ(firstListed(-1e6), kNoTriangle);
}

}  // namespace
}  // namespace morvante::testing
