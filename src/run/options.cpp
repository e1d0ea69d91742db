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

// Takes `word` when it is one of ours; false leaves it to the system's rules.
bool takeOption(std::string_view word, Arguments& arguments) {
    Options& options = arguments.options;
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
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string_view word = words[i];
        if (i > 0 && takeOption(word, arguments)) {
            if (!arguments.error.empty())
                return arguments;
            continue;
        }
        if (i > 0)
            arguments.commandLine += ' ';
        arguments.commandLine += word;
    }
    return arguments;
}

}  // namespace morvante
