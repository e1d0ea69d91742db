// The one way a run ends: close the open file, then leave with the exit status.
#include "run/finish_run.h"

#include <cstdlib>

namespace morvante {

void finishRun(RunServices& run, int status) {
    if (run.currentFile >= 0) {
        run.files.close(run.currentFile);
        run.currentFile = -1;
    }
    if (status != kExitSuccess && run.pending != nullptr)
        run.pending->removeAfterFailure();
    if (run.diagnostics != nullptr)
        run.diagnostics->writeHeld();
    run.exitHook(status);
    std::_Exit(status);
}

void failRun(RunServices& run, std::string_view message, int status) {
    run.console.write(message);
    finishRun(run, status);
}

void failRun(RunServices& run, std::string_view message, int status, std::string_view subject,
             std::string_view reason) {
    run.console.write(message);
    if (run.diagnostics != nullptr) {
        // What happened earlier comes first.
        run.diagnostics->writeHeld();
        run.diagnostics->report(subject, reason);
    }
    finishRun(run, status);
}

}  // namespace morvante
