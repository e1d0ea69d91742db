// What the command line asks of a run.
#include "run/run_request.h"

#include "run/command_line.h"

namespace morvante {

std::optional<RunRequest> requestOf(const Arguments& arguments) {
    // The command line is one string of bytes, as typed; the shell has split it at blanks.
    const CommandLine command = parseCommandLine(arguments.commandLine, arguments.quotedUpTo);
    if (command.showUsage)
        return std::nullopt;
    return RunRequest{command.sceneName, command.mode, arguments.options};
}

}  // namespace morvante
