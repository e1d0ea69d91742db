// The bounding sphere's enter-or-pass test, directly and through its record's operations.
#include "accel/bounding_sphere.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>

#include "accel/volume_operations.h"
#include "scene/constants.h"

namespace morvante::testing {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

struct SphereCase {
    const char* name;  // letters and digits only: it becomes the test name
    Vec3 origin;
    Vec3 direction;  // unit length
    double limit;    // nearestT, or lightDistance for a probe
    bool enters;
};

// The volume: centre (0, 0, 0), radiusSquared 4. Inputs keep every intermediate exact.
const SphereCase kSphereCases[] = {
    {"StrictlyInside", {1, 0, 0}, {1, 0, 0}, kInf, true},
    // The inside test comes first, whatever the nearest hit so far.
    {"InsideWithNearHitSoFar", {0, 0, 0}, {0, 0, 1}, 1e-9, true},
    {"AheadHit", {-5, 0, 0}, {1, 0, 0}, kInf, true},
    {"AheadEntryBelowLimit", {-5, 0, 0}, {1, 0, 0}, std::nextafter(3.0, kInf), true},
    {"AheadEntryEqualToLimit", {-5, 0, 0}, {1, 0, 0}, 3.0, false},
    {"AheadEntryBeyondLimit", {-5, 0, 0}, {1, 0, 0}, 2.5, false},
    {"PassesBeside", {-5, 3, 0}, {1, 0, 0}, kInf, false},
    {"Touching", {-5, 2, 0}, {1, 0, 0}, kInf, false},
    {"BehindOrigin", {5, 0, 0}, {1, 0, 0}, kInf, false},
    {"OnSurfacePointingOut", {2, 0, 0}, {1, 0, 0}, kInf, false},
    {"OnSurfaceTangent", {0, 2, 0}, {1, 0, 0}, kInf, false},
    // near = 0, far = 4: a ray leaving a surface inside the volume enters, even when a hit
    // nearer than far is already known.
    {"OnSurfacePointingIn", {2, 0, 0}, {-1, 0, 0}, 1.0, true},
    // near = 2^-24, within the distance epsilon: a hair outside counts as on the surface.
    {"HairOutsidePointingIn", {2 + 0x1p-24, 0, 0}, {-1, 0, 0}, 1.0, true},
    {"HairOutsideNearHitSoFar", {2 + 0x1p-24, 0, 0}, {-1, 0, 0}, 0x1p-25, true},
    // near = 2^-20, beyond the epsilon: an ordinary entry, judged against the limit.
    {"JustOutsideEntryBelowLimit", {2 + 0x1p-20, 0, 0}, {-1, 0, 0}, 1.0, true},
    {"JustOutsideEntryEqualToLimit", {2 + 0x1p-20, 0, 0}, {-1, 0, 0}, 0x1p-20, false},
    {"JustOutsidePointingOut", {2 + 0x1p-20, 0, 0}, {1, 0, 0}, kInf, false},
};

void PrintTo(const SphereCase& c, std::ostream* out) {
    *out << c.name;
}

class BoundingSphereEnters : public ::testing::TestWithParam<SphereCase> {
   protected:
    VolumeLinks links_;
    BoundingSphereRecord sphere_{
        {&boundingSphereOps}, &links_.next.head, &links_.group.head, {0, 0, 0}, 4.0};
};

TEST_P(BoundingSphereEnters, DirectlyAndThroughBothOperations) {
    const SphereCase& c = GetParam();
    EXPECT_EQ(entersBoundingSphere(sphere_, c.origin, c.direction, c.limit), c.enters);
    expectOperationsFollow(sphere_.head, links_, c.origin, c.direction, c.limit, c.enters);
}

INSTANTIATE_TEST_SUITE_P(Cases, BoundingSphereEnters, ::testing::ValuesIn(kSphereCases),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace morvante::testing
