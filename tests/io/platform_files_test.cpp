// The POSIX file layer: errors in the DOS numbering, opens, creates, reads, writes, same-file test.
#include "io/platform_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <filesystem>
#include <string>
#include <thread>

#include "support/temp_dir.h"

namespace morvante::testing {
namespace {

// dosErrorFor takes the path as well as the errno because ENOENT has two DOS answers: fileNotFound
// where the parent directory exists, pathNotFound where the parent is missing or is itself a file.
// The rows for the other error numbers expect one fixed answer each.
TEST(DosErrorFor, ErrnoToDosNumbering) {
    TempDir dir;
    writeFile(dir.file("plain"), "x");
    struct Case {
        const char* name;
        int error;
        std::string path;
        DosError dos;
    };
    const Case cases[] = {
        {"MissingFileInWorkingDirectory", ENOENT, "missing.NFF", DosError::fileNotFound},
        {"MissingFileInExistingDirectory", ENOENT, dir.file("missing.NFF"), DosError::fileNotFound},
        {"MissingFileAtRoot", ENOENT, "/morvante-missing.NFF", DosError::fileNotFound},
        {"MissingDirectory", ENOENT, dir.file("nodir/missing.NFF"), DosError::pathNotFound},
        {"ParentIsAFile", ENOENT, dir.file("plain/missing.NFF"), DosError::pathNotFound},
        {"NotADirectory", ENOTDIR, dir.file("plain/x"), DosError::pathNotFound},
        {"NameTooLong", ENAMETOOLONG, "x", DosError::pathNotFound},
        {"NoDescriptorInProcess", EMFILE, "x", DosError::noHandleLeft},
        {"NoDescriptorInSystem", ENFILE, "x", DosError::noHandleLeft},
        {"Permission", EACCES, "x", DosError::accessDenied},
        {"NotPermitted", EPERM, "x", DosError::accessDenied},
        {"ReadOnlyFileSystem", EROFS, "x", DosError::accessDenied},
        {"IsADirectory", EISDIR, "x", DosError::accessDenied},
        {"FileExists", EEXIST, "x", DosError::accessDenied},
        {"Busy", ETXTBSY, "x", DosError::accessDenied},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(dosErrorFor(c.error, c.path.c_str()), c.dos);
    }
}

// Tests open through these helpers so that each descriptor is closed at the end, even when a
// failed ASSERT leaves the test body early. A descriptor opened with a bare ::open has to be
// pushed onto opened_ by hand.
class PosixFiles : public ::testing::Test {
   protected:
    OpenResult openedForReading(const std::string& path) {
        const OpenResult result = posixFileSystem.openForReading(path.c_str());
        // A negative fd marks a failed open and must not reach the close loop.
        if (result.fd >= 0)
            opened_.push_back(result.fd);
        return result;
    }
    OpenResult created(const std::string& path) {
        const OpenResult result = posixFileSystem.createEmpty(path.c_str());
        if (result.fd >= 0)
            opened_.push_back(result.fd);
        return result;
    }
    // This body runs before the members are destroyed, so the descriptors are closed while dir
    // still exists.
    ~PosixFiles() override {
        for (const int fd : opened_) posixFileSystem.close(fd);
    }

