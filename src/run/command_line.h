// The command line: the scene's name and the bounding switch.
#pragma once

#include <cstddef>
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

// Where the first "-b" or "-B" of `text` stands, which decides the bounding mode; npos for none.
std::size_t firstBoundingSwitch(std::string_view text);

// The mode the byte after such a "-b" gives ('\0' for the end of the line).
BoundingMode boundingModeOf(char letter);

}  // namespace morvante
