// The texts "--help" and "--version" ask for; Unix line ends, on standard output.
#pragma once

#include <string>

namespace morvante {

// Every switch the program has, one line each, from one table.
std::string helpText();

// The version, and the compiler and flags this build was made with.
std::string versionText();

}  // namespace morvante
