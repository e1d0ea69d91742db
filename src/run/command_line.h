// The command line: the scene's name and the bounding switch; and the image name.
#pragma once

#include <string>
#include <string_view>

#include "accel/bounding_mode.h"

namespace morvante {

struct CommandLine {
    bool showUsage = false;  // nothing but blanks was given
    BoundingMode mode = BoundingMode::both;
    std::string sceneName;  // as typed, with ".NFF" when it has no extension
};

// `text` is everything after the command's own name, as one string of bytes.
CommandLine parseCommandLine(std::string_view text);

// The scene name's file-name part cut at its first ".", with "IMG" there; a file-name part
// without "." gets ".IMG" added. Directories are never touched.
std::string imageNameFor(std::string_view sceneName);

}  // namespace morvante
