// The words the command line's rules pass over, said on standard error.
#include "run/ignored_words.h"

#include <algorithm>
#include <string_view>

#include "run/command_line.h"

namespace morvante {

namespace {

// Longer words are names, not switches mistyped: no suggestion is looked for.
constexpr std::size_t kLongestSuggested = 40;

void addIfSwitch(std::string candidate, std::vector<std::string>& found) {
    if (namesSwitch(candidate) && std::find(found.begin(), found.end(), candidate) == found.end())
        found.push_back(std::move(candidate));
}

std::string quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

// " (did you mean "-a" or "-b"?)", or nothing.
std::string suggestion(std::string_view word) {
    const std::vector<std::string> near = switchesNear(word);
    if (near.empty())
        return {};
    std::string text = " (did you mean ";
    for (std::size_t i = 0; i < near.size(); ++i) {
        if (i > 0)
            text += i + 1 == near.size() ? " or " : ", ";
        text += quoted(near[i]);
    }
    return text + "?)";
}

bool isBoundingSwitch(std::string_view word) {
    return word.size() == 3 && word[0] == '-' && (word[1] == 'b' || word[1] == 'B') &&
           namesSwitch(word);
}

// The deciding "-b" as the line has it: with the byte after it that chose the mode.
std::string decidingText(std::string_view line, std::size_t at) {
    const std::size_t end = std::min(line.size(), at + 3);
    std::string text(line.substr(at, end - at));
    if (text.size() == 3 && static_cast<unsigned char>(text[2]) <= 0x20)
        text.pop_back();
    return text;
}

std::string line(std::string_view what) {
    return "morvante: warning: " + std::string(what) + "\n";
}

}  // namespace

std::vector<std::string> switchesNear(std::string_view word) {
    std::vector<std::string> found;
    if (word.size() > kLongestSuggested)
        return found;
    for (std::size_t i = 0; i < word.size(); ++i) {
        const char c = word[i];
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
            std::string flipped(word);
            flipped[i] = static_cast<char>(c ^ 0x20);
            addIfSwitch(flipped, found);
        }
    }
    if (!found.empty() || word.size() < 3)
        return found;
    for (std::size_t i = 0; i <= word.size(); ++i) {
        if (i < word.size())
            addIfSwitch(std::string(word.substr(0, i)) + std::string(word.substr(i + 1)), found);
        for (char c = 0x21; c < 0x7F; ++c) {
            if (c >= 'A' && c <= 'Z')
                continue;  // switches are written in lower case; case alone is the first search
            std::string changed(word);
            if (i < word.size() && c != word[i]) {
                changed[i] = c;
                addIfSwitch(changed, found);
            }
            addIfSwitch(std::string(word.substr(0, i)) + c + std::string(word.substr(i)), found);
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

namespace {

// The line's first "-b", which decides the bounding, and the word that holds it.
struct Decider {
    std::string_view line;
    std::size_t at = std::string_view::npos;  // none in the line
    const SystemWord* word = nullptr;         // nullptr: the scene name holds it, or none does

    std::string text() const { return decidingText(line, at); }
    BoundingMode mode() const { return boundingModeOf(at + 2 < line.size() ? line[at + 2] : '\0'); }
};

Decider deciderOf(const Arguments& arguments) {
    Decider decider{arguments.commandLine, firstBoundingSwitch(arguments.commandLine)};
    for (const SystemWord& word : arguments.laterWords) {
        if (decider.at != std::string_view::npos && decider.at >= word.at &&
            decider.at < word.at + word.text.size())
            decider.word = &word;
    }
    return decider;
}

// The warning a later word gets; empty for a bounding switch that decides, and for a word
// with nothing in it.
std::string warningFor(const SystemWord& word, const Decider& decider) {
    const std::string& w = word.text;
    if (std::all_of(w.begin(), w.end(),
                    [](char c) { return static_cast<unsigned char>(c) <= 0x20; }))
        return {};
    const bool bounding = isBoundingSwitch(w);
    if (&word == decider.word) {
        if (bounding)
            return {};
        if (decider.mode() != BoundingMode::both)
            return line(quoted(w) + " is not a switch, but its " + quoted(decider.text()) +
                        " is the line's first \"-b\" and decides the bounding");
    } else if (bounding) {
        const std::string where = decider.word == nullptr ? " in the scene name"
                                  : decider.word->text == decider.text()
                                      ? ""
                                      : " in " + quoted(decider.word->text);
        return line(quoted(w) + " is ignored: the " + quoted(decider.text()) + where +
                    " before it decides the bounding");
    }
    return line(quoted(w) + " is not a switch; ignored" + suggestion(w));
}

}  // namespace

std::vector<std::string> ignoredWordWarnings(const Arguments& arguments) {
    const Decider decider = deciderOf(arguments);
    std::vector<std::string> warnings;
    for (const SystemWord& word : arguments.laterWords) {
        std::string warning = warningFor(word, decider);
        if (!warning.empty())
            warnings.push_back(std::move(warning));
    }
    return warnings;
}

}  // namespace morvante
