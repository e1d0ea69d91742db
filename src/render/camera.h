// The camera frame worked out once from the view: where each pixel's ray points.
#pragma once

#include "scene/scene.h"

namespace morvante {

struct CameraFrame {
    Vec3 forward;       // at − from, not normalised
    double halfExtent;  // half the image plane's width at the distance of `at`
    Vec3 planeRight;    // along forward × up, halfExtent long
    Vec3 planeDown;     // along forward × (forward × up), away from up; aspect fixed at 1
    double stepX;       // 2 / width, as read
    double stepY;       // 2 / height, as read
};

CameraFrame makeCameraFrame(const ViewSetup& view);

// The unit direction of the sample at (sampleX, sampleY) of the image plane, each from −1.
Vec3 sampleDirection(const CameraFrame& camera, double sampleX, double sampleY);

}  // namespace morvante
