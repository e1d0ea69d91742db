// The scene parser: an NFF text becomes the background, the view and the arena's records.
#pragma once

#include "input/line_reader.h"
#include "scene/scene.h"
#include "scene/scene_arena.h"

namespace morvante {

enum class ParseOutcome { success, outOfMemory };

// What the run asks of the parse beyond the system's own format.
struct ParseOptions {
    bool drawCones = false;  // -c: "c" entries become cone records instead of being passed over
    // --strict: a malformed line (see input/line_faults.h), read all the same and warned of
    // by default, is refused as a line that breaks the format is.
    bool strict = false;
    // Threads for a large file's object section, parsed in pieces (input/parse_in_pieces.h):
    // a file of piecesFrom bytes or more is taken in whole, in pieces of smallestPiece bytes
    // or more. One thread, or a strict parse, reads line by line only.
    std::uint32_t threads = 1;
    std::uint64_t piecesFrom = std::uint64_t{4} << 20;
    std::size_t smallestPiece = std::size_t{1} << 20;
};

// Reads the whole input. A line that breaks the format ends the run through abortAtLine; a
// malformed line is told to the reader's warning seam (or, strict, refused).
// On return scene.chainHead is the arena's bottom and the records lie back to back from
// there; the ChainEnd is not placed yet. scene.lights is left to the caller.
[[nodiscard]] ParseOutcome parseScene(LineReader& reader, SceneArena& arena, Scene& scene,
                                      const ParseOptions& options = {});

}  // namespace morvante
