// How a line is quoted on standard error, and the order of what standard error says.
#include "run/run_seams.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run/diagnostics.h"

namespace morvante::testing {
namespace {

std::string shown(const std::string& stored) {
    const std::vector<std::uint8_t> bytes(stored.begin(), stored.end());
    return shownLine(bytes);
}

TEST(ShownLine, AsTheUserWroteIt) {
    struct Case {
        std::string stored;  // as the line reader stores a line
        std::string shown;
    };
    const std::string sixty(60, 'x');
    const Case cases[] = {
        {"t 1 2 3\n", "t 1 2 3"},
        {"s 1 2 3   #", "s 1 2 3"},  // the comment's "#", and the blanks before it
        {"#", ""},
        {"\n", ""},
        {"a\x1B[0m\x7F\x1F b\n", "a\\x1B[0m\\x7F\\x1F b"},
        {sixty + "\n", sixty},
        {sixty + "y\n", sixty + "..."},
        // Bytes from 0x80 on are shown as their codes too, each counted once.
        {"\xEF\xBB\xBFv\xC3\xA9\xFF\n", "\\xEF\\xBB\\xBFv\\xC3\\xA9\\xFF"},
        {std::string(59, 'x') + "\xC3\xA9z", std::string(59, 'x') + "\\xC3..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.stored));
        EXPECT_EQ(shown(c.stored), c.shown);
    }
}

TEST(Diagnostics, HeldLinesWaitForTheEnd) {
    std::string captured;
    Diagnostics diagnostics(&captured);
    diagnostics.reportAtEnd("scene.nff", "line 3: warning: held");
    EXPECT_EQ(captured, "");
    diagnostics.report("scene.IMG", "now");
    EXPECT_EQ(captured, "morvante: scene.IMG: now\n");
    diagnostics.writeHeld();
    diagnostics.writeHeld();  // once only
    EXPECT_EQ(captured, "morvante: scene.IMG: now\nmorvante: scene.nff: line 3: warning: held\n");
}

[[noreturn]] void throwStatus(int status) {
    throw status;
}

// A failure puts what was held before its own line: the cause that came first, first.
TEST(Diagnostics, FailureWritesHeldLinesFirst) {
    std::string console;
    std::string errors;
    Console sink(&console);
    Diagnostics diagnostics(&errors);
    RunServices run{sink, posixFileSystem, throwStatus};
    run.diagnostics = &diagnostics;
    run.currentPath = "scene.nff";
    warnOfCutInput(run, 4, 0x0C);
    try {
        failDiskFull(run, writeFailure(0));
    } catch (int status) {
        EXPECT_EQ(status, 1);
    }
    EXPECT_EQ(console, "Disk full!\r\n\a");
    EXPECT_EQ(errors,
              "morvante: scene.nff: line 4: warning: the control byte 0x0C ends the input there; "
              "the rest of the file is not read\n"
              "morvante: scene.nff: a write took fewer bytes than it was given\n");
}

}  // namespace
}  // namespace morvante::testing
