// One row of the picture: each pixel's samples shaded and averaged, gathered into runs of
// equal pixels.
#pragma once

#include <algorithm>
#include <cstdint>

#include "render/camera.h"
#include "render/shading.h"
#include "render/trace_context.h"
#include "scene/scene.h"

namespace morvante {

// A channel as a byte: ×255 rounded to nearest, ties to even; negative gives 0, and 255 or
// more, +infinity and NaN give 255.
std::uint8_t quantizeChannel(double channel);

inline constexpr std::uint32_t kLongestRun = 255;

// The one-thread loop never stops inside a row; a worker of a threaded render may be told to.
struct NeverStop {
    constexpr bool operator()() const { return false; }
};

// The work of each pixel goes nowhere: the row is traced as if nothing counted it.
struct NoPixelCosts {
    static constexpr bool kept = false;
    void operator()(std::uint32_t, std::uint64_t) const {}
};

// The object and volume tests of all of a pixel's rays into its place in a row of costs, at
// most 2^32 - 1. The walks count them only where the context's counters are counting.
struct PixelCostRow {
    static constexpr bool kept = true;
    std::uint32_t* costs;  // the row's first pixel
    void operator()(std::uint32_t column, std::uint64_t tests) const {
        costs[column] = tests > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(tests);
    }
};

inline std::uint64_t testsSoFar(const TraceContext& context) {
    return context.walk.counters.objectTests + context.walk.counters.volumeTests;
}

// The colour of the pixel whose square of the picture plane has its top-left corner at
// (sampleX, sampleY): the mean of samplesPerSide × samplesPerSide samples on a regular grid,
// the first at the corner and each step a samplesPerSide-th of the pixel's. One sample is the
// corner's shaded colour itself.
inline Color shadePixel(const Scene& scene, TraceContext& context, const CameraFrame& camera,
                        double sampleX, double sampleY, std::uint32_t samplesPerSide) {
    const auto shadeAt = [&](double x, double y) {
        context.walk.ray.origin = scene.view.from;
        context.media.depth = 0;
        ++context.rays.primary;
        return shadeRay(scene, context, sampleDirection(camera, x, y), 1);
    };
    if (samplesPerSide == 1)
        return shadeAt(sampleX, sampleY);
    const double n = samplesPerSide;
    const double stepX = camera.stepX / n;
    const double stepY = camera.stepY / n;
    Color sum;
    for (std::uint32_t j = 0; j < samplesPerSide; ++j) {
        const double y = sampleY + static_cast<double>(j) * stepY;
        for (std::uint32_t i = 0; i < samplesPerSide; ++i)
            sum = sum + shadeAt(sampleX + static_cast<double>(i) * stepX, y);
    }
    const double count = n * n;
    return {sum.red / count, sum.green / count, sum.blue / count};
}

// The nearest hits of the primary rays of `count` pixels from (sampleX, sampleY) on, each
// sampleX a step past the one before, as shadePixel steps them, into context.bundled.
inline void walkPrimaryRays(const Scene& scene, TraceContext& context, const CameraFrame& camera,
                            double sampleX, double sampleY, std::uint32_t count) {
    for (std::uint32_t k = 0; k < count; ++k) {
        WalkState& walk = context.bundled[k];
        walk.counters.counting = context.walk.counters.counting;
        walk.ray.origin = scene.view.from;
        walk.ray.direction = sampleDirection(camera, sampleX, sampleY);
        sampleX = sampleX + camera.stepX;
    }
    scene.routes.nearestBundle(scene.routes.accelerator, context.bundled, count);
}

// The colour of the pixel whose primary ray walked as context.bundled[k]: shadePixel of one
// sample, from that hit.
inline Color shadeBundled(const Scene& scene, TraceContext& context, std::uint32_t k) {
    WalkState& bundled = context.bundled[k];
    context.walk.ray = bundled.ray;
    context.walk.counters.objectTests += bundled.counters.objectTests;
    context.walk.counters.volumeTests += bundled.counters.volumeTests;
    bundled.counters.objectTests = 0;
    bundled.counters.volumeTests = 0;
    context.media.depth = 0;
    ++context.rays.primary;
    return shadeHit(scene, context, 1);
}

// Traces the row whose first pixel's samples start at (startX, sampleY) and hands each
// finished run to sink(count, red, green, blue), in order; every row ends its last run.
// Returns where sampleX stands after the row's last step, which the next row starts from
// (negated). Should stop() turn true before a pixel, the row is left there unfinished and its
// open run is dropped. A pixel depends on nothing but its own samples, so rows may be traced
// in any order, by any thread. `costs` takes each pixel's work, when it keeps any.
template <class RunSink, class StopCheck = NeverStop, class Costs = NoPixelCosts>
double traceRow(const Scene& scene, TraceContext& context, const CameraFrame& camera, double startX,
                double sampleY, std::uint32_t columns, std::uint32_t samplesPerSide, RunSink&& sink,
                StopCheck stop = {}, Costs costs = {}) {
    // A row whose pixels' work is kept starts with no last blockers, so that its costs do not
    // depend on which rows its thread traced before it.
    if constexpr (Costs::kept)
        context.walk.blockers = {};
    std::uint8_t runRed = 0;
    std::uint8_t runGreen = 0;
    std::uint8_t runBlue = 0;
    std::uint32_t runLength = 0;
    double sampleX = startX;
    // One sample a pixel, and no pixel's own work to count: the next few pixels' primary rays
    // walk together, then each pixel is shaded from its ray's hit.
    const bool bundles =
        samplesPerSide == 1 && !Costs::kept && scene.routes.nearestBundle != nullptr;
    std::uint32_t bundledFrom = 0;
    std::uint32_t bundledCount = 0;
    for (std::uint32_t column = 0; column < columns; ++column) {
        if (stop())
            return sampleX;
        const std::uint64_t testsBefore = Costs::kept ? testsSoFar(context) : 0;
        Color color;
        if (bundles) {
            if (column == bundledFrom + bundledCount) {
                bundledFrom = column;
                bundledCount = std::min(WalkRoutes::kMostBundled, columns - column);
                walkPrimaryRays(scene, context, camera, sampleX, sampleY, bundledCount);
            }
            color = shadeBundled(scene, context, column - bundledFrom);
        } else {
            color = shadePixel(scene, context, camera, sampleX, sampleY, samplesPerSide);
        }
        if constexpr (Costs::kept)
            costs(column, testsSoFar(context) - testsBefore);
        const std::uint8_t red = quantizeChannel(color.red);
        const std::uint8_t green = quantizeChannel(color.green);
        const std::uint8_t blue = quantizeChannel(color.blue);
        if (runLength != 0 && red == runRed && green == runGreen && blue == runBlue &&
            runLength < kLongestRun) {
            ++runLength;
        } else {
            if (runLength != 0)
                sink(static_cast<std::uint8_t>(runLength), runRed, runGreen, runBlue);
            runRed = red;
            runGreen = green;
            runBlue = blue;
            runLength = 1;
        }
        sampleX = sampleX + camera.stepX;
    }
    if (runLength != 0)
        sink(static_cast<std::uint8_t>(runLength), runRed, runGreen, runBlue);
    return sampleX;
}

}  // namespace morvante
