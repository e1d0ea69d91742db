// The command line: the scene's name and the bounding switch; and the image's and a band's name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "accel/bounding_mode.h"

namespace morvante {

struct CommandLine {
    bool showUsage = false;  // nothing but blanks was given
    BoundingMode mode = BoundingMode::both;
    std::string sceneName;  // as typed, with ".NFF" when it has no extension
};

// `text` is everything after the command's own name, as one string of bytes. Blanks before
// `quotedUpTo` (an offset in `text`) belong to the name instead of ending it: our command
// line is built from the shell's arguments, and those are the inner blanks of the first one,
// which a shell user quoted so that they would be part of the name. With 0 the system's
// rules are read as they stand; every other byte up to 0x20 still ends the name.
CommandLine parseCommandLine(std::string_view text, std::size_t quotedUpTo = 0);

// The scene name's file-name part cut at its first ".", with "IMG" there; a file-name part
// without "." gets ".IMG" added. Directories are never touched.
std::string imageNameFor(std::string_view sceneName);

// A band's file where the image would be, its rows in the name before the extension of the
// file-name part, inclusive and five digits wide so that names sort by row: "scene.IMG" gives
// "scene.r00128-00255.IMG" for the 128 rows from row 128, "out/poster" "out/poster.r00128-00255".
std::string bandNameFor(std::string_view imageName, std::uint32_t firstRow, std::uint32_t rowCount);

}  // namespace morvante
