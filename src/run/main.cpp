// The morvante command: joins its arguments into the one command-line text and runs.
#include <cstdlib>
#include <string>

#include "run/progress.h"
#include "run/run_sequence.h"

int main(int argc, char** argv) {
    using namespace morvante;
    // The command line is one string of bytes, as typed; the shell has split it at blanks.
    std::string commandLine;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            commandLine += ' ';
        commandLine += argv[i];
    }
    Console console = Console::standardOutput();
    RunServices run{console, posixFileSystem, [](int status) { std::exit(status); }};
    RunSettings settings;
    settings.showProgress = standardErrorIsTerminal();
    runMorvante(commandLine, run, settings);
}
