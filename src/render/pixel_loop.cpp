// The render phase: the rows of the picture, gathered into runs of equal pixels.
#include "render/pixel_loop.h"

#include <cmath>

#include "output/image_writer.h"
#include "render/camera.h"
#include "render/row_starts.h"
#include "render/row_trace.h"

namespace morvante {

std::uint8_t quantizeChannel(double channel) {
    // Rounds in the calling thread's current mode, so threaded workers must adopt the caller's
    // floating-point environment to give the same bytes. A channel of 0.5 becomes 127.5 and then
    // 128.
    const double v = std::nearbyint(channel * 255.0);  // the default mode: ties to even
    if (v < 0.0)
        return 0;
    // Negated because comparisons with NaN are false: v >= 255.0 would let NaN through to the
    // cast, which is undefined for it.
    if (!(v < 255.0))
        return 255;  // also NaN
    return static_cast<std::uint8_t>(v);
}

std::uint32_t renderImage(const Scene& scene, TraceContext& context, IoBuffer& out,
                          RowObserver observer, std::uint32_t samplesPerSide) {
    const ViewSetup& view = scene.view;
    writeImageHeader(out, static_cast<std::uint16_t>(view.columns),
                     static_cast<std::uint16_t>(view.rows));
    return traceRows(scene, context, out, {0, view.rows}, observer, samplesPerSide);
}

// Also what renderRows falls back on when one worker is enough or no thread could be started.
std::uint32_t traceRows(const Scene& scene, TraceContext& context, IoBuffer& out, RowRange rows,
                        RowObserver observer, std::uint32_t samplesPerSide,
                        std::uint32_t* pixelCosts) {
    const ViewSetup& view = scene.view;
    const CameraFrame camera = makeCameraFrame(view);
    // Samples sit on each pixel's top-left corner; the first row is the one toward `up`.
    RowStarts starts(camera, view.columns, rows.first);
    const auto emit = [&out](std::uint8_t count, std::uint8_t red, std::uint8_t green,
                             std::uint8_t blue) { emitRun(out, count, red, green, blue); };
    for (std::uint32_t row = 0; row < rows.count; ++row) {
        // The sink's cost type is fixed at compile time, so the two cases need separate calls.
        // Without costs, primary rays may walk in bundles; with them, each pixel is traced alone
        // so its tests can be told apart.
        const double endX =
            pixelCosts == nullptr
                ? traceRow(scene, context, camera, starts.sampleX(), starts.sampleY(), view.columns,
                           samplesPerSide, emit)
                : traceRow(scene, context, camera, starts.sampleX(), starts.sampleY(), view.columns,
                           samplesPerSide, emit, NeverStop{},
                           PixelCostRow{pixelCosts + std::size_t{row} * view.columns});
        // A row from -1 ends near 1, so the next starts near -1, carrying the accumulated rounding
        // along.
        starts.advanceFrom(endX);
        if (observer.rowDone != nullptr)
            observer.rowDone(observer.context, row + 1, rows.count);
    }
    return out.pending();
}

}  // namespace morvante