    TempDir dir;
    std::vector<int> opened_;
};

TEST_F(PosixFiles, FailedOpensForReading) {
    writeFile(dir.file("plain"), "x");
    // POSIX lets a plain read-only open of a directory succeed, so the Directory row holds only if
    // openForReading turns directories away itself.
    std::filesystem::create_directory(dir.file("scene.nff"));
    // One character more than a single path component may have, which fails for its length before
    // the question of a missing file arises.
    const std::string tooLong(NAME_MAX + 1, 'n');
    struct Case {
        const char* name;
        std::string path;
        DosError dos;
    };
    const Case cases[] = {
        {"MissingFile", dir.file("missing.NFF"), DosError::fileNotFound},
        {"MissingDirectory", dir.file("nodir/scene.NFF"), DosError::pathNotFound},
        {"FileAsDirectory", dir.file("plain/scene.NFF"), DosError::pathNotFound},
        {"NameTooLong", dir.file(tooLong), DosError::pathNotFound},
        {"Directory", dir.file("scene.nff"), DosError::accessDenied},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const OpenResult result = openedForReading(c.path);
        EXPECT_LT(result.fd, 0);
        EXPECT_EQ(result.error, c.dos);
    }
}

TEST_F(PosixFiles, FailedCreates) {
    std::filesystem::create_directory(dir.file("scene.IMG"));
    struct Case {
        const char* name;
        std::string path;
        DosError dos;
    };
    const Case cases[] = {
        {"Directory", dir.file("scene.IMG"), DosError::accessDenied},
        {"MissingDirectory", dir.file("nodir/scene.IMG"), DosError::pathNotFound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const OpenResult result = created(c.path);
        EXPECT_LT(result.fd, 0);
        EXPECT_EQ(result.error, c.dos);
    }
}

TEST_F(PosixFiles, CreateEmptiesAnExistingFileAndWritesWhatItIsGiven) {
    const std::string path = dir.file("scene.IMG");
    writeFile(path, "an older and longer picture");
    const OpenResult image = created(path);
    ASSERT_GE(image.fd, 0);
    EXPECT_EQ(image.error, DosError::none);
    // Read by path while the descriptor is still open: the old content must go at the create, not
    // at the close.
    EXPECT_EQ(readFile(path), "");
    const std::byte bytes[] = {std::byte{0x00}, std::byte{0x1A}, std::byte{0xFF}};
    EXPECT_EQ(posixFileSystem.write(image.fd, bytes, 3), 3u);
    // A count of 0 is no error and adds nothing to the three bytes already written.
    EXPECT_EQ(posixFileSystem.write(image.fd, bytes, 0), 0u);
    // The explicit length 3 keeps the expected string from ending at its leading zero byte.
    EXPECT_EQ(readFile(path), std::string("\x00\x1A\xFF", 3));
}

TEST_F(PosixFiles, ReadGivesUpToTheCountThenZeroAtTheEnd) {
    const std::string path = dir.file("scene.nff");
    writeFile(path, std::string(700, 'a'));
    const OpenResult scene = openedForReading(path);
    ASSERT_GE(scene.fd, 0);
    std::byte into[512];
    // The 700 bytes come as 512, then the remaining 188, then 0.
    EXPECT_EQ(posixFileSystem.read(scene.fd, into, 512), 512u);
    EXPECT_EQ(posixFileSystem.read(scene.fd, into, 512), 188u);
    // A failed read also counts 0, so the count alone does not tell the end of the file from an
    // error.
    EXPECT_EQ(posixFileSystem.read(scene.fd, into, 512), 0u);
    EXPECT_EQ(into[187], std::byte{'a'});
}

TEST_F(PosixFiles, FailedReadAndWriteReportNothingMoved) {
    // A descriptor open the other way round: the calls fail outright and count 0 bytes.
    const std::string path = dir.file("scene.nff");
    writeFile(path, "v\n");
    // Opened directly because createEmpty would empty the file, and its two bytes must still be
    // there at the end.
    const int writeOnly = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(writeOnly, 0);
    opened_.push_back(writeOnly);
    std::byte bytes[4] = {};
    EXPECT_EQ(posixFileSystem.read(writeOnly, bytes, 4), 0u);
    const OpenResult readOnly = openedForReading(path);
    ASSERT_GE(readOnly.fd, 0);
    EXPECT_EQ(posixFileSystem.write(readOnly.fd, bytes, 4), 0u);
    EXPECT_EQ(readFile(path), "v\n");
}

TEST_F(PosixFiles, WriteToAFullDeviceIsShort) {
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full on this host";
    // On Linux a write to /dev/full fails with ENOSPC, which stands in for a full disk without
    // filling one.
    const int full = ::open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    opened_.push_back(full);
    std::byte bytes[512] = {};
    EXPECT_EQ(posixFileSystem.write(full, bytes, 512), 0u);
}

// Touched from a signal handler, where a lock-free atomic is one of the few things that may be
// changed.
std::atomic<int> interruptions{0};
void countInterruption(int) {
    interruptions.fetch_add(1, std::memory_order_relaxed);
}

// A signal handled without SA_RESTART interrupts a write that waits for room in a full pipe
// before it moved a byte, which then fails with EINTR: writeAll tries again, and every byte
// arrives in order.
TEST(WriteAll, InterruptedWritesAreTriedAgain) {
    // The braces zero sa_flags, so SA_RESTART is off. With it the kernel would resume the write by
    // itself and EINTR would never reach writeAll.
    struct sigaction action {};
    action.sa_handler = countInterruption;
    sigemptyset(&action.sa_mask);
    struct sigaction previous {};
    ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    // Filled to the last byte, so that the first write waits.
    const int flags = ::fcntl(pipeEnds[1], F_GETFL);
    // Non-blocking for the fill only: the loop ends when a write is refused for want of room,
    // where a blocking write would hang with no reader running yet.
    ASSERT_EQ(::fcntl(pipeEnds[1], F_SETFL, flags | O_NONBLOCK), 0);
    std::size_t filled = 0;
    for (char byte = 'f'; ::write(pipeEnds[1], &byte, 1) == 1;) ++filled;
    // Blocking again before writeAll, which must wait in the full pipe for the signals to find it
    // there.
    ASSERT_EQ(::fcntl(pipeEnds[1], F_SETFL, flags), 0);
    // 262144 bytes are more than a Linux pipe holds by default, so the text passes through only
    // while the reader drains it.
    std::string text(1 << 18, '\0');
    // The pattern repeats every 251 bytes, which does not divide the 4096-byte chunk, so a lost or
    // swapped chunk changes the text. For example, i = 36 gives 252 % 251 = 1.
    for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>(i * 7 % 251);
    // Taken here, on the thread that will write; inside the lambda it would name the reader.
    const pthread_t writer = pthread_self();
    std::string received;
    std::thread reader([&] {
        // All three signals are sent before the first read, while the pipe is still full. The
        // pauses give the writer time to block again and keep the signals apart, since equal
        // pending signals merge into one and the count would fall below 3.
        for (int i = 0; i < 3; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            pthread_kill(writer, SIGUSR1);
        }
        char chunk[4096];
        for (ssize_t n; (n = ::read(pipeEnds[0], chunk, sizeof chunk)) > 0;)
            received.append(chunk, static_cast<std::size_t>(n));
    });
    const bool whole = writeAll(pipeEnds[1], text);
    ::close(pipeEnds[1]);
    // The write end has to be closed before this join: the reader stops when read returns 0, which
    // a pipe gives only once no writer is left.
    reader.join();
    ::close(pipeEnds[0]);
    // Put back after the join, when no more signals can come; the default action of SIGUSR1 would
    // end the process.
    sigaction(SIGUSR1, &previous, nullptr);
    EXPECT_TRUE(whole);
    EXPECT_EQ(interruptions.load(), 3);
    // The filler bytes lie ahead of the text in the pipe, so they are part of what must arrive.
    // EXPECT_TRUE keeps a mismatch from printing both long strings.
    EXPECT_TRUE(received == std::string(filled, 'f') + text)
        << received.size() << " of " << filled + text.size() << " bytes";
}

TEST(WriteAll, ShortOnlyWhereTheHostRefusesTheRest) {
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full on this host";
    const int full = ::open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    EXPECT_FALSE(writeAll(full, "text"));
    // An empty text asks for no room, so even a full device counts as success.
    EXPECT_TRUE(writeAll(full, ""));
    ::close(full);
}

// What the create would say, with the directory left as it was.
TEST_F(PosixFiles, CheckCreateAnswersAsTheCreateWouldAndChangesNothing) {
    writeFile(dir.file("old.IMG"), "an older picture");
    std::filesystem::create_directory(dir.file("folder"));
    struct Case {
        const char* name;
        std::string path;
        int error;
    };
    // The expected values are errno numbers, 0 for a create that would succeed, not DosError
    // values.
    const Case cases[] = {
        {"ExistingFile", dir.file("old.IMG"), 0},
        {"NewFile", dir.file("new.IMG"), 0},
        {"MissingDirectory", dir.file("nodir/new.IMG"), ENOENT},
        {"FileAsDirectory", dir.file("old.IMG/new.IMG"), ENOTDIR},
        {"Directory", dir.file("folder"), EISDIR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(posixFileSystem.checkCreate(c.path.c_str()), c.error);
    }
    EXPECT_EQ(readFile(dir.file("old.IMG")), "an older picture");
    EXPECT_FALSE(std::filesystem::exists(dir.file("new.IMG")));
    // The real creates come last because they empty old.IMG and make new.IMG, which the checks
    // above need untouched. Running the same table through both calls ties the forecast to the
    // outcome.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const OpenResult result = created(c.path);
        EXPECT_EQ(result.fd >= 0, c.error == 0);
        EXPECT_EQ(result.errorNumber, c.error);
    }
}

TEST_F(PosixFiles, TransferSizeIsTheFileSystemsPreferredSize) {
    const std::string path = dir.file("scene.nff");
    writeFile(path, "v\n");
    const OpenResult scene = openedForReading(path);
    ASSERT_GE(scene.fd, 0);
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The expected size is asked of the host by path, so the test holds on a file system of any
    // block size.
    EXPECT_EQ(posixFileSystem.transferSize(scene.fd), static_cast<std::uint32_t>(info.st_blksize));
    // A descriptor that is not open gives 0 for an unknown size.
    EXPECT_EQ(posixFileSystem.transferSize(-1), 0u);
}

TEST_F(PosixFiles, SameFileByAnyNameButNotAnother) {
    const std::string scene = dir.file("pic.IMG");
    writeFile(scene, "v\n");
    writeFile(dir.file("other.IMG"), "v\n");  // same bytes, another file
    std::filesystem::create_hard_link(scene, dir.file("hard.IMG"));
    std::filesystem::create_symlink(scene, dir.file("soft.IMG"));
    const OpenResult open = openedForReading(scene);
    ASSERT_GE(open.fd, 0);
    struct Case {
        const char* name;
        std::string path;
        bool same;
    };
    // Two links reach the one file by different means: the hard link is a second directory entry
    // for it, the symbolic link has to be followed. A path that names nothing is simply not the
    // same file.
    const Case cases[] = {
        {"ItsOwnName", scene, true},
        {"DotInPath", (dir.path() / "." / "pic.IMG").string(), true},
        {"HardLink", dir.file("hard.IMG"), true},
        {"SymbolicLink", dir.file("soft.IMG"), true},
        {"OtherFile", dir.file("other.IMG"), false},
        {"MissingFile", dir.file("missing.IMG"), false},
        {"Directory", dir.path().string(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(posixFileSystem.isSameFile(open.fd, c.path.c_str()), c.same);
    }
}

}  // namespace
}  // namespace morvante::testing
