// The camera frame made from the view, and the direction of a sample on the image plane.
#include "render/camera.h"

#include <gtest/gtest.h>

#include <cmath>

#include "render/render_probes.h"

namespace morvante::testing {
namespace {

// The frame worked out here step by step in the documented order, with its own arithmetic.
struct ExpectedFrame {
    // Both plane vectors already have length halfExtent, so a sample coordinate of -1 or 1 reaches
    // the edge of the plane.
    Vec3 forward, planeRight, planeDown;
    double halfExtent, stepX, stepY;
};

// Results are compared bit by bit, so the grouping of sums and the order of division and
// multiplication here are part of the expectation: rearranging them can change the last bit.
ExpectedFrame expectedFrame(const ViewSetup& view) {
    const Vec3 f{view.at.x - view.from.x, view.at.y - view.from.y, view.at.z - view.from.z};
    const Vec3& u = view.up;
    const Vec3 a{f.y * u.z - f.z * u.y, f.z * u.x - f.x * u.z, f.x * u.y - f.y * u.x};
    // Crossing forward with a gives down, not up: for f = (0, 0, 10) and up = (0, 1, 0), a is
    // (-10, 0, 0) and b is (0, -100, 0).
    const Vec3 b{f.y * a.z - f.z * a.y, f.z * a.x - f.x * a.z, f.x * a.y - f.y * a.x};
    ExpectedFrame e{};
    e.forward = f;
    e.stepX = 2.0 / view.width;
    e.stepY = 2.0 / view.height;
    // The single-precision constant is widened, not replaced by a more exact double, which would
    // change the low bits of halfExtent.
    const double halfDegree = double(0.0087266462f);  // pi / 360 as a single-precision number
    const double forwardLength = std::sqrt((f.x * f.x + f.y * f.y) + f.z * f.z);
    e.halfExtent = std::tan(view.angle * halfDegree) * forwardLength;
    const double bLength = std::sqrt((b.x * b.x + b.y * b.y) + b.z * b.z);
    const double down = e.halfExtent / 1.0;  // the aspect is fixed at 1
    // Each component is divided by the length first and scaled afterwards; multiplying by a
    // precomputed down / bLength could round differently.
    e.planeDown = {b.x / bLength * down, b.y / bLength * down, b.z / bLength * down};
    const double aLength = std::sqrt((a.x * a.x + a.y * a.y) + a.z * a.z);
    e.planeRight = {a.x / aLength * e.halfExtent, a.y / aLength * e.halfExtent,
                    a.z / aLength * e.halfExtent};
    return e;
}

// Leaves columns and rows unset, since expectedFrame reads only width and height.
ViewSetup viewOf(const Vec3& from, const Vec3& at, const Vec3& up, double angle, double width,
                 double height) {
    ViewSetup view;
    view.from = from;
    view.at = at;
    view.up = up;
    view.angle = angle;
    view.width = width;
    view.height = height;
    return view;
}

struct ViewCase {
    const char* name;
    ViewSetup view;
};

// Up must not be parallel to forward in any case: forward × up would be zero and normalising it
// would divide 0 by 0. At 170 degrees, tan 85° makes the half extent about 11.4 times the forward
// length.
const ViewCase kViews[] = {
    {"AlongTheAxis", viewOf({0, 0, -10}, {0, 0, 0}, {0, 1, 0}, 45.0, 4.0, 4.0)},
    {"Oblique", viewOf({1.5, 2, -3}, {-0.25, 0.75, 4}, {0.3, 1, 0.2}, 37.5, 320.0, 240.0)},
    {"UpNotPerpendicular", viewOf({0, 5, -5}, {0, 0, 0}, {0, 1, 0}, 90.0, 7.0, 3.0)},
    {"WideAngle", viewOf({2, 1, 8}, {-1, 0, 2}, {0, 0, 1}, 170.0, 200.0, 100.0)},
};

// Comparing bits also catches a zero of the wrong sign, which == would accept.
TEST(MakeCameraFrame, EveryFieldInTheDocumentedOrder) {
    for (const ViewCase& c : kViews) {
        SCOPED_TRACE(c.name);
        const CameraFrame frame = makeCameraFrame(c.view);
        const ExpectedFrame e = expectedFrame(c.view);
        expectSameBits(frame.forward, e.forward);
        EXPECT_EQ(bitsOf(frame.halfExtent), bitsOf(e.halfExtent));
        expectSameBits(frame.planeRight, e.planeRight);
        expectSameBits(frame.planeDown, e.planeDown);
        EXPECT_EQ(bitsOf(frame.stepX), bitsOf(e.stepX));
        EXPECT_EQ(bitsOf(frame.stepY), bitsOf(e.stepY));
        // Down points away from up, right along forward × up.
        EXPECT_LT(dot(frame.planeDown, c.view.up), 0.0);
        EXPECT_GT(dot(frame.planeRight, cross(e.forward, c.view.up)), 0.0);
    }
}

TEST(MakeCameraFrame, ImagePlaneIsSquareWhateverTheResolution) {
    // 200 × 100: both half extents are the same length, only the steps differ.
    const ViewSetup view = viewOf({0, 0, -4}, {0, 0, 0}, {0, 1, 0}, 60.0, 200.0, 100.0);
    // The half extent is tan 30° × 4, about 2.31, on both axes. The steps are 2 / 200 and 2 / 100;
    // division rounds to the nearest double, so they equal the literals 0.01 and 0.02 exactly.
    const CameraFrame frame = makeCameraFrame(view);
    EXPECT_EQ(frame.planeRight.x, frame.planeDown.y);  // both −halfExtent
    EXPECT_EQ(frame.planeRight.y, 0.0);
    EXPECT_EQ(frame.planeDown.x, 0.0);
    EXPECT_EQ(frame.stepX, 0.01);
    EXPECT_EQ(frame.stepY, 0.02);
}

TEST(SampleDirection, ForwardPlusRightThenDownNormalised) {
    const double samples[][2] = {{-1.0, -1.0}, {0.0, 0.0}, {1.0 / 3.0, -0.75}, {0.9, 0.6}};
    for (const ViewCase& c : kViews) {
        const CameraFrame frame = makeCameraFrame(c.view);
        for (const auto& sample : samples) {
            SCOPED_TRACE(::testing::Message() << c.name << " " << sample[0] << " " << sample[1]);
            const double sx = sample[0];
            const double sy = sample[1];
            const Vec3& f = frame.forward;
            const Vec3& r = frame.planeRight;
            const Vec3& d = frame.planeDown;
            // Forward plus the right term is summed before the down term is added, because
            // floating-point addition isn't associative. The sample (0, 0) reduces to forward
            // itself, normalised.
            const Vec3 v{(f.x + sx * r.x) + sy * d.x, (f.y + sx * r.y) + sy * d.y,
                         (f.z + sx * r.z) + sy * d.z};
            const double n = std::sqrt((v.x * v.x + v.y * v.y) + v.z * v.z);
            expectSameBits(sampleDirection(frame, sx, sy), {v.x / n, v.y / n, v.z / n});
        }
    }
}

}  // namespace
}  // namespace morvante::testing
