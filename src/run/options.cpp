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

// "WIDTHxHEIGHT", each within what the image header's 16 bits hold.
bool readSize(std::string_view text, PictureSize& size) {
    const std::size_t x = text.find('x');
    if (x == std::string_view::npos)
        return false;
    PictureSize read;
    if (!readCount(text.substr(0, x), 1, kMostColumns, read.width) ||
        !readCount(text.substr(x + 1), 1, kMostRows, read.height))
        return false;
    size = read;
    return true;
}

// A switch that is one word: its name, or the letters its value follows.
struct WordSwitch {
    std::string_view name;
    bool valueFollows;  // "-j4": the name begins the word; "-v": the name is the word
    // Only a digit after the name makes the word this switch: words such as "-sphere" were
    // passed over before the switch existed, and still are.
    bool digitFollows;
    // Takes the word into the options; false: its value is refused.
    bool (*take)(std::string_view value, Options& options);
    const char* refusal;  // what the value must be, before "(got ...)"
};

constexpr WordSwitch kWordSwitches[] = {
    {"-v", false, false, [](std::string_view, Options& o) { return o.statistics = true; }, ""},
    {"--chain-walk", false, false, [](std::string_view, Options& o) { return o.chainWalk = true; },
     ""},
    {"-c", false, false, [](std::string_view, Options& o) { return o.cones = true; }, ""},
    {"--check", false, false, [](std::string_view, Options& o) { return o.check = true; }, ""},
    {"--strict", false, false, [](std::string_view, Options& o) { return o.strict = true; }, ""},
    {"-a", true, false,
     [](std::string_view v, Options& o) {
         return readCount(v, 1, kMostSamplesPerSide, o.samplesPerSide);
     },
     "-a takes a whole number of samples per side from 1 to 16, as in -a4"},
    {"-j", true, false,
     [](std::string_view v, Options& o) { return readCount(v, 1, kMostThreads, o.threads); },
     "-j takes a whole number of threads from 1 to 1024, as in -j8"},
    {"-r", true, false, [](std::string_view v, Options& o) { return readBand(v, o.band); },
     "-r takes the first row (from 0 at the top) and a count of rows of at least 1, within "
     "65535 rows, as in -r0:128"},
    {"-s", true, true, [](std::string_view v, Options& o) { return readSize(v, o.size); },
     "-s takes the picture's width and height in pixels, each from 1 to 65535, as in "
     "-s1024x768"},
};

// Takes `word` when it is one of ours, and `next` too when the switch needs it (`taken`
// counts both); false leaves `word` to the system's rules.
bool takeOption(std::string_view word, const char* next, Arguments& arguments, int& taken) {
    taken = 1;
    // The two that take the next word: where the picture goes, and where its cost goes.
    if (word == "-o" || word == "--cost") {
        const bool picture = word == "-o";
        const std::string example = std::string(word) + (picture ? " picture.png" : " cost.png");
        if (next == nullptr || *next == '\0') {
            arguments.error = std::string(word) + " takes the path of the " +
                              (picture ? "picture" : "cost picture") + ", as in " + example;
            return true;
        }
        if (std::string_view(next) == "-") {
            arguments.error = std::string(word) +
                              " -: standard output carries the console; name a file, as in " +
                              example;
            return true;
        }
        (picture ? arguments.options.outputPath : arguments.options.costPath) = next;
        taken = 2;
        return true;
    }
    for (const WordSwitch& rule : kWordSwitches) {
        if (rule.valueFollows ? !word.starts_with(rule.name) : word != rule.name)
            continue;
        if (rule.digitFollows && (word.size() == rule.name.size() || word[rule.name.size()] < '0' ||
                                  word[rule.name.size()] > '9'))
            continue;
        if (!rule.take(word.substr(rule.name.size()), arguments.options))
            arguments.error = std::string(rule.refusal) + " (got \"" + std::string(word) + "\")";
        return true;
    }
    return false;
}

// Switches that are each well formed but do not go together.
std::string refusalOfTheWhole(const Options& options) {
    if (options.band.count != 0 && !options.costPath.empty())
        return "--cost draws the whole picture's work; it does not go with -r";
    if (options.band.count != 0 && namesPng(options.outputPath))
        return "-r writes a band file, not a picture: -o with -r names where the image would "
               "be, and a PNG is none (got \"" +
               options.outputPath + "\")";
    return {};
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
        if (i > 0) {
            arguments.commandLine += ' ';
            arguments.laterWords.push_back({std::string(word), arguments.commandLine.size()});
        }
        arguments.commandLine += word;
        if (i == 0) {
            const std::size_t last = word.find_last_not_of(' ');
            arguments.quotedUpTo = last == std::string_view::npos ? 0 : last + 1;
        }
    }
    arguments.error = refusalOfTheWhole(arguments.options);
    return arguments;
}

bool namesSwitch(std::string_view word) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (word.size() == 3 && word[0] == '-' && lower(word[1]) == 'b' &&
        (lower(word[2]) == 'n' || lower(word[2]) == 's' || lower(word[2]) == 'b'))
        return true;
    Arguments scratch;
    int taken = 0;
    return takeOption(word, "picture", scratch, taken) && scratch.error.empty();
}

}  // namespace morvante
