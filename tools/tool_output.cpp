// What the tools print of their own, written in full or reported as not written.
#include "tool_output.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "io/platform_files.h"
#include "run/build_info.h"

namespace morvante {

// Each label brings the newline that ends the line before it; only the flags line needs its own.
std::string toolVersionText(std::string_view program) {
    std::string text(program);
    text.append(" ").append(kBuildVersion);
    text.append("\ncompiler: ").append(kBuildCompiler);
    text.append("\nflags: ").append(kBuildFlags).append("\n");
    return text;
}

int printAnswer(std::string_view program, std::string_view text) {
    // Cleared so that a failure that sets no errno is not blamed on an older error.
    errno = 0;
    if (writeAll(STDOUT_FILENO, text))
        return 0;
    // Copied before the string building below can change errno; 0 becomes EIO, so the message
    // always names an error.
    const int error = errno != 0 ? errno : EIO;
    printMessage(program, std::string("standard output: cannot write: ") + std::strerror(error));
    return 1;
}

void printMessage(std::string_view program, std::string_view message) {
    // Joined first so the whole line goes out in one writeAll call, whose result is dropped.
    std::string line(program);
    line.append(": ").append(message).append("\n");
    writeAll(STDERR_FILENO, line);
}

void printToStandardError(std::string_view text) {
    writeAll(STDERR_FILENO, text);
}

}  // namespace morvante
