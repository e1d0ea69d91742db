// The files a run removes should it fail or a signal end it.
#include "io/pending_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/temp_dir.h"

namespace morvante::testing {
namespace {

namespace fs = std::filesystem;

// Three files cover the three fates of an entry: removed after a failure, removed only after a
// signal, and dropped before either.
TEST(PendingFiles, AFailureRemovesTheTemporaryFilesAndASignalEveryOne) {
    TempDir dir;
    const std::string temporary = dir.file(".out.png.abc123");
    const std::string band = dir.file("scene.r00000-00009.IMG");
    const std::string whole = dir.file("whole.png");
    for (const std::string& path : {temporary, band, whole}) writeFile(path, "bytes");
    PendingFiles pending;
    ASSERT_NE(pending.add(temporary.c_str(), PendingFiles::Removed::onFailureOrSignal),
              PendingFiles::kNone);
    ASSERT_NE(pending.add(band.c_str(), PendingFiles::Removed::onSignal), PendingFiles::kNone);
    const int wholeSlot = pending.add(whole.c_str(), PendingFiles::Removed::onFailureOrSignal);
    // drop takes the entry off the list, so whole.png outlives both removals though it was added
    // the same way as the temporary file.
    pending.drop(wholeSlot);  // it became whole

    // The failure comes first because a signal removes files of either kind, which would leave
    // nothing to tell the two calls apart.
    pending.removeAfterFailure();
    EXPECT_FALSE(fs::exists(temporary));
    EXPECT_TRUE(fs::exists(band)) << "a band a failure cut short stays as far as written";
    pending.removeAfterSignal();
    EXPECT_FALSE(fs::exists(band));
    EXPECT_TRUE(fs::exists(whole));
}

TEST(PendingFiles, SlotsAreReusedAndNoneIsGivenPastTheLast) {
    PendingFiles pending;
    int slots[4];
    // Four entries fill the list, so the add after the loop has no slot to get.
    for (int& slot : slots) {
        slot = pending.add("/nonexistent/a", PendingFiles::Removed::onSignal);
        ASSERT_NE(slot, PendingFiles::kNone);
    }
    EXPECT_EQ(pending.add("/nonexistent/b", PendingFiles::Removed::onSignal), PendingFiles::kNone);
    pending.drop(slots[2]);
    // slots[2] is the one free slot, so the new entry must land there.
    EXPECT_EQ(pending.add("/nonexistent/c", PendingFiles::Removed::onSignal), slots[2]);
    const std::string tooLong(PATH_MAX, 'x');
    // A slot is freed first so that the refusal below can come only from the length: PATH_MAX
    // characters leave no room for the closing null.
    pending.drop(slots[0]);
    EXPECT_EQ(pending.add(tooLong.c_str(), PendingFiles::Removed::onSignal), PendingFiles::kNone);
}

}  // namespace
}  // namespace morvante::testing
