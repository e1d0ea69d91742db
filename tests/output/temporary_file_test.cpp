// A picture's temporary file: it takes the path's name only when whole, is pending until then,
// and every failure removes it before the seam hears why.
#include "output/temporary_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace morvante::testing {
namespace {

// What the host's calls do differently in a case: 0 leaves them as they are.
struct Faults {
    int shortWriteError = 0;  // each write falls one byte short with this errno
    int replaceError = 0;     // the rename fails with this errno
};
// The replacement calls are free functions with no parameter for a test's state, so they read the
// running test's settings through this pointer. They don't check it for null: it is valid only
// while a fixture object lives.
const Faults* faults = nullptr;

// With a fault set, count must be at least 1, since count - 1 would wrap at zero. The bytes before
// the last really reach the file.
std::size_t faultyWrite(int fd, const std::byte* from, std::size_t count) {
    if (faults->shortWriteError == 0)
        return posixFileSystem.write(fd, from, count);
    const std::size_t written = posixFileSystem.write(fd, from, count - 1);
    // Set after the real write, which may change errno itself.
    errno = faults->shortWriteError;
    return written;
}

// The error comes back as the result, not through errno. A set fault skips the real rename, so the
// file still has its temporary name when the caller handles the failure.
int faultyReplace(const char* from, const char* to) {
    return faults->replaceError != 0 ? faults->replaceError : posixFileSystem.replace(from, to);
}

FileSystem faultyFiles() {
    // Starting from the real table keeps every other call working on the disk; only write and
    // rename can be made to fail.
    FileSystem files = posixFileSystem;
    files.write = faultyWrite;
    files.replace = faultyReplace;
    return files;
}
const FileSystem kFaultyFiles = faultyFiles();

struct SeamCalled {
    OutputFailure failure;
};

// Throwing carries the failure out to failureOf and keeps the failing step from running on past
// the seam.
void throwFailure(void*, const OutputFailure& failure) {
    throw SeamCalled{failure};
}

class TemporaryFileTest : public ::testing::Test {
   protected:
    TemporaryFileTest() { faults = &faults_; }
    ~TemporaryFileTest() override {
        // Closes what a test left open, whether by design or because an assertion ended it early;
        // -1 means no file is open.
        if (currentFile_ >= 0)
            posixFileSystem.close(currentFile_);
        faults = nullptr;
    }

    std::string path() const { return dir_.file("pic.png"); }

    void write(const std::string& bytes) {
        const ByteSink sink = file_.sink();
        written_ = sink(reinterpret_cast<const std::byte*>(bytes.data()), bytes.size());
    }

    // The failure the seam was told of by `step`; a step that does not fail fails the test.
    template <class Step>
    OutputFailure failureOf(Step step) {
        try {
            step();
        } catch (const SeamCalled& called) {
            return called.failure;
        }
        // This is non-fatal, as gtest's fatal assertions need a function returning void; the
        // caller goes on with an empty failure.
        ADD_FAILURE() << "the seam was not called";
        return {};
    }

