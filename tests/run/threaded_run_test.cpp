// Whole runs in process on several threads: a short write anywhere ends the run as with one
// thread, with the same bytes in the file; the -v block goes to standard error alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "run/run_sequence.h"
#include "support/e2e_helpers.h"
#include "support/in_process_run.h"
#include "support/temp_dir.h"

namespace morvante::testing {
namespace {

// Spheres in two groups with a light and a mirror: runs of every length.
std::string sceneText(int width, int height) {
    // The size is left to the caller, since it sets how many bytes the image takes and so how many
    // writes a run makes.
    return "b 0.2 0.4 0.6\nv\nfrom 0 0 -20\nat 0 0 0\nup 0 1 0\nangle 40\nhither 1\n"
           "resolution " +
           std::to_string(width) + " " + std::to_string(height) +
           "\nl 5 8 -10\n"
           "f 1 0 0 1 0.4 10 0 1\ns -2 0 0 1.5\ns 0 0 0 0.5\ns 2 0 0 1\n"
           "f 0 1 0 1 0 0 0 1\ns 0 -3 0 1\ns 3 -3 0 1\ns 6 -3 0 1\ns 9 -3 0 1\n";
}

// Writes pass to the file until write number `shortWrite` (from 1), which writes `shortBy`
// bytes fewer. Reached through one pointer, as the file table's functions are plain.
struct WriteLog {
    // Kept from one run to the next, while the fixture sets the write counter back to zero before
    // each run.
    std::size_t shortWrite = 0;  // 0: none
    std::size_t shortBy = 1;
    std::size_t writes = 0;
};
WriteLog* writeLog = nullptr;

// Stands in for the write entry of the file table. The short write passes fewer bytes to the real
// function and returns its result, so the caller sees a count below the one it asked for, as on a
// full disk. It needs shortBy no larger than count, or the unsigned subtraction wraps.
std::size_t loggedWrite(int fd, const std::byte* from, std::size_t count) {
    // Empty writes are not counted, so the write numbers in the faults refer to writes that carry
    // data.
    if (count == 0)
        return 0;
    // Counted before the comparison: the first write is number 1, and a shortWrite of 0 matches
    // none.
    ++writeLog->writes;
    if (writeLog->writes == writeLog->shortWrite)
        return posixFileSystem.write(fd, from, count - writeLog->shortBy);
    return posixFileSystem.write(fd, from, count);
}

// The initializers go by position, so they must keep the order of the members of FileSystem. Only
// the write entry differs from the posix table.
const FileSystem shortWriteFiles = {posixFileSystem.openForReading, posixFileSystem.createEmpty,
                                    posixFileSystem.read,           loggedWrite,
                                    posixFileSystem.close,          posixFileSystem.transferSize,
                                    posixFileSystem.isSameFile};

std::string noVendor() {
    return "";
}

class ThreadedRun : public ::testing::Test {
   protected:
    // loggedWrite uses the pointer without a check, so it has to be set before the first run and
    // stay set through the last one.
    ThreadedRun() { writeLog = &log_; }
    ~ThreadedRun() override { writeLog = nullptr; }

    RunOutcome run(std::uint32_t threads, bool statistics = false) {
        RunSettings settings;
        settings.vendor = noVendor;
        // Small buffers make a small picture take several writes. The sizes worked out in the
        // fault test rest on this 512.
        settings.bufferCapacity = 512;
        Options options;
        options.threads = threads;
        options.statistics = statistics;
        log_.writes = 0;
        return runInProcess("scene.nff", settings, shortWriteFiles, options);
    }

    WriteLog log_;

   private:
    TempWorkingDir dir_;  // the working directory meanwhile
};

TEST_F(ThreadedRun, ShortWriteAnywhereEndsTheRunAsWithOneThread) {
    writeFile("scene.nff", sceneText(160, 120));
    // A run without a fault comes first: it gives the complete file and the number of writes from
    // which the faults are chosen.
    ASSERT_EQ(run(1).status, 0);
    const std::string whole = readFile("scene.IMG");
    const std::size_t writes = log_.writes;
    ASSERT_GE(writes, 6u) << "the picture should take several buffers";
    struct Fault {
        std::size_t write;
        std::size_t shortBy;
    };
    // The size of the last write, which may be a partial buffer. A file of 3000 bytes in 6 writes
    // would give 3000 - 5 * 512 = 440; short by that much, the last write stores nothing.
    const std::size_t lastShortBy = whole.size() - (writes - 1) * 512;
    // The first, an early, a middle and the last two writes, cut by a little or entirely. With at
    // least 6 writes, the middle one is number 3 or later, and number writes - 1 is a full buffer
    // that can lose all 512 bytes.
    const Fault faults[] = {{1, 1},
                            {1, 512},
                            {2, 100},
                            {writes / 2, 3},
                            {writes - 1, 512},
                            {writes, 1},
                            {writes, lastShortBy}};
    for (const Fault& fault : faults) {
        SCOPED_TRACE(::testing::Message()
                     << "write " << fault.write << " short by " << fault.shortBy);
        log_.shortWrite = fault.write;
        log_.shortBy = fault.shortBy;
        const RunOutcome one = run(1);
        const std::string oneImage = readFile("scene.IMG");
        EXPECT_EQ(one.status, 1);
        EXPECT_EQ(one.errors.find("threads:"), std::string::npos) << "-v was not given";
        EXPECT_TRUE(one.console.ends_with("Tracing Disk full!\r\n\a")) << one.console;
        // What the full writes up to the fault would hold, less the missing bytes: write 2 short
        // by 100 leaves 1024 - 100 = 924. The minimum caps the last write, which may not fill its
        // buffer.
        EXPECT_EQ(oneImage.size(), std::min(fault.write * 512, whole.size()) - fault.shortBy);
        EXPECT_TRUE(oneImage == whole.substr(0, oneImage.size()));
        for (const std::uint32_t threads : {2u, 4u, 13u}) {
            SCOPED_TRACE(::testing::Message() << threads << " threads");
            const RunOutcome many = run(threads);
            EXPECT_EQ(many.status, 1);
            EXPECT_EQ(maskDurations(many.console), maskDurations(one.console));
            // The counter stops at the failing write only if no thread wrote more data after it.
            EXPECT_EQ(log_.writes, fault.write) << "written after the short write";
            EXPECT_TRUE(readFile("scene.IMG") == oneImage);
        }
    }
}

TEST_F(ThreadedRun, StatisticsOnlyWithTheSwitchAndNeverOnTheConsole) {
    writeFile("scene.nff", sceneText(32, 24));
    const RunOutcome plain = run(3);
    EXPECT_EQ(plain.status, 0);
    EXPECT_EQ(plain.errors, "");
    const RunOutcome withV = run(3, true);
    EXPECT_EQ(withV.status, 0);
    EXPECT_EQ(maskDurations(withV.console), maskDurations(plain.console));
    // 32 x 24 pixels with one primary ray each make 768.
    EXPECT_NE(withV.errors.find("\nthreads: 3\nprimary rays: 768\n"), std::string::npos)
        << withV.errors;
}

}  // namespace
}  // namespace morvante::testing
