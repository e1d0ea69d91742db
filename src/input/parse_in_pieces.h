// The object section of a large scene parsed in pieces on several threads: what the parse
// line by line would place, byte for byte, or nothing at all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "io/io_buffer.h"
#include "scene/records.h"
#include "scene/scene_arena.h"

namespace morvante {

// The rest of a large file, taken in whole: its bytes, the end marker, room for a reader's
// look past a line, and a file buffer's room for the marker.
class FileRest {
   public:
    // Memory for a file of `fileSize` bytes, its pages first touched on `threads` threads
    // (so that the host maps them side by side, not one by one as the bytes arrive). False
    // when the memory is not there; nothing has been taken from the file then.
    bool reserve(std::uint64_t fileSize, std::uint32_t threads);
    // Takes the rest of the file through `input`; false when the file went on past what could
    // be had (it grew while it was read).
    bool take(IoBuffer& input);

    std::span<const std::uint8_t> text() const {
        return {reinterpret_cast<const std::uint8_t*>(memory_.get()), bytes_};
    }
    std::byte* start() const { return memory_.get(); }
    // For a file buffer over it: even, 512 at least, its 2 bytes of room inside the memory.
    std::uint32_t bufferCapacity() const;

   private:
    bool grow(std::size_t capacity, std::uint32_t threads);

    std::unique_ptr<std::byte[]> memory_;
    std::size_t capacity_ = 0;  // the bytes takeRest may place, the marker's included
    std::size_t bytes_ = 0;
};

// What a parse in pieces gives back besides the chain records it placed.
struct PiecesOutcome {
    std::uint32_t lineEnds = 0;       // line ends read, the end marker's LF the last of them
    std::vector<LightRecord> lights;  // in file order, to be placed by the caller
};

// `text` is the object section to its end (FileRest::text): every byte after the view block,
// the end marker (LF, 0x1A) last, kLinePadding readable bytes beyond it. The pieces start at lines
// that begin with an object keyword; each is scanned for its records' lengths, then, once the
// offsets are known, parsed into its place in the arena, both on up to `threads` threads.
//
// Only what the parse line by line reads without a word is taken: "s", "f", "l", "p" and "pp"
// lines and vertex lines, well formed, with no comment, CR, tab inside or control byte, a
// material before the first object, all of it within the arena's free space. Anything else
// (a cone, a malformed line, a line that breaks the format, a scene that does not fit) answers
// false with the arena as it was, for the parse line by line to say what it says about it.
bool parseInPieces(std::span<const std::uint8_t> text, SceneArena& arena, std::uint32_t threads,
                   std::size_t smallestPiece, PiecesOutcome& outcome);

}  // namespace morvante
