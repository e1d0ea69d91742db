// The switches this build adds to the system's command line.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace morvante {

// They may stand anywhere after the scene name. None contains "-b" or "-B": the system's
// bounding-switch search scans the whole command line and would find it.
struct Options {
    std::uint32_t threads = 0;  // -jN, 1 to 1024; 0: as many as the CPUs this process may use
    bool statistics = false;    // -v: run statistics on standard error after the closing report
    bool chainWalk = false;     // --chain-walk: every ray walks the plain chain
};

inline constexpr std::uint32_t kMostThreads = 1024;

// Refused switches end the program with this status (EX_USAGE of sysexits.h) before anything
// else is printed; 2 to 5 already name file errors.
inline constexpr int kExitUsage = 64;

struct Arguments {
    std::string commandLine;  // the words that are not ours, joined by blanks as typed
    Options options;
    std::string error;  // why a switch of ours was refused; empty when none was
};

// `words` are the arguments after the command's name. The first is the scene name and never
// one of ours; of the later words, ours are taken out and every other word is kept.
Arguments readArguments(std::span<const char* const> words);

}  // namespace morvante
