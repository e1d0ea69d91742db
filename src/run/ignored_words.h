// What the command line's rules pass over without a word: the words after the scene name
// that are no switch, and bounding switches that an earlier "-b" overrules.
#pragma once

#include <string>
#include <vector>

#include "run/options.h"

namespace morvante {

// One line for standard error per such word, in the order of the words, each
// "morvante: warning: ..." with its LF; an empty word, or one of control bytes and blanks,
// holds nothing to pass over. Nothing here changes what the run does.
std::vector<std::string> ignoredWordWarnings(const Arguments& arguments);

// The switches one change away from `word`: those that differ from it in one letter's case,
// or where there are none (and the word has three bytes or more), in one byte added, removed
// or replaced by another that is no capital. In byte order.
std::vector<std::string> switchesNear(std::string_view word);

}  // namespace morvante
