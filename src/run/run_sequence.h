// The run: banner, command line, parsing, bounding, tracing, and every way a run ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "output/cost_picture.h"
#include "output/image_encoder.h"
#include "run/finish_run.h"
#include "run/options.h"
#include "scene/working_memory.h"

namespace morvante {

// What the host gives a run, beside the command line; tests set their own.
struct RunSettings {
    std::size_t arenaBytes = WorkingMemory::kDefaultArenaBytes;
    std::uint32_t bufferCapacity = 0;      // 0: from the scene file's file system
    bool showProgress = false;             // a progress line on standard error while tracing
    std::string (*vendor)() = nullptr;     // nullptr: the processor's own
    ImageEncoderMaker makePng = nullptr;   // for "-o NAME.png"; nullptr: this build has none
    CostPngWriter writeCostPng = nullptr;  // for "--cost PATH"; nullptr: this build has none
};

// `arguments` as readArguments gives them, without an error. Ends through finishRun.
[[noreturn]] void runMorvante(const Arguments& arguments, RunServices& run,
                              const RunSettings& settings);

}  // namespace morvante
