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
    std::string outputPath;     // -o PATH: the picture goes there; empty: beside the scene
};

// A PNG is asked for: the output path ends in ".png", in any case.
bool wantsPng(const Options& options);

inline constexpr std::uint32_t kMostThreads = 1024;

// Refused switches end the program with this status (EX_USAGE of sysexits.h) before anything
// else is printed; 2 to 5 already name file errors.
inline constexpr int kExitUsage = 64;

// What the program is asked to do: a run, or one of the texts asked for by the only argument.
enum class Request { run, help, version };

struct Arguments {
    std::string commandLine;  // the words that are not ours, joined by blanks as typed
    // Where the first word's last byte that is not a blank ends in commandLine: blanks
    // before it are the scene name's own (parseCommandLine's quotedUpTo).
    std::size_t quotedUpTo = 0;
    Options options;
    Request request = Request::run;
    std::string error;  // why a switch of ours was refused; empty when none was
};

// `words` are the arguments after the command's name. The first is the scene name and never
// one of ours, unless it is the only one and asks for help or the version; of the later
// words, ours are taken out (with the word after "-o") and every other word is kept.
Arguments readArguments(std::span<const char* const> words);

}  // namespace morvante
