// Runs a program as a child process and collects its exit status and both output streams.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace morvante::testing {

struct ProcessResult {
    int status = -1;       // the exit status; 128 + the signal when a signal ended it
    std::string out;       // standard output, every byte
    std::string err;       // standard error
    double seconds = 0.0;  // from the start of the child to its end
};

// How the child starts, beyond its arguments and directory.
struct ChildSetup {
    std::vector<int> closed;      // standard descriptors (0, 1, 2) the child starts without
    long fileSizeLimit = -1;      // bytes (RLIMIT_FSIZE, SIGXFSZ ignored); -1: none
    std::string outputFile = {};  // standard output goes to this file (appended) instead
    std::string inputFile = {};   // standard input comes from this file (as the parent names it)
    // Standard error goes to a raw pseudo-terminal, whose bytes `err` collects: the child
    // sees a terminal there, as a user's shell gives it.
    bool errorOnTerminal = false;
    unsigned short terminalColumns = 0;  // the terminal's width; 0: it does not say
    // Called on a thread of its own once the child runs, while its output is collected (to
    // send it a signal part-way); the child is reaped only after it returns.
    std::function<void(pid_t child)> whileRunning = {};
};

// argv[0] is the program's path; the child starts in `workingDirectory`, with no input unless
// the setup names a file.
ProcessResult runProcess(const std::vector<std::string>& argv, const std::string& workingDirectory,
                         const ChildSetup& setup = {});

// The built morvante in `workingDirectory`, given `args` as its arguments.
ProcessResult runMorvanteBinary(const std::vector<std::string>& args,
                                const std::string& workingDirectory, const ChildSetup& setup = {});

// The built morvante-png in the same way.
ProcessResult runPngBinary(const std::vector<std::string>& args,
                           const std::string& workingDirectory, const ChildSetup& setup = {});

}  // namespace morvante::testing
