// Standard error: one line per cause, "morvante: PATH: reason", beside the system's fixed
// console messages, which say only that something failed.
#pragma once

#include <string>
#include <string_view>

namespace morvante {

class Diagnostics {
   public:
    static Diagnostics standardError() { return Diagnostics(nullptr); }
    // Collects the lines in `capture` instead, for tests; nullptr writes to standard error.
    explicit Diagnostics(std::string* capture) : capture_(capture) {}

    // "morvante: SUBJECT: REASON", now.
    void report(std::string_view subject, std::string_view reason);
    // The same, held until the run ends: written while the console is mid-line, on the
    // terminal both streams share, it would break the console's lines.
    void reportAtEnd(std::string_view subject, std::string_view reason);
    void writeHeld();
    // Text of the caller's own form (the -v block), now.
    void write(std::string_view text) { send(text); }

   private:
    void send(std::string_view text);

    std::string* capture_;
    std::string held_;
};

// `subject: reason` as one line with the program's name in front.
std::string diagnosticLine(std::string_view subject, std::string_view reason);

}  // namespace morvante
