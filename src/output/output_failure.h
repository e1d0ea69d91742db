// How a picture's file failure reaches the run: what failed, and the seam that ends the run.
#pragma once

#include <cstdlib>
#include <string>

#include "io/platform_files.h"

namespace morvante {

// Why the picture's file could not be made, written or named.
struct OutputFailure {
    bool writeFellShort = false;  // a write or the encoder failed; otherwise a create or rename
    DosError error = DosError::accessDenied;  // of the create or rename that failed
    std::string reason;                       // what the host or the encoder said
};

// Ends the run: the handler does not return.
struct OutputFailureSeam {
    void (*handler)(void* context, const OutputFailure& failure) = nullptr;
    void* context = nullptr;
};

[[noreturn]] inline void failThrough(OutputFailureSeam seam, const OutputFailure& failure) {
    seam.handler(seam.context, failure);
    std::abort();  // the seam ends the run
}

// A create that failed.
inline OutputFailure createFailure(const OpenResult& failed) {
    return {false, failed.error, reasonFor(failed)};
}

// A create check or a rename onto `path` that failed with the host's `error`.
OutputFailure nameFailure(int error, const char* path);

}  // namespace morvante
