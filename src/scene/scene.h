// What the later phases work on: the view, the background, the chain and the lights.
#pragma once

#include <cstdint>
#include <span>

#include "scene/records.h"

namespace morvante {

struct ViewSetup {
    Vec3 from;           // the eye point
    Vec3 at;             // the point looked at
    Vec3 up;             // the up direction
    double angle = 0.0;  // field of view in degrees
    double width = 0.0;  // the "resolution" numbers as read: the camera divides by these
    double height = 0.0;
    std::uint32_t columns = 0;  // the same fields read as counts: pixels per row
    std::uint32_t rows = 0;     // and rows; both 1..65535
};

// How a scene answers the two walks. With no routes the plain walks run over the chain; an
// accelerator built after the bounding phase puts its own in, which must answer every ray and
// every probe exactly as the plain walks would (the chain stays the definition of every hit).
struct WalkRoutes {
    void (*nearest)(const void* accelerator, WalkState& walk) noexcept = nullptr;
    double (*shadow)(const void* accelerator, WalkState& walk) noexcept = nullptr;
    // The nearest hits of `count` rays at once, each in its own walk state, as `nearest` gives
    // each: for neighbouring primary rays, which share most of their way through the hierarchy.
    void (*nearestBundle)(const void* accelerator, WalkState* walks,
                          unsigned count) noexcept = nullptr;
    static constexpr unsigned kMostBundled = 8;
    const void* accelerator = nullptr;
};

// Read-only once the bounding phase has run.
struct Scene {
    Color background;
    ViewSetup view;
    const RecordHead* chainHead = nullptr;  // where every walk starts
    std::span<const LightRecord> lights;    // the file's last "l" line first
    WalkRoutes routes;
};

}  // namespace morvante
