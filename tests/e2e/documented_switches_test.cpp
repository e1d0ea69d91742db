// The switches the built morvante's --help lists are the switches the README's table and the
// man page's OPTIONS document, no more and no fewer: a switch added, renamed or dropped in one
// place and not in the others fails here.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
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
    static const std::regex kSwitch(R"((^|[^-a-zA-Z0-9])(--?[a-z][a-z-]*))");
    Switches found;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), kSwitch);
         it != std::sregex_iterator(); ++it)
        found.insert((*it)[2].str());
    return found;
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
        static const std::regex kCode("`([^`]*)`");
        for (auto it = std::sregex_iterator(cell.begin(), cell.end(), kCode);
             it != std::sregex_iterator(); ++it)
            cells += (*it)[1].str() + "\n";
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
            std::string tag = std::regex_replace(line, std::regex(R"(\\-)"), "-");
            tag = std::regex_replace(tag, std::regex(R"(^\.[A-Z]+ )"), " ");
            tags += tag + "\n";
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
