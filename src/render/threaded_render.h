// The render phase on several threads: rows traced by workers, emitted in row order.
#pragma once

#include <cstdint>

#include "io/io_buffer.h"
#include "render/pixel_loop.h"
#include "render/trace_counts.h"
#include "scene/scene.h"

namespace morvante {

// How a render is traced.
struct TraceSettings {
    std::uint32_t threads = 1;         // 1: the plain loop on the calling thread
    bool countWalkTests = false;       // object and volume tests for the run statistics (rays are
                                       // counted always)
    std::uint32_t samplesPerSide = 1;  // -aN: N × N samples a pixel
    // Each pixel's object and volume tests, the range's rows one after another from its first;
    // nullptr: none are kept. Keeping them counts the walks' tests.
    std::uint32_t* pixelCosts = nullptr;
};

struct RenderResult {
    std::uint32_t pending = 0;  // the buffer's unwritten bytes, for flushRest
    std::uint32_t threads = 1;  // that traced rows
    TraceCounts counts;         // summed over them
};

// How a range is shared out: workers claim rowsPerClaim rows at a time from a shared counter
// (rows of few pixels go in bunches), and a row is claimed only while fewer than windowRows
// rows are traced or being traced and not yet emitted, so memory does not grow with the
// picture's height.
struct RowWindow {
    std::uint32_t workers = 1;  // no more than the range has claims
    std::uint32_t rowsPerClaim = 1;
    std::uint32_t windowRows = 1;
};

RowWindow planRowWindow(std::uint32_t columns, std::uint32_t rowCount, std::uint32_t threads);

// Traces `rows` of the picture on settings.threads threads and writes their runs into `out`
// in row order, after whatever it holds (the caller writes any header). With one thread this
// is the plain loop on the calling thread; with more, workers trace and the calling thread
// alone touches `out`. A short write stops and joins the workers before the buffer's own seam
// ends the run. Every byte is the one-thread loop's. The observer counts rows written.
RenderResult renderRows(const Scene& scene, IoBuffer& out, RowRange rows,
                        const TraceSettings& settings, RowObserver observer = {});

// The whole picture: the header, then every row.
RenderResult renderPicture(const Scene& scene, IoBuffer& out, const TraceSettings& settings,
                           RowObserver observer = {});

}  // namespace morvante
