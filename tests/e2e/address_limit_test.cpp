// A host that limits the address space still gets its picture, from a smaller arena.
#include <gtest/gtest.h>

#include <string>

#include "e2e/e2e_helpers.h"

namespace morvante::testing {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;  // the sanitizer's own reservations exceed any such limit
#else
constexpr bool kSanitized = false;
#endif

TEST(AddressLimit, RunSucceedsBelowTheDefaultArena) {
    if (kSanitized)
        GTEST_SKIP() << "an address-space limit cannot hold a sanitized process";
    TempDir dir;
    writeFile(dir.file("scene.nff"), viewBlock(2, 2) + "f 1 0 0 1 0 0 0 1\ns 0 0 0 1\n");
    // 400 MB: less than the 1 GiB arena the run asks for first.
    const std::string command =
        "ulimit -v 400000 && exec '" + std::string(MORVANTE_BINARY) + "' scene.nff";
    const ProcessResult result = runProcess({"/bin/sh", "-c", command}, dir.path().string());
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_EQ(maskDurations(result.out), successTranscript({}));
    EXPECT_EQ(decodeImage(readFile(dir.file("scene.IMG"))).pixels.size(), 4u);
}

}  // namespace
}  // namespace morvante::testing
