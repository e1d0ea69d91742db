// Standard error: one line per cause, "morvante: PATH: reason".
#include "run/diagnostics.h"

#include <unistd.h>

#include "io/platform_files.h"

namespace morvante {

std::string diagnosticLine(std::string_view subject, std::string_view reason) {
    std::string line = "morvante: ";
    line += subject;
    line += ": ";
    line += reason;
    line += '\n';
    return line;
}

void Diagnostics::report(std::string_view subject, std::string_view reason) {
    send(diagnosticLine(subject, reason));
}

void Diagnostics::reportAtEnd(std::string_view subject, std::string_view reason) {
    held_ += diagnosticLine(subject, reason);
}

void Diagnostics::writeHeld() {
    const std::string held = std::move(held_);
    held_.clear();
    send(held);
}

void Diagnostics::send(std::string_view text) {
    if (capture_ != nullptr) {
        capture_->append(text);
        return;
    }
    // Nobody is left to tell about a standard error that cannot be written to.
    writeAll(STDERR_FILENO, text);
}

}  // namespace morvante
