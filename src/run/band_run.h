// A band run (-rFIRST:COUNT): the steps in which it differs from a run of the whole picture.
#pragma once

#include <cstdint>

#include "io/io_buffer.h"
#include "render/pixel_loop.h"
#include "run/finish_run.h"
#include "run/options.h"
#include "scene/scene.h"

namespace morvante {

// The rows are only known once the scene is read: a band past its last row ends the run
// there, before any file is made, with the status of a refused switch (kExitUsage) and its
// reason on standard error.
void refuseBandPastLastRow(RunServices& run, RowBand band, std::uint32_t rows);

// The band header, then the band's runs; returns the pending count for flushRest.
std::uint32_t renderBand(const Scene& scene, TraceContext& context, IoBuffer& out, RowBand band,
                         std::uint64_t sceneChecksum, std::uint64_t switchesChecksum,
                         RowObserver observer);

}  // namespace morvante
