// The morvante command: our own switches, then the system's command line, then the run.
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "io/platform_files.h"
#include "output/cost_png.h"
#include "output/png_encoder.h"
#include "run/diagnostics.h"
#include "run/help.h"
#include "run/ignored_words.h"
#include "run/options.h"
#include "run/progress.h"
#include "run/run_sequence.h"
#include "run/signal_exit.h"

namespace {

constexpr int kExitNoDescriptors = 71;  // EX_OSERR of sysexits.h

}  // namespace

int main(int argc, char** argv) {
    using namespace morvante;
    // Before anything is opened: a closed standard stream's number would go to the scene or
    // the image, and the console text into the picture.
    if (!openMissingStandardDescriptors()) {
        writeAll(STDERR_FILENO,
                 "morvante: /dev/null: cannot stand in for a closed standard stream\n");
        return kExitNoDescriptors;
    }
    const Arguments arguments = readArguments(std::span<const char* const>(argv + 1, argv + argc));
    if (!arguments.error.empty()) {
        writeAll(STDERR_FILENO, "morvante: " + arguments.error + "\n");
        return kExitUsage;
    }
    if (arguments.request != Request::run) {
        // Asked for, so a text that does not arrive is a failure, as for any output.
        errno = 0;
        if (!writeAll(STDOUT_FILENO,
                      arguments.request == Request::help ? helpText() : versionText())) {
            writeAll(STDERR_FILENO, diagnosticLine("standard output", writeFailure(errno)));
            return kExitFailure;
        }
        return kExitSuccess;
    }
    for (const std::string& warning : ignoredWordWarnings(arguments))
        writeAll(STDERR_FILENO, warning);
    Console console = Console::standardOutput();
    Diagnostics diagnostics = Diagnostics::standardError();
    RunServices run{console, posixFileSystem, [](int status) { std::exit(status); }};
    run.diagnostics = &diagnostics;
    PendingFiles pending;
    removePendingFilesOnSignals(pending);
    run.pending = &pending;
    const RunSettings settings{.showProgress = standardErrorIsTerminal(),
                               .makePng = makePngEncoder,
                               .writeCostPng = writeCostPng};
    runMorvante(arguments, run, settings);
}
