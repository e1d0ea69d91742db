// The one end of a run: the open file is closed, then the exit status goes to the hook.
#include "run/finish_run.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace morvante::testing {
namespace {

// Lets finishRun and failRun be watched inside the test process, although neither is meant to
// return. A stub file system records the descriptors it is told to close, and an exit hook throws
// the status together with the number of closes so far; endedBy catches that and hands it back as
// a value. The stubs reach the list of closes through this pointer, so it must be set before a run
// ends, which the fixture does. The death test at the end lets a child process end for real
// instead.
std::vector<int>* closedFiles = nullptr;

OpenResult noOpen(const char*) {
    return {-1, DosError::fileNotFound};
}
std::size_t noRead(int, std::byte*, std::size_t) {
    return 0;
}
std::size_t noWrite(int, const std::byte*, std::size_t) {
    return 0;
}
void recordClose(int fd) {
    closedFiles->push_back(fd);
}
std::uint32_t noTransferSize(int) {
    return 0;
}
bool notSame(int, const char*) {
    return false;
}

const FileSystem recordingFileSystem = {noOpen,      noOpen,         noRead, noWrite,
                                        recordClose, noTransferSize, notSame};

struct Ended {
    int status;
    std::size_t closesBefore;  // files closed when the hook was reached
};
[[noreturn]] void throwEnded(int status) {
    throw Ended{status, closedFiles->size()};
}

class FinishRun : public ::testing::Test {
   protected:
    FinishRun() { closedFiles = &closed; }
    ~FinishRun() override { closedFiles = nullptr; }

    // The status and the closes seen by the hook, for a run ending through `end`.
    template <typename End>
    Ended endedBy(End end) {
        try {
            end();
        } catch (const Ended& ended) {
            return ended;
        }
        // Reached only if end() came back. The failure is not fatal, so a value is still returned,
        // and its status of -1 matches none that the tests expect.
        ADD_FAILURE() << "the run did not end";
        return {-1, 0};
    }

    std::vector<int> closed;
    std::string captured;
    // Built from the address of captured, and run is built from console, so these members must
    // stay declared in this order.
    Console console{&captured};
    RunServices run{console, recordingFileSystem, throwEnded};
};

TEST_F(FinishRun, ClosesTheOpenFileBeforeLeaving) {
    run.currentFile = 9;
    const Ended ended = endedBy([&] { finishRun(run, kExitSuccess); });
    EXPECT_EQ(ended.status, 0);
    // The list of closes alone would not show the order; the count taken inside the hook proves
    // the close came first.
    EXPECT_EQ(ended.closesBefore, 1u);
    EXPECT_EQ(closed, std::vector<int>{9});
    EXPECT_EQ(run.currentFile, -1);
    EXPECT_TRUE(captured.empty());
}

TEST_F(FinishRun, ClosesNothingWhenNoFileIsOpen) {
    const Ended ended = endedBy([&] { finishRun(run, 5); });
    EXPECT_EQ(ended.status, 5);
    EXPECT_TRUE(closed.empty());
}

TEST_F(FinishRun, FailRunPrintsTheWholeMessageThenEnds) {
    captured = "Parsing ";
    run.currentFile = 0;  // descriptor 0 is a file like any other
    const Ended ended = endedBy([&] { failRun(run, "\rNot enough memory!\r\n\a", kExitFailure); });
    EXPECT_EQ(ended.status, 1);
    EXPECT_EQ(captured, "Parsing \rNot enough memory!\r\n\a");
    EXPECT_EQ(closed, std::vector<int>{0});
}

void returningHook(int) {}

// EXPECT_EXIT runs its statement in a child process, so the real exit and the real file system
// leave the test program itself alone.
TEST(FinishRunDeathTest, ProcessEndsWithTheStatusWhenTheHookReturns) {
    std::string captured;
    Console console(&captured);
    RunServices run{console, posixFileSystem, returningHook};
    EXPECT_EXIT(finishRun(run, 3), ::testing::ExitedWithCode(3), "");
    EXPECT_EXIT(failRun(run, "Disk full!\r\n\a", 1), ::testing::ExitedWithCode(1), "");
}

}  // namespace
}  // namespace morvante::testing
