// The switches this build adds to the system's command line.
#include "run/options.h"

#include <charconv>
#include <string_view>

#include "output/image_names.h"

namespace morvante {

namespace {

// A whole number from `least` to `most`, all of `text`; false for anything else.
bool readCount(std::string_view text, std::uint32_t least, std::uint32_t most,
               std::uint32_t& value) {
    std::uint32_t n = 0;
    const char* const end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, n);
    if (error != std::errc{} || at != end || text.empty() || n < least || n > most)
        return false;
    value = n;
    return true;
}

// "FIRST:COUNT" with COUNT at least 1 and the band within the largest picture.
bool readBand(std::string_view text, RowBand& band) {
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos)
        return false;
    RowBand read;
    if (!readCount(text.substr(0, colon), 0, kMostRows - 1, read.first) ||
        !readCount(text.substr(colon + 1), 1, kMostRows - read.first, read.count))
        return false;
    band = read;
    return true;
}

// A switch that is one word: its name, or the letters its value follows.
struct WordSwitch {
    std::string_view name;
    bool valueFollows;  // "-j4": the name begins the word; "-v": the name is the word
    // Takes the word into the options; false: its value is refused.
    bool (*take)(std::string_view value, Options& options);
    const char* refusal;  // what the value must be, before "(got ...)"
};

constexpr WordSwitch kWordSwitches[] = {
    {"-v", false, [](std::string_view, Options& o) { return o.statistics = true; }, ""},
    {"--chain-walk", false, [](std::string_view, Options& o) { return o.chainWalk = true; }, ""},
    {"-c", false, [](std::string_view, Options& o) { return o.cones = true; }, ""},
    {"-a", true,
     [](std::string_view v, Options& o) {
         return readCount(v, 1, kMostSamplesPerSide, o.samplesPerSide);
     },
     "-a takes a whole number of samples per side from 1 to 16, as in -a4"},
    {"-j", true,
     [](std::string_view v, Options& o) { return readCount(v, 1, kMostThreads, o.threads); },
     "-j takes a whole number of threads from 1 to 1024, as in -j8"},
    {"-r", true, [](std::string_view v, Options& o) { return readBand(v, o.band); },
     "-r takes the first row (from 0 at the top) and a count of rows of at least 1, within "
     "65535 rows, as in -r0:128"},
};

// Takes `word` when it is one of ours, and `next` too when the switch needs it (`taken`
// counts both); false leaves `word` to the system's rules.
bool takeOption(std::string_view word, const char* next, Arguments& arguments, int& taken) {
    taken = 1;
    if (word == "-o") {
        if (next == nullptr || *next == '\0') {
            arguments.error = "-o takes the path of the picture, as in -o picture.png";
            return true;
        }
        arguments.options.outputPath = next;
        taken = 2;
        return true;
    }
    for (const WordSwitch& rule : kWordSwitches) {
        if (rule.valueFollows ? !word.starts_with(rule.name) : word != rule.name)
            continue;
        if (!rule.take(word.substr(rule.name.size()), arguments.options))
            arguments.error = std::string(rule.refusal) + " (got \"" + std::string(word) + "\")";
        return true;
    }
    return false;
}

}  // namespace

Arguments readArguments(std::span<const char* const> words) {
    Arguments arguments;
    if (words.size() == 1) {
        const std::string_view only = words[0];
        if (only == "--help" || only == "-h") {
            arguments.request = Request::help;
            return arguments;
        }
        if (only == "--version") {
            arguments.request = Request::version;
            return arguments;
        }
    }
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string_view word = words[i];
        int taken = 1;
        const char* next = i + 1 < words.size() ? words[i + 1] : nullptr;
        if (i > 0 && takeOption(word, next, arguments, taken)) {
            if (!arguments.error.empty())
                return arguments;
            i += static_cast<std::size_t>(taken - 1);
            continue;
        }
        if (i > 0)
            arguments.commandLine += ' ';
        arguments.commandLine += word;
        if (i == 0) {
            const std::size_t last = word.find_last_not_of(' ');
            arguments.quotedUpTo = last == std::string_view::npos ? 0 : last + 1;
        }
    }
    if (arguments.options.band.count != 0 && namesPng(arguments.options.outputPath))
        arguments.error =
            "-r writes a band file, not a picture: -o with -r names where the "
            "image would be, and a PNG is none (got \"" +
            arguments.options.outputPath + "\")";
    return arguments;
}

}  // namespace morvante
