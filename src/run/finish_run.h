// The one way a run ends: close the open file, then leave with the exit status.
#pragma once

#include <string>
#include <string_view>

#include "io/pending_files.h"
#include "io/platform_files.h"
#include "run/console.h"
#include "run/diagnostics.h"

namespace morvante {

// 0 for success and the usage text; 1 for a failed run (syntax error, out of memory, short
// write); a failed open or create leaves with its DOS error code.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;

// Ends the process in the binary. Tests put in a hook that unwinds instead, to run a whole
// run in process; should the hook return, the process ends all the same.
using ExitHook = void (*)(int status);

// What every phase reaches to talk to the user and the host, passed down, never global.
struct RunServices {
    Console& console;
    const FileSystem& files;
    ExitHook exitHook;
    int currentFile = -1;                // the one open file, -1 when none
    Diagnostics* diagnostics = nullptr;  // standard error; nullptr: nothing is said there
    std::string currentPath = {};        // the name the user gave the current file, for messages
    // Files removed should the run fail or a signal end it; nullptr: none is kept.
    PendingFiles* pending = nullptr;
};

// Held warnings go to standard error before the run ends; a failed run removes the pending
// files that only a whole run keeps.
[[noreturn]] void finishRun(RunServices& run, int status);

// Prints `message` (the caller gives every byte, line end and bell included) and ends the run.
[[noreturn]] void failRun(RunServices& run, std::string_view message, int status);

// The same, with the line on standard error that names the cause: "morvante: SUBJECT: REASON".
[[noreturn]] void failRun(RunServices& run, std::string_view message, int status,
                          std::string_view subject, std::string_view reason);

}  // namespace morvante
