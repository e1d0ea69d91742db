// A run started with a standard stream closed: no file of ours takes the stream's number, so
// the console text never goes into the picture and the picture is what it always is.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "support/e2e_helpers.h"

namespace morvante::testing {
namespace {

// Lit and shaded, so that the image has many runs and a stray byte anywhere shows.
const std::string kScene = "b 0.1 0.2 0.3\n" + viewBlock(24, 16) +
                           "l -4 6 -8\nf 0.9 0.4 0.2 0.7 0.3 20 0 1\ns 0 0 0 1.4\ns 1.5 1 1 0.6\n";

// The scene again, with a form feed that cuts off its last line: a warning at the end of the
// run, which must reach no file either.
const std::string kCutScene = kScene + "\f s 9 9 9 1\n";
const std::string kCutWarning =
    "morvante: scene.nff: line 13: warning: the control byte 0x0C ends the input there; the "
    "rest of the file is not read\n";

std::string referenceImage(const std::string& scene) {
    TempDir dir;
    writeFile(dir.file("scene.nff"), scene);
    runMorvanteBinary({"scene.nff"}, dir.path().string());
    return readFile(dir.file("scene.IMG"));
}

struct ClosedCase {
    const char* name;
    std::vector<int> closed;
};

const ClosedCase kClosedCases[] = {
    {"Input", {0}}, {"Output", {1}}, {"Error", {2}}, {"OutputAndError", {1, 2}}, {"All", {0, 1, 2}},
};

// The case name, instead of the bytes of the whole row, in test listings.
void PrintTo(const ClosedCase& c, std::ostream* out) {
    *out << c.name;
}

class ClosedStream : public ::testing::TestWithParam<ClosedCase> {};

TEST_P(ClosedStream, PictureAndTranscriptAsEver) {
    const ClosedCase& c = GetParam();
    const auto isClosed = [&](int fd) {
        return std::find(c.closed.begin(), c.closed.end(), fd) != c.closed.end();
    };
    for (const std::string& scene : {kScene, kCutScene}) {
        SCOPED_TRACE(scene == kScene ? "whole scene" : "scene cut short by a form feed");
        const std::string expected = referenceImage(scene);
        ASSERT_EQ(decodeImage(expected).fault, "");
        TempDir dir;
        writeFile(dir.file("scene.nff"), scene);
        const ProcessResult result =
            runMorvanteBinary({"scene.nff"}, dir.path().string(), {c.closed});
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(readFile(dir.file("scene.IMG")), expected) << "the picture took in other bytes";
        EXPECT_EQ(readFile(dir.file("scene.nff")), scene);
        if (!isClosed(1)) {
            EXPECT_EQ(maskDurations(result.out), successTranscript({true, true, 0, 0}));
        }
        if (!isClosed(2)) {
            EXPECT_EQ(result.err, scene == kScene ? "" : kCutWarning);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ClosedStream, ::testing::ValuesIn(kClosedCases),
                         [](const auto& row) { return std::string(row.param.name); });

// A failing run with standard error closed: the message has nowhere to go, and the scene,
// which then holds descriptor 2 no more, is left as it was.
TEST(ClosedStream, FailureWithErrorClosedTouchesNoFile) {
    TempDir dir;
    const std::string scene = viewBlock(1, 1) + "t 1 2 3\n";
    writeFile(dir.file("scene.nff"), scene);
    const ProcessResult result = runMorvanteBinary({"scene.nff"}, dir.path().string(), {{2}});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, parsingShown() + "error in line 8\r\n");
    EXPECT_EQ(readFile(dir.file("scene.nff")), scene);
    EXPECT_FALSE(std::filesystem::exists(dir.file("scene.IMG")));
}

}  // namespace
}  // namespace morvante::testing
