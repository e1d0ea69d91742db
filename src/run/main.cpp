// The morvante command: our own switches, then the system's command line, then the run.
#include <unistd.h>

#include <cstdlib>
#include <span>
#include <string>

#include "run/options.h"
#include "run/progress.h"
#include "run/run_sequence.h"

int main(int argc, char** argv) {
    using namespace morvante;
    const Arguments arguments = readArguments(std::span<const char* const>(argv + 1, argv + argc));
    if (!arguments.error.empty()) {
        const std::string message = "morvante: " + arguments.error + "\n";
        [[maybe_unused]] const ssize_t written =
            ::write(STDERR_FILENO, message.data(), message.size());
        return kExitUsage;
    }
    Console console = Console::standardOutput();
    RunServices run{console, posixFileSystem, [](int status) { std::exit(status); }};
    RunSettings settings;
    settings.showProgress = standardErrorIsTerminal();
    settings.options = arguments.options;
    // The command line is one string of bytes, as typed; the shell has split it at blanks.
    runMorvante(arguments.commandLine, run, settings);
}
