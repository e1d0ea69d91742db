// What the tools print of their own: the help and version texts, and messages, each written
// in full or reported as not written.
#pragma once

#include <string>
#include <string_view>

namespace morvante {

// The program's name and version, then the compiler and flags of this build, as morvante's.
std::string toolVersionText(std::string_view program);

// Writes `text` to standard output; exit status 0, or 1 with the reason on standard error
// when it could not be written in full (a full disk, a closed pipe).
int printAnswer(std::string_view program, std::string_view text);

// "PROGRAM: MESSAGE" and a line end on standard error.
void printMessage(std::string_view program, std::string_view message);

// `text` as it is on standard error.
void printToStandardError(std::string_view text);

}  // namespace morvante
