// The bounding box's candidate-plane test, directly and through its record's operations.
#include "accel/bounding_box.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>

#include "accel/volume_operations.h"

namespace morvante::testing {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kTiniest = std::numeric_limits<double>::denorm_min();

struct BoxCase {
    const char* name;  // letters and digits only: it becomes the test name
    Vec3 origin;
    Vec3 direction;  // need not be unit length: the test only divides by its components
    double limit;    // nearestT, or lightDistance for a probe
    bool enters;
    Vec3 minCorner{-1, -1, -1};
    Vec3 maxCorner{1, 1, 1};
};

// Dyadic inputs keep every candidate and every q exact unless a row says otherwise.
const BoxCase kBoxCases[] = {
    {"Inside", {0, 0, 0}, {0, 0, 1}, 1e-9, true},
    {"OnFacePointingIn", {0, 0, -1}, {0, 0, 1}, kInf, true},
    {"OnFacePointingOut", {0, 0, -1}, {0, 0, -1}, kInf, true},
    {"AheadOnMinSide", {0, 0, -5}, {0, 0, 1}, kInf, true},
    {"AheadOnMaxSide", {0, 0, 5}, {0, 0, -1}, kInf, true},
    {"EntryBelowLimit", {0, 0, -5}, {0, 0, 1}, std::nextafter(4.0, kInf), true},
    {"EntryEqualToLimit", {0, 0, -5}, {0, 0, 1}, 4.0, false},
    {"EntryBeyondLimit", {0, 0, 5}, {0, 0, -1}, 3.5, false},
    {"PointingAway", {0, 0, -5}, {0, 0, -1}, kInf, false},
    // Outside the x range only, moving along z alone: no axis gives a candidate.
    {"BesideAlongZ", {-5, 0, 0}, {0, 0, 1}, kInf, true},
    {"BesideAlongZNegativeZeroX", {5, 0, 0}, {-0.0, 0, 1}, kInf, true},
    {"BesideAndBeforeAlongZ", {-5, 0, -5}, {0, 0, 1}, kInf, false},
    // The largest candidate (z, 8) is the entry; there q on x is exactly the max corner.
    {"FaceMetAtItsEdge", {-3, 0, -5}, {0.5, 0, 0.5}, kInf, true},
    {"FaceMissedPastItsEdge", {-3 + 0x1p-51, 0, -5}, {0.5, 0, 0.5}, kInf, false},
    // Equal candidates on z, y and x: the corner itself.
    {"CornerMetExactly", {-3, -3, -5}, {0.5, 0.5, 1}, kInf, true},
    {"MissesPastCorner", {-3, 0, -5}, {1, 0, 0.5}, kInf, false},
    // q on the entry axis would round to -1.0000000000000002, outside: it is not tested again.
    {"EntryAxisNotTestedAgain", {-1, 0, -2.9}, {0.6, 0, 0.8}, kInf, true},
    // tEntry 2^-24, within the distance epsilon: the other axes decide.
    {"EntryWithinEpsilonInside", {0, 0, -1 - 0x1p-24}, {0, 0, 1}, kInf, true},
    {"EntryWithinEpsilonBeside", {5, 0, -1 - 0x1p-24}, {0, 0, 1}, kInf, false},
    // The least positive tEntry enters; one that rounds to 0 passes.
    {"EntryTiniestPositive", {0.5, 0.5, -kTiniest}, {0, 0, 1}, kInf, true, {0, 0, 0}},
    {"EntryRoundsToZero", {0.5, 0.5, -kTiniest}, {0, 0, 2}, kInf, false, {0, 0, 0}},
};

void PrintTo(const BoxCase& c, std::ostream* out) {
    *out << c.name;
}

class BoundingBoxEnters : public ::testing::TestWithParam<BoxCase> {
   protected:
    VolumeLinks links_;
};

TEST_P(BoundingBoxEnters, DirectlyAndThroughBothOperations) {
    const BoxCase& c = GetParam();
    const BoundingBoxRecord box{
        {&boundingBoxOps}, &links_.next.head, &links_.group.head, c.minCorner, c.maxCorner};
    EXPECT_EQ(entersBoundingBox(box, c.origin, c.direction, c.limit), c.enters);
    expectOperationsFollow(box.head, links_, c.origin, c.direction, c.limit, c.enters);
}

INSTANTIATE_TEST_SUITE_P(Cases, BoundingBoxEnters, ::testing::ValuesIn(kBoxCases),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace morvante::testing
