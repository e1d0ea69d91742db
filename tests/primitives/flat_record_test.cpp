// The plane of a flat record (normal and kept axes) and the fan inside test, called directly.
#include "primitives/flat_record.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>

namespace morvante::testing {
namespace {

struct PlaneCase {
    const char* name;
    Vec3 p0, p1, p2;
    Vec3 normal;  // worked out by hand: the cross product over its length
    std::uint32_t axisU, axisV;
};
void PrintTo(const PlaneCase& c, std::ostream* os) {
    *os << c.name;
}

// The components of (1, 1, 0), (1, 1, 1) and (−2, 1, 0) over their lengths.
const double kInvRoot2 = 1 / std::sqrt(2.0);
const double kInvRoot3 = 1 / std::sqrt(3.0);
const double kInvRoot5 = 1 / std::sqrt(5.0);
const double kTwoOverRoot5 = 2 / std::sqrt(5.0);

const PlaneCase kPlaneCases[] = {
    {"CounterClockwiseInXYLeavesOutZ", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 0, 1},
    {"FloorLeavesOutY", {0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}, 0, 2},
    // (0, 0, 1) × (1, −1, 0) = (1, 1, 0): x and y tie, and the earlier, x, is left out.
    {"TieOfXAndYLeavesOutX", {0, 0, 0}, {0, 0, 1}, {1, -1, 0}, {kInvRoot2, kInvRoot2, 0}, 1, 2},
    {"ClockwiseTurnsNormalOver", {0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, -1}, 0, 1},
    {"WallLeavesOutX", {0, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}, 1, 2},
    // (1, 0, 0) × (0, 1, −1) = (0, 1, 1).
    {"TieOfYAndZLeavesOutY", {0, 0, 0}, {1, 0, 0}, {0, 1, -1}, {0, kInvRoot2, kInvRoot2}, 0, 2},
    // (1, −1, 0) × (0, 1, −1) = (1, 1, 1).
    {"ThreeWayTie", {0, 0, 0}, {1, -1, 0}, {0, 1, -1}, {kInvRoot3, kInvRoot3, kInvRoot3}, 1, 2},
    // (0, 0, 1) × (1, 2, 0) = (−2, 1, 0): magnitudes decide, so x is left out, not y.
    {"ByMagnitude", {0, 0, 0}, {0, 0, 1}, {1, 2, 0}, {-kTwoOverRoot5, kInvRoot5, 0}, 1, 2},
    // Edges (2, 0, 0) and (0, 0, 2) from a vertex away from the origin: (0, −4, 0) scaled.
    {"MeasuredFromFirstVertex", {1, 2, 3}, {3, 2, 3}, {1, 2, 5}, {0, -1, 0}, 0, 2},
};

class FlatPlane : public ::testing::TestWithParam<PlaneCase> {};

TEST_P(FlatPlane, UnitNormalAndKeptAxes) {
    const PlaneCase& c = GetParam();
    FlatFields flat{};
    flat.axisU = flat.axisV = 7;  // neither x, y nor z: setPlane must choose both
    setPlane(flat, c.p0, c.p1, c.p2);
    // == on doubles: bit equality, except that a zero may carry either sign.
    EXPECT_EQ(flat.planeNormal.x, c.normal.x);
    EXPECT_EQ(flat.planeNormal.y, c.normal.y);
    EXPECT_EQ(flat.planeNormal.z, c.normal.z);
    EXPECT_EQ(flat.axisU, c.axisU);
    EXPECT_EQ(flat.axisV, c.axisV);
}

INSTANTIATE_TEST_SUITE_P(Cases, FlatPlane, ::testing::ValuesIn(kPlaneCases),
                         [](const auto& tested) { return std::string(tested.param.name); });

TEST(FlatPlaneDegenerate, PointsOnOneLineGiveNaNNormalAndAxesXY) {
    const struct {
        const char* name;
        Vec3 p0, p1, p2;
    } cases[] = {
        {"Collinear", {0, 0, 0}, {1, 0, 0}, {2, 0, 0}},
        {"CollinearOffAxis", {1, 1, 1}, {2, 3, 4}, {3, 5, 7}},
        {"FirstTwoEqual", {1, 2, 3}, {1, 2, 3}, {0, 5, 0}},
        {"AllEqual", {1, 1, 1}, {1, 1, 1}, {1, 1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FlatFields flat{};
        flat.axisU = flat.axisV = 7;
        setPlane(flat, c.p0, c.p1, c.p2);
        EXPECT_TRUE(std::isnan(flat.planeNormal.x));
        EXPECT_TRUE(std::isnan(flat.planeNormal.y));
        EXPECT_TRUE(std::isnan(flat.planeNormal.z));
        EXPECT_EQ(flat.axisU, 0u);
        EXPECT_EQ(flat.axisV, 1u);
    }
}

// A fan over up to five vertices, kept coordinates and all, tested at one point given relative
// to P0.
struct Fan {
    std::uint32_t axisU, axisV, vertexCount;
    std::array<Vec3, 5> vertices;
};
struct FanCase {
    const char* name;
    Fan fan;
    double pU, pV;
    FanHit expected;  // inside, triangle k, alpha, beta
};
void PrintTo(const FanCase& c, std::ostream* os) {
    *os << c.name;
}

const Fan kSquare{0, 1, 4, {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}}};
const Fan kWideRectangle{0, 1, 4, {{{0, 0, 0}, {0, 1, 0}, {4, 1, 0}, {4, 0, 0}}}};
const Fan kTriangle{0, 1, 3, {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}}};
const FanHit kOutside{};

const FanCase kFanCases[] = {
    // On the diagonal both triangles of the square hold the point; the first tried wins.
    {"FirstContainingTriangleWins", kSquare, 0.5, 0.5, {true, 2, 0.0, 0.5}},
    // The first edge (0, 1) has aU = 0: β = pU / bU, then α = (pV − β·bV) / aV.
    {"FirstEdgeWithZeroU", kWideRectangle, 1.5, 0.9, {true, 2, 0.9 - 0.375, 0.375}},
    {"SecondTriangleOfRectangle", kWideRectangle, 3.0, 0.25, {true, 3, 0.25, 0.5}},
    {"PastRectangleEnd", kWideRectangle, 4.5, 0.5, kOutside},
    // With aU = 0 the general formula would divide 0 by 0 for α, and a NaN passes every bound.
    {"ZeroUBranchRejectsBelowDiagonal",
     {0, 1, 3, {{{0, 0, 0}, {0, 1, 0}, {4, 1, 0}}}},
     2.0,
     0.25,
     kOutside},
    // Triangle 3 (P0, P2, P3) is a line; a point on it would solve to 0 / 0 and slip through.
    {"CollinearTriangleRejected",
     {0, 1, 5, {{{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {4, 4, 0}, {0, 4, 0}}}},
     3.0,
     3.0,
     {true, 4, 0.75, 0.0}},
    // Triangle 2 has aU = bU = 0; triangle 3 holds the point on its first edge.
    {"ZeroUTriangleWithZeroBURejected",
     {0, 1, 4, {{{0, 0, 0}, {0, 1, 0}, {0, 2, 0}, {-1, 2, 0}}}},
     0.0,
     1.0,
     {true, 3, 0.5, 0.0}},
    // Triangle 2 has a = 0 (P1 repeats P0), so α would be divided by aV = 0.
    {"ZeroFirstEdgeRejected",
     {0, 1, 4, {{{0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {1, 1, 0}}}},
     0.5,
     0.0,
     {true, 3, 0.5, 0.0}},
    // The selectors pick y and z: in x and y the same vertices give other weights.
    {"KeptCoordinatesAreTheSelectedOnes",
     {1, 2, 3, {{{5, 0, 0}, {9, 1, 0}, {7, 0, 1}}}},
     0.25,
     0.5,
     {true, 2, 0.25, 0.5}},
    {"MissBeyondHypotenuse", kTriangle, 0.5, 0.75, kOutside},
    {"MissBelowFirstEdge", kTriangle, 0.5, -0.25, kOutside},
    {"MissLeftOfLastEdge", kTriangle, -0.25, 0.5, kOutside},
};

class FanTest : public ::testing::TestWithParam<FanCase> {};

TEST_P(FanTest, TriangleAndWeights) {
    const FanCase& c = GetParam();
    FlatFields flat{};
    flat.axisU = c.fan.axisU;
    flat.axisV = c.fan.axisV;
    flat.vertexCount = c.fan.vertexCount;
    const auto positionAt = [&c](std::uint32_t j) -> const Vec3& { return c.fan.vertices.at(j); };
    const FanHit hit = fanTest(flat, positionAt, c.pU, c.pV);
    ASSERT_EQ(hit.inside, c.expected.inside);
    if (!c.expected.inside)
        return;
    EXPECT_EQ(hit.triangle, c.expected.triangle);
    EXPECT_EQ(hit.alpha, c.expected.alpha);
    EXPECT_EQ(hit.beta, c.expected.beta);
}

INSTANTIATE_TEST_SUITE_P(Cases, FanTest, ::testing::ValuesIn(kFanCases),
                         [](const auto& tested) { return std::string(tested.param.name); });

}  // namespace
}  // namespace morvante::testing
