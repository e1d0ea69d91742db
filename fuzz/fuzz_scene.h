// Scenes read from bytes in memory, as a run reads a file, for the fuzz targets and their
// replays: through the file buffer, the line reader and the parser, with the same seams.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "input/scene_parser.h"
#include "io/io_buffer.h"
#include "run/finish_run.h"
#include "scene/scene.h"
#include "scene/scene_arena.h"
#include "scene/working_memory.h"

namespace morvante::fuzzing {

// One at a time: the file layer's table is plain functions, which reach the bytes through
// this object while it lives.
class FuzzScene {
   public:
    // A small arena makes "Not enough memory!" reachable too. `options` as the switches give
    // them (-c draws cones).
    explicit FuzzScene(std::span<const std::uint8_t> bytes,
                       std::size_t arenaBytes = std::size_t{1} << 16,
                       const ParseOptions& options = {});
    ~FuzzScene();
    FuzzScene(const FuzzScene&) = delete;
    FuzzScene& operator=(const FuzzScene&) = delete;

    // The bytes made a whole scene: no syntax error, and it fit.
    bool parsed() const { return parsed_; }
    Scene& scene() { return scene_; }
    SceneArena& arena() { return arena_; }

    // Renders the picture at most `side` × `side` pixels, samplesPerSide² samples each (-aN),
    // and hands back the image file's bytes; false when the run ended (which a short write
    // would do; nothing here falls short).
    bool render(std::uint32_t side, std::string& image, std::uint32_t samplesPerSide = 1);

   private:
    std::string console_;
    Console capture_;
    RunServices run_;
    WorkingMemory memory_;
    SceneArena arena_;
    IoBuffer buffer_;
    Scene scene_;
    bool parsed_ = false;
};

}  // namespace morvante::fuzzing
