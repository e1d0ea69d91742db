// A band run (-rFIRST:COUNT): the steps in which it differs from a run of the whole picture.
#pragma once

#include <cstdint>

#include "io/io_buffer.h"
#include "render/threaded_render.h"
#include "run/finish_run.h"
#include "run/options.h"
#include "scene/scene.h"

namespace morvante {

// The rows are only known once the scene is read: a band past its last row ends the run
// there, before any file is made, with the status of a refused switch (kExitUsage) and its
// reason on standard error.
void refuseBandPastLastRow(RunServices& run, RowBand band, std::uint32_t rows);

// The band header, then the band's runs, traced as the whole picture's rows are (on as many
// threads, every byte the one-thread loop's).
RenderResult renderBand(const Scene& scene, IoBuffer& out, const TraceSettings& tracing,
                        RowBand band, std::uint64_t sceneChecksum, std::uint64_t switchesChecksum,
                        RowObserver observer);

}  // namespace morvante
