// Runs a program as a child process and collects its exit status and both output streams.
#pragma once

#include <string>
#include <vector>

namespace morvante::testing {

struct ProcessResult {
    int status = -1;  // the exit status; 128 + the signal when a signal ended it
    std::string out;  // standard output, every byte
    std::string err;  // standard error
};

// argv[0] is the program's path; the child starts in `workingDirectory` with no input.
ProcessResult runProcess(const std::vector<std::string>& argv, const std::string& workingDirectory);

// The built morvante in `workingDirectory`, given `args` as its arguments.
ProcessResult runMorvanteBinary(const std::vector<std::string>& args,
                                const std::string& workingDirectory);

}  // namespace morvante::testing