    // The order matters: file_ is built from currentFile_ and pending_, so it comes after them and
    // is destroyed before them, and the directory goes last.
    TempDir dir_;
    Faults faults_;
    int currentFile_ = -1;
    PendingFiles pending_;
    TemporaryFile file_{kFaultyFiles, currentFile_, {throwFailure, nullptr}, &pending_};
    std::size_t written_ = 0;
};

TEST_F(TemporaryFileTest, WholeItTakesThePathsNameAndIsNoLongerPending) {
    file_.create(path());
    ASSERT_GE(currentFile_, 0);
    // Listing the directory finds the temporary name without the test knowing how it is formed.
    const std::vector<std::string> created = fileNamesIn(dir_.path());
    ASSERT_EQ(created.size(), 1u);
    EXPECT_NE(created[0], "pic.png") << "written under the path's name before it is whole";
    write("picture");
    file_.replacePath();
    EXPECT_EQ(currentFile_, -1);
    EXPECT_EQ(fileNamesIn(dir_.path()), std::vector<std::string>{"pic.png"});
    EXPECT_EQ(readFile(path()), "picture");
    // A file of the temporary name again is none of the run's: a failed end leaves it.
    writeFile(dir_.file(created[0]), "other");
    pending_.removeAfterFailure();
    EXPECT_EQ(fileNamesIn(dir_.path()), (std::vector<std::string>{created[0], "pic.png"}));
}

TEST_F(TemporaryFileTest, PendingUntilWhole) {
    file_.create(path());
    posixFileSystem.close(currentFile_);
    // Keeps the fixture's destructor from closing the same descriptor a second time.
    currentFile_ = -1;
    pending_.removeAfterFailure();
    EXPECT_EQ(fileNamesIn(dir_.path()), std::vector<std::string>{});
}

TEST_F(TemporaryFileTest, ReopenedItIsEmptiedAndWrittenAgain) {
    file_.create(path());
    write("first");
    file_.close();
    // Were the new bytes added after the old ones, the file would read "firstagain".
    file_.reopenEmpty();
    write("again");
    file_.replacePath();
    EXPECT_EQ(readFile(path()), "again");
}

TEST_F(TemporaryFileTest, AShortWriteGivesTheHostsReasonAndLeavesNothing) {
    file_.create(path());
    // Set only after create, so the fault meets the write alone: of the 7 bytes of "picture", 6
    // are written.
    faults_.shortWriteError = ENOSPC;
    write("picture");
    EXPECT_EQ(written_, 6u);
    const OutputFailure failure = failureOf([&] { file_.failWrite("the writer's own reason"); });
    EXPECT_TRUE(failure.writeFellShort);
    EXPECT_EQ(failure.error, DosError::none);
    // The errno of the short write wins over the text handed to failWrite.
    EXPECT_EQ(failure.reason, writeFailure(ENOSPC));
    EXPECT_EQ(currentFile_, -1);
    EXPECT_EQ(fileNamesIn(dir_.path()), std::vector<std::string>{});
}

TEST_F(TemporaryFileTest, AWriterFailureGivesTheWritersReason) {
    file_.create(path());
    write("picture");
    const OutputFailure failure = failureOf([&] { file_.failWrite("PNG: no good"); });
    // True although all 7 bytes were written: a failure reported by the writer counts as a failed
    // write too.
    EXPECT_TRUE(failure.writeFellShort);
    EXPECT_EQ(failure.reason, "PNG: no good");
    EXPECT_EQ(fileNamesIn(dir_.path()), std::vector<std::string>{});
}

TEST_F(TemporaryFileTest, AFailedRenameGivesItsErrorAndLeavesNothing) {
    file_.create(path());
    write("picture");
    faults_.replaceError = EACCES;
    const OutputFailure failure = failureOf([&] { file_.replacePath(); });
    EXPECT_FALSE(failure.writeFellShort);
    EXPECT_EQ(failure.error, DosError::accessDenied);
    EXPECT_EQ(failure.reason, std::strerror(EACCES));
    EXPECT_EQ(currentFile_, -1);
    EXPECT_EQ(fileNamesIn(dir_.path()), std::vector<std::string>{});
}

TEST_F(TemporaryFileTest, AFailedCreateGivesTheOpenError) {
    // The folder is never made, so opening a file in it fails and no descriptor is stored.
    const std::string missing = dir_.file("no-such-folder/pic.png");
    const OutputFailure failure = failureOf([&] { file_.create(missing); });
    EXPECT_FALSE(failure.writeFellShort);
    EXPECT_EQ(failure.error, DosError::pathNotFound);
    EXPECT_EQ(currentFile_, -1);
}

TEST_F(TemporaryFileTest, RemovingALeftoverLeavesTheOpenFileAlone) {
    file_.create(path());
    // POSIX lets an open file lose its name while its descriptor stays valid; the fixture's
    // destructor closes it.
    const int open = currentFile_;
    file_.removeLeftover();
    EXPECT_EQ(currentFile_, open) << "the run's open file is closed by the run";
    EXPECT_EQ(fileNamesIn(dir_.path()), std::vector<std::string>{});
}

}  // namespace
}  // namespace morvante::testing
