// What the command line asks of a run, carried to every phase that needs it.
#pragma once

#include <optional>
#include <string>

#include "accel/bounding_mode.h"
#include "run/options.h"

namespace morvante {

struct RunRequest {
    std::string sceneName;  // as typed, with ".NFF" when it has no extension
    BoundingMode mode = BoundingMode::both;
    Options options;  // the switches beyond the system's own
};

// The system's command line of `arguments` read by its rules, with our switches beside it;
// nothing when it asks for the usage text (it holds nothing but blanks).
std::optional<RunRequest> requestOf(const Arguments& arguments);

}  // namespace morvante
