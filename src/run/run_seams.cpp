// How the file buffer's and the reader's failures end a run: the seams the run installs.
#include "run/run_seams.h"

namespace morvante {

namespace {

void diskFull(void* context) {
    failRun(*static_cast<RunServices*>(context), "Disk full!\r\n\a", kExitFailure);
}

void syntaxError(void* context, const SyntaxError& error) {
    RunServices& run = *static_cast<RunServices*>(context);
    run.console.write("error in line ");
    run.console.printDecimal(error.lineNumber);
    failRun(run, kLineEnd, kExitFailure);
}

}  // namespace

ShortWriteSeam diskFullSeam(RunServices& run) {
    return {diskFull, &run};
}

SyntaxErrorSeam syntaxErrorSeam(RunServices& run) {
    return {syntaxError, &run};
}

}  // namespace morvante
