// The command line: the scene's name and the bounding switch.
#include "run/command_line.h"

namespace morvante {

std::size_t firstBoundingSwitch(std::string_view text) {
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == '-' && (text[i + 1] == 'b' || text[i + 1] == 'B'))
            return i;
    }
    return std::string_view::npos;
}

BoundingMode boundingModeOf(char letter) {
    switch (letter) {
        case 'n':
        case 'N':
            return BoundingMode::none;
        case 's':
        case 'S':
            return BoundingMode::spheres;
        case 'b':
        case 'B':
            return BoundingMode::boxes;
        default:
            return BoundingMode::both;
    }
}

namespace {

// The first "-b" or "-B" from the name on decides; the name itself is searched too.
BoundingMode switchIn(std::string_view text) {
    const std::size_t at = firstBoundingSwitch(text);
    if (at == std::string_view::npos)
        return BoundingMode::both;
    return boundingModeOf(at + 2 < text.size() ? text[at + 2] : '\0');
}

}  // namespace

CommandLine parseCommandLine(std::string_view text, std::size_t quotedUpTo) {
    CommandLine result;
    const std::size_t first = text.find_first_not_of(' ');  // a tab is not a blank here
    if (first == std::string_view::npos) {
        result.showUsage = true;
        return result;
    }
    text.remove_prefix(first);
    quotedUpTo = quotedUpTo > first ? quotedUpTo - first : 0;
    result.mode = switchIn(text);
    // The name's first character is never examined; the name ends before any byte up to 0x20.
    const auto inName = [&](std::size_t at) {
        const auto byte = static_cast<unsigned char>(text[at]);
        return byte > 0x20 || (byte == ' ' && at < quotedUpTo);
    };
    std::size_t end = 1;
    bool hasDot = false;
    while (end < text.size() && inName(end)) {
        hasDot = hasDot || text[end] == '.';
        ++end;
    }
    result.sceneName = text.substr(0, end);
    if (!hasDot)
        result.sceneName += ".NFF";
    return result;
}

}  // namespace morvante
