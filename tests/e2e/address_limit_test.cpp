// A host that limits the address space still gets its picture, from a smaller arena, and one
// that leaves not even the least arena gets a reason.
#include <gtest/gtest.h>

#include <string>

#include "support/e2e_helpers.h"

namespace morvante::testing {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;  // the sanitizer's own reservations exceed any such limit
#else
constexpr bool kSanitized = false;
#endif

// The binary on scene.nff in `dir` under "ulimit -v kibibytes".
ProcessResult runWithAddressLimit(const TempDir& dir, long kibibytes) {
    const std::string command = "ulimit -v " + std::to_string(kibibytes) + " && exec '" +
                                std::string(MORVANTE_BINARY) + "' scene.nff";
    return runProcess({"/bin/sh", "-c", command}, dir.path().string());
}

TEST(AddressLimit, RunSucceedsBelowTheDefaultArena) {
    if (kSanitized)
        GTEST_SKIP() << "an address-space limit cannot hold a sanitized process";
    TempDir dir;
    writeFile(dir.file("scene.nff"), viewBlock(2, 2) + "f 1 0 0 1 0 0 0 1\ns 0 0 0 1\n");
    // 400 MB: less than the 1 GiB arena the run asks for first.
    const ProcessResult result = runWithAddressLimit(dir, 400000);
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_EQ(maskDurations(result.out), successTranscript({}));
    EXPECT_EQ(decodeImage(readFile(dir.file("scene.IMG"))).pixels.size(), 4u);
}

TEST(AddressLimit, NoWorkingMemorySaysHowMuchWasWanted) {
    if (kSanitized)
        GTEST_SKIP() << "an address-space limit cannot hold a sanitized process";
    TempDir dir;
    writeFile(dir.file("scene.nff"), viewBlock(1, 1));
    // 12 MB: room for the program, not for the least arena of 16 MiB.
    const ProcessResult result = runWithAddressLimit(dir, 12000);
    EXPECT_EQ(result.out, parsingShown() + "\rNot enough memory!\r\n\a");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              "morvante: scene.nff: no working memory: not even 16 MiB of address "
              "space could be reserved\n");
}

}  // namespace
}  // namespace morvante::testing
