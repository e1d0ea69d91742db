// The one way a run ends: close the open file, then leave with the exit status.
#include "run/finish_run.h"

#include <cstdlib>

namespace morvante {

void finishRun(RunServices& run, int status) {
    if (run.currentFile >= 0) {
        run.files.close(run.currentFile);
        run.currentFile = -1;
    }
    run.exitHook(status);
    std::_Exit(status);
}

void failRun(RunServices& run, std::string_view message, int status) {
    run.console.write(message);
    finishRun(run, status);
}

}  // namespace morvante
