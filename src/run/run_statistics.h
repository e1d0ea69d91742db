// The block -v prints on standard error after the closing report.
#pragma once

#include <cstdint>
#include <string>

#include "accel/bounding_builder.h"
#include "render/trace_counts.h"
#include "run/scene_census.h"

namespace morvante {

// What the scene was and how long the phases before tracing took.
struct SceneStatistics {
    std::uint32_t columns = 0;  // the picture's size
    std::uint32_t rows = 0;
    std::uint32_t samplesPerPixel = 1;
    ObjectCounts objects;
    std::uint32_t lights = 0;
    BoundingCounts volumes;
    double parseSeconds = 0.0;      // the scene read, to its last byte for a band
    double boundingSeconds = 0.0;   // the bounding volumes built
    double hierarchySeconds = 0.0;  // the accelerated walks' hierarchy built
    bool hierarchyBuilt = false;    // none with --chain-walk, or where the build declined
};

struct RunStatistics {
    SceneStatistics scene;
    std::uint32_t threads = 1;    // that traced rows
    TraceCounts counts;           // summed over them
    double tracingSeconds = 0.0;  // wall time of the tracing phase, the last write included
    std::uint64_t peakResidentKiB = 0;
};

// One "name: value" line each, LF ends, in this order:
//   picture: 512 x 512
//   samples per pixel: 1
//   objects: 7382
//   spheres: 7381
//   polygons: 1
//   patches: 0
//   cones: 0
//   lights: 3
//   bounding spheres: 12
//   bounding boxes: 3
//   parse time: 0.012 s
//   bounding time: 0.001 s
//   hierarchy build time: 0.004 s
//   threads: 15
//   primary rays: 262144
//   shadow rays: 786432
//   reflected rays: 0
//   refracted rays: 0
//   object tests per ray: 7382.00
//   volume tests per ray: 2.00
//   tracing time: 12.345 s
//   rays per second: 84938
//   peak resident memory: 9876 KiB
// Tests per ray divide by the rays of every kind; "rays per second" reads "-" when the
// tracing took no measurable time, "hierarchy build time" when no hierarchy was built. The
// bounding counts are those the bounding phase built, whatever lines the console shows.
std::string formatStatistics(const RunStatistics& statistics);

// The process's peak resident memory so far, from getrusage; 0 when the host does not say.
std::uint64_t peakResidentKiB();

}  // namespace morvante
