// The render phase: the rows of the picture, gathered into runs of equal pixels.
#pragma once

#include <cstdint>

#include "io/io_buffer.h"
#include "render/row_trace.h"
#include "render/trace_context.h"
#include "scene/scene.h"

namespace morvante {

// Told after each row; the run sequence shows progress through it.
struct RowObserver {
    void (*rowDone)(void* context, std::uint32_t rowsDone, std::uint32_t rows) = nullptr;
    void* context = nullptr;
};

// Consecutive rows of the picture, counted from its top row (0).
struct RowRange {
    std::uint32_t first = 0;
    std::uint32_t count = 0;
};

// Writes the header and every run into `out`, whose current file is the image file, and
// returns the bytes not yet written (the buffer's pending count) for flushRest. Each pixel is
// the mean of samplesPerSide × samplesPerSide samples (1: one ray, the system's own picture).
std::uint32_t renderImage(const Scene& scene, TraceContext& context, IoBuffer& out,
                          RowObserver observer = {}, std::uint32_t samplesPerSide = 1);

// The one-thread loop over `rows` alone: their runs go into `out` after whatever it holds (the
// caller writes any header). The observer counts rows of the range. Returns out.pending().
// `pixelCosts`, when given, takes each pixel's object and volume tests, row after row from the
// range's first (the context must be counting them).
std::uint32_t traceRows(const Scene& scene, TraceContext& context, IoBuffer& out, RowRange rows,
                        RowObserver observer = {}, std::uint32_t samplesPerSide = 1,
                        std::uint32_t* pixelCosts = nullptr);

}  // namespace morvante
