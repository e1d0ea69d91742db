// The render phase: one primary ray per pixel, gathered into runs of equal pixels.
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

// Writes the header and every run into `out`, whose current file is the image file, and
// returns the bytes not yet written (the buffer's pending count) for flushRest.
std::uint32_t renderImage(const Scene& scene, TraceContext& context, IoBuffer& out,
                          RowObserver observer = {});

// Rows [first, first + count) of the picture, counted from 0 at the top; within its rows.
struct RowRange {
    std::uint32_t first = 0;
    std::uint32_t count = 0;
};

// The runs of `rows` only, after whatever the caller put in `out` (a header of its own),
// every sample the whole picture's; returns the pending count as renderImage does. The
// observer counts the range's rows.
std::uint32_t renderRows(const Scene& scene, TraceContext& context, IoBuffer& out, RowRange rows,
                         RowObserver observer = {});

}  // namespace morvante
