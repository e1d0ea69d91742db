// The switches this build adds to the system's command line.
#include "run/options.h"

#include <charconv>
#include <string_view>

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

// Takes `word` when it is one of ours, and `next` too when the switch needs it (`taken`
// counts both); false leaves `word` to the system's rules.
bool takeOption(std::string_view word, const char* next, Arguments& arguments, int& taken) {
    Options& options = arguments.options;
    taken = 1;
    if (word == "-o") {
        if (next == nullptr || *next == '\0') {
            arguments.error = "-o takes the path of the picture, as in -o picture.png";
            return true;
        }
        options.outputPath = next;
        taken = 2;
        return true;
    }
    if (word == "-v") {
        options.statistics = true;
        return true;
    }
    if (word == "--chain-walk") {
        options.chainWalk = true;
        return true;
    }
    if (word.starts_with("-j")) {
        if (!readCount(word.substr(2), 1, kMostThreads, options.threads))
            arguments.error =
                "-j takes a whole number of threads from 1 to 1024, as in -j8 (got \"" +
                std::string(word) + "\")";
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
    return arguments;
}

bool wantsPng(const Options& options) {
    const std::string_view path = options.outputPath;
    if (path.size() < 4)
        return false;
    const std::string_view end = path.substr(path.size() - 4);
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    return end[0] == '.' && lower(end[1]) == 'p' && lower(end[2]) == 'n' && lower(end[3]) == 'g';
}

}  // namespace morvante
