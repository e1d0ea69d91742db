// The run: banner, command line, parsing, bounding, tracing, and every way a run ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "output/image_encoder.h"
#include "run/finish_run.h"
#include "run/options.h"
#include "scene/working_memory.h"

namespace morvante {

struct RunSettings {
    std::size_t arenaBytes = WorkingMemory::kDefaultArenaBytes;
    std::uint32_t bufferCapacity = 0;     // 0: from the scene file's file system
    bool showProgress = false;            // a progress line on standard error while tracing
    std::string (*vendor)() = nullptr;    // nullptr: the processor's own
    Options options;                      // the switches beyond the system's own
    std::size_t quotedUpTo = 0;           // the scene name's own blanks: Arguments::quotedUpTo
    ImageEncoderMaker makePng = nullptr;  // for "-o NAME.png"; nullptr: this build has none
};

// `commandLine` is everything after the command's name. Ends through finishRun.
[[noreturn]] void runMorvante(std::string_view commandLine, RunServices& run,
                              const RunSettings& settings);

}  // namespace morvante
