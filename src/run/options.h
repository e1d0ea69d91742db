// The switches this build adds to the system's command line.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "io/available_cpus.h"

namespace morvante {

// Rows [first, first + count) of the picture, counted from 0 at the top.
struct RowBand {
    std::uint32_t first = 0;
    std::uint32_t count = 0;  // 0: no band, the whole picture
    bool operator==(const RowBand&) const = default;
};

// The picture's size in pixels, in place of the scene's "resolution" line.
struct PictureSize {
    std::uint32_t width = 0;  // 0: the scene's own size
    std::uint32_t height = 0;
    bool operator==(const PictureSize&) const = default;
};

// They may stand anywhere after the scene name. None contains "-b" or "-B": the system's
// bounding-switch search scans the whole command line and would find it. A switch that can
// change a pixel must also be named in pixelSwitchesText (run/pixel_switches.h), or bands
// rendered with and without it would join into one picture.
struct Options {
    std::uint32_t threads = 0;  // -jN, 1 to 1024; 0: as many as the CPUs this process may use
    bool statistics = false;    // -v: run statistics on standard error after the closing report
    bool chainWalk = false;     // --chain-walk: every ray walks the plain chain
    std::string outputPath;     // -o PATH: the picture goes there; empty: beside the scene
    RowBand band;               // -rFIRST:COUNT: only these rows, into a band file
    bool cones = false;         // -c: cones and cylinders are drawn
    std::uint32_t samplesPerSide = 1;  // -aN, 1 to 16: N × N samples per pixel
    bool check = false;    // --check: every refusal the run would give, and nothing traced
    PictureSize size;      // -sWIDTHxHEIGHT, each 1 to 65535
    std::string costPath;  // --cost PATH: a PNG of each pixel's work; empty: none
    bool strict = false;   // --strict: a malformed scene line is refused, not warned of
};

inline constexpr std::uint32_t kMostSamplesPerSide = 16;
// No picture has more rows than the image header's 16 bits hold; a band beyond that is
// refused at once, one beyond the scene's own last row once the scene is read.
inline constexpr std::uint32_t kMostRows = 65535;
inline constexpr std::uint32_t kMostColumns = 65535;

// Refused switches end the program with this status (EX_USAGE of sysexits.h) before anything
// else is printed; 2 to 5 already name file errors.
inline constexpr int kExitUsage = 64;

// What the program is asked to do: a run, or one of the texts asked for by the only argument.
enum class Request { run, help, version };

// A word of the system's command line after the scene name, and where it stands in it.
struct SystemWord {
    std::string text;
    std::size_t at = 0;  // its first byte's offset in Arguments::commandLine
};

struct Arguments {
    std::string commandLine;             // the words that are not ours, joined by blanks as typed
    std::vector<SystemWord> laterWords;  // those words after the first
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

// The word names a switch: one of ours with a value it takes, or a bounding switch.
bool namesSwitch(std::string_view word);

}  // namespace morvante
