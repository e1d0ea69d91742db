// The camera frame worked out once from the view: where each pixel's ray points.
#include "render/camera.h"

#include <cmath>

#include "scene/constants.h"

namespace morvante {

CameraFrame makeCameraFrame(const ViewSetup& view) {
    constexpr double kAspect = 1.0;  // square image plane whatever the resolution
    CameraFrame camera{};
    camera.forward = view.at - view.from;
    const Vec3 a = cross(camera.forward, view.up);
    const Vec3 b = cross(camera.forward, a);
    camera.stepX = 2.0 / view.width;
    camera.stepY = 2.0 / view.height;
    camera.halfExtent = std::tan(view.angle * kHalfDegree) * length(camera.forward);
    camera.planeDown = normalized(b) * (camera.halfExtent / kAspect);
    camera.planeRight = normalized(a) * camera.halfExtent;
    return camera;
}

Vec3 sampleDirection(const CameraFrame& camera, double sampleX, double sampleY) {
    return normalized((camera.forward + sampleX * camera.planeRight) + sampleY * camera.planeDown);
}

}  // namespace morvante
