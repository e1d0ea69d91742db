// A scene large enough to be parsed in pieces on several threads, through the built binary:
// the same console, picture, warnings and status as on one thread, which parses line by line.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/e2e_helpers.h"

namespace morvante::testing {
namespace {

// Some 5 MB of small spheres on a grid (a run parses files from 4 MiB on in pieces), with
// polygons among them, and `tail` at the end.
std::string largeScene(const std::string& tail) {
    std::string text = viewBlock(8, 8) + "l 0 0 -5\nl 1 1 -5 0.5 0.5 0.5\nf 1 0.5 0 1 0 0 0 1\n";
    for (int i = 0; i < 160000; ++i) {
        const int x = i % 400 - 200;
        const int y = i / 400 - 150;
        text += "s " + std::to_string(x * 0.01) + " " + std::to_string(y * 0.01) + " 1 0.004\n";
        if (i % 1000 == 0)
            text += "p 3\n0 0 2\n1 0 2\n0 1 2\n";
    }
    return text + tail;
}

ProcessResult render(const TempDir& dir, const std::string& threads) {
    return runMorvanteBinary({"scene.nff", threads}, dir.path().string());
}

TEST(LargeScene, InPiecesAsOnOneThread) {
    const struct {
        const char* name;
        std::string tail;
    } cases[] = {
        {"plain", ""},
        {"malformed line at the end", "s 0 0 0\n"},
        {"comment in the middle", "# a note\ns 0 0 3 0.5\n"},
        {"refused line at the end", "t 1 2 3\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string scene = largeScene(c.tail);
        ASSERT_GE(scene.size(), std::size_t{4} << 20);
        writeFile(dir.file("scene.nff"), scene);
        const ProcessResult one = render(dir, "-j1");
        const std::string oneImage = readFile(dir.file("scene.IMG"));
        std::filesystem::remove(dir.file("scene.IMG"));
        const ProcessResult many = render(dir, "-j4");
        EXPECT_EQ(many.status, one.status);
        EXPECT_EQ(maskDurations(many.out), maskDurations(one.out));
        EXPECT_EQ(many.err, one.err);
        EXPECT_EQ(readFile(dir.file("scene.IMG")), oneImage);
    }
}

}  // namespace
}  // namespace morvante::testing
