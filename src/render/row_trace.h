// One row of the picture: each pixel's samples shaded and averaged, gathered into runs of
// equal pixels.
#pragma once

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
    std::uint8_t runRed = 0;
    std::uint8_t runGreen = 0;
    std::uint8_t runBlue = 0;
    std::uint32_t runLength = 0;
    double sampleX = startX;
    for (std::uint32_t column = 0; column < columns; ++column) {
        if (stop())
            return sampleX;
        const std::uint64_t testsBefore = Costs::kept ? testsSoFar(context) : 0;
        const Color color = shadePixel(scene, context, camera, sampleX, sampleY, samplesPerSide);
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
