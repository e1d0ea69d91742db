// The render phase: one primary ray per pixel, gathered into runs of equal pixels.
#pragma once

#include <cstdint>

#include "io/io_buffer.h"
#include "render/trace_context.h"
#include "scene/scene.h"

namespace morvante {

// Told after each row; the run sequence shows progress through it.
struct RowObserver {
    void (*rowDone)(void* context, std::uint32_t rowsDone, std::uint32_t rows) = nullptr;
    void* context = nullptr;
};

// A channel as a byte: ×255 rounded to nearest, ties to even; negative gives 0, and 255 or
// more, +infinity and NaN give 255.
std::uint8_t quantizeChannel(double channel);

// Writes the header and every run into `out`, whose current file is the image file, and
// returns the bytes not yet written (the buffer's pending count) for flushRest.
std::uint32_t renderImage(const Scene& scene, TraceContext& context, IoBuffer& out,
                          RowObserver observer = {});

}  // namespace morvante
