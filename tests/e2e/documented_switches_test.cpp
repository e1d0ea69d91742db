// The switches the built morvante's --help lists are the switches the README's table and the
// man page's OPTIONS document, no more and no fewer: a switch added, renamed or dropped in one
// place and not in the others fails here.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>

#include "support/e2e_helpers.h"

namespace morvante::testing {
namespace {

using Switches = std::set<std::string>;

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << "cannot read " << path;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every switch named in `text`, its value's placeholder left off: "-aN" is -a, "-sWxH" -s,
// "-rFIRST:COUNT" -r, "--cost PATH" --cost (a placeholder is in capitals, or after a blank).
Switches switchesIn(const std::string& text) {
    const auto isLower = [](char c) { return c >= 'a' && c <= 'z'; };
    const auto isNamePart = [&](char c) { return isLower(c) || c == '-'; };
    const auto isWordPart = [&](char c) {
        return isNamePart(c) || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    };
    Switches found;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] != '-' || (at > 0 && isWordPart(text[at - 1])))
            continue;
        std::size_t name = at + 1;
        if (name < text.size() && text[name] == '-')
            ++name;
        if (name >= text.size() || !isLower(text[name]))
            continue;
        std::size_t end = name;
        while (end < text.size() && isNamePart(text[end])) ++end;
        found.insert(text.substr(at, end - at));
        at = end - 1;
    }
    return found;
}

// Each `code span` of `cell`, one to a line.
std::string codeSpansIn(const std::string& cell) {
    std::string spans;
    for (std::size_t open = cell.find('`'); open != std::string::npos;) {
        const std::size_t close = cell.find('`', open + 1);
        if (close == std::string::npos)
            break;
        spans += cell.substr(open + 1, close - open - 1) + "\n";
        open = cell.find('`', close + 1);
    }
    return spans;
}

// A man page line with roff's "\-" read as "-" and a leading font request (".B ") as a blank.
std::string manText(const std::string& line) {
    std::string text = line;
    std::size_t request = text.rfind('.', 0) == 0 ? 1 : 0;
    while (request > 0 && request < text.size() && text[request] >= 'A' && text[request] <= 'Z')
        ++request;
    if (request > 1 && request < text.size() && text[request] == ' ')
        text = text.substr(request);
    for (std::size_t at = text.find("\\-"); at != std::string::npos; at = text.find("\\-", at))
        text.erase(at, 1);
    return text;
}

// The help text's switch column: each line that starts with two blanks and a "-".
Switches helpSwitches(const std::string& help) {
    std::istringstream lines(help);
    std::string line;
    std::string column;
    while (std::getline(lines, line))
        if (line.rfind("  -", 0) == 0)
            column += line.substr(0, line.find("  ", 2)) + "\n";
    return switchesIn(column);
}

// The README's table of switches: the first cell of each row of the table under "| Switch |",
// in code spans; a cell in parentheses, "(no `-b`)", names no switch.
Switches readmeSwitches(const std::string& readme) {
    std::istringstream lines(readme);
    std::string line;
    std::string cells;
    bool inTable = false;
    while (std::getline(lines, line)) {
        if (line.rfind("| Switch |", 0) == 0) {
            inTable = true;
            continue;
        }
        if (inTable && line.rfind("|", 0) != 0)
            break;
        if (!inTable || line.rfind("|---", 0) == 0)
            continue;
        const std::string cell = line.substr(1, line.find('|', 1) - 1);
        if (cell.find('(') != std::string::npos)
            continue;
        cells += codeSpansIn(cell);
    }
    return switchesIn(cells);
}

// The man page's OPTIONS: the tag line after each ".TP", "\-" read as "-".
Switches manSwitches(const std::string& page) {
    std::istringstream lines(page);
    std::string line;
    std::string tags;
    bool inOptions = false;
    bool tagNext = false;
    while (std::getline(lines, line)) {
        if (line.rfind(".SH", 0) == 0) {
            inOptions = line == ".SH OPTIONS";
            continue;
        }
        if (!inOptions)
            continue;
        if (tagNext) {
            tags += manText(line) + "\n";
        }
        tagNext = line == ".TP";
    }
    return switchesIn(tags);
}

std::string listed(const Switches& switches) {
    std::string text;
    for (const std::string& name : switches) text += " " + name;
    return text.empty() ? " (none)" : text;
}

TEST(DocumentedSwitches, HelpReadmeAndManPageNameTheSameSwitches) {
    TempDir dir;
    const ProcessResult help = runMorvanteBinary({"--help"}, dir.path().string());
    ASSERT_EQ(help.status, 0) << help.err;
    const Switches fromHelp = helpSwitches(help.out);
    // The help lists the bounding switches, the value switches and the long ones at least.
    for (const char* known : {"-bn", "-a", "-o", "--chain-walk", "--help", "--version"})
        ASSERT_TRUE(fromHelp.count(known)) << known << " not read from --help:" << listed(fromHelp);

    const std::string source = MORVANTE_SOURCE_DIR;
    const struct {
        const char* where;
        Switches switches;
    } kDocuments[] = {
        {"README.md's table of switches", readmeSwitches(readFile(source + "/README.md"))},
        {"docs/morvante.1's OPTIONS", manSwitches(readFile(source + "/docs/morvante.1"))},
    };
    for (const auto& document : kDocuments) {
        Switches missing;
        Switches extra;
        for (const std::string& name : fromHelp)
            if (!document.switches.count(name))
                missing.insert(name);
        for (const std::string& name : document.switches)
            if (!fromHelp.count(name))
                extra.insert(name);
        EXPECT_TRUE(missing.empty() && extra.empty())
            << document.where << " leaves out" << listed(missing) << " and names" << listed(extra)
            << ", which --help does not";
    }
}

}  // namespace
}  // namespace morvante::testing
