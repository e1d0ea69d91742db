// MORVANTE_KERNEL: each kernel the processor runs gives the bytes of the plain chain walk, and
// a value that names no kernel this processor runs ends the run before anything is printed.
#include "accel/walk_kernel.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/e2e_helpers.h"
#include "support/shared_scenes.h"

namespace morvante::testing {
namespace {

namespace fs = std::filesystem;

struct Render {
    int status;
    std::string console;
    std::string errors;
    std::string image;
    // Taken from the file's existence rather than its contents, so an empty image file still
    // counts as written.
    bool imageWritten;
};

// The scene rendered in a fresh folder with MORVANTE_KERNEL=kernel (as given, even empty), or
// without the variable.
Render render(const std::optional<std::string>& kernel, const std::string& scene,
              const std::vector<std::string>& switches) {
    TempDir dir;
    writeFile(dir.file("scene.nff"), scene);
    // env changes the variable for the child process alone; with -u it also removes a value the
    // tests themselves inherited, so the run without a kernel does not depend on the caller's
    // environment.
    std::vector<std::string> argv{"/usr/bin/env"};
    // An optional holding "" still passes "MORVANTE_KERNEL=", which sets the variable to nothing;
    // only nullopt removes it.
    if (kernel)
        argv.push_back("MORVANTE_KERNEL=" + *kernel);
    else
        argv.insert(argv.end(), {"-u", "MORVANTE_KERNEL"});
    argv.insert(argv.end(), {MORVANTE_BINARY, "scene.nff"});
    argv.insert(argv.end(), switches.begin(), switches.end());
    const ProcessResult result = runProcess(argv, dir.path().string());
    // Durations differ from run to run, so they are masked before callers compare console text
    // exactly.
    return {result.status, maskDurations(result.out), result.err, readFile(dir.file("scene.IMG")),
            fs::exists(dir.file("scene.IMG"))};
}

// Scenes of every kind of object and both kinds of volume, small enough to render in every
// mode with the chain walk.
std::vector<std::string> scenes() {
    // The gallery must stay first: other tests take scenes().front(). It keeps its own resolution
    // here, so callers scale it themselves.
    std::vector<std::string> texts{readFile(std::string(MORVANTE_EXAMPLES) + "/gallery.nff")};
    const fs::path shared = MORVANTE_SHARED_SCENES;
    for (const char* name : {"balls-s2", "gears-s1", "teapot-s2", "rings-s1", "mount-s3"}) {
        const fs::path file = shared / (std::string(name) + ".nff");
        // A shared scene that is not there is skipped without a failure, so the list may hold the
        // gallery alone.
        if (fs::exists(file))
            texts.push_back(withResolution(readFile(file.string()), 48, 48));
    }
    return texts;
}

// One chain walk render per scene and mode is the reference for every kernel and thread count.
// With six scenes and two runnable kernels that makes 6 * 4 * (1 + 2 * 2) = 120 renders, hence the
// small images.
TEST(WalkKernel, EveryKernelGivesTheChainWalksBytes) {
    const std::vector<std::string> texts = scenes();
    for (std::size_t s = 0; s < texts.size(); ++s) {
        const std::string scene = withResolution(texts[s], 48, 48);
        for (const char* mode : {"-bn", "-bs", "-bb", ""}) {
            std::vector<std::string> switches;
            // The empty mode stands for no switch at all; pushed as it is, it would reach the
            // program as an empty argument.
            if (*mode != '\0')
                switches.push_back(mode);
            std::vector<std::string> chainSwitches = switches;
            chainSwitches.push_back("--chain-walk");
            const Render chain = render(std::nullopt, scene, chainSwitches);
            ASSERT_EQ(chain.status, 0) << chain.errors;
            // Two empty images would compare equal and prove nothing.
            ASSERT_FALSE(chain.image.empty());
            for (const WalkKernel kernel : runnableKernels()) {
                SCOPED_TRACE("scene " + std::to_string(s) + " " + mode + " " + kernelName(kernel));
                for (const unsigned threads : {1u, 3u}) {
                    std::vector<std::string> withThreads = switches;
                    withThreads.push_back("-j" + std::to_string(threads));
                    const Render fast = render(kernelName(kernel), scene, withThreads);
                    EXPECT_EQ(fast.status, chain.status);
                    EXPECT_EQ(fast.console, chain.console);
                    EXPECT_EQ(fast.errors, "");
                    // Compared inside EXPECT_TRUE so that a failure does not print both binary
                    // images.
                    EXPECT_TRUE(fast.image == chain.image) << "the images differ";
                }
            }
        }
    }
}

// Set but empty, the variable says nothing, as when it is not set.
TEST(WalkKernel, EmptyValueIsLikeNoValue) {
    const std::string scene = withResolution(scenes().front(), 32, 32);
    const Render unset = render(std::nullopt, scene, {});
    const Render empty = render("", scene, {});
    // Both statuses are held against 0, as two runs failing alike would otherwise agree.
    EXPECT_EQ(unset.status, 0);
    EXPECT_EQ(empty.status, 0);
    EXPECT_EQ(empty.console, unset.console);
    EXPECT_EQ(empty.errors, "");
    EXPECT_TRUE(empty.image == unset.image);
}

struct RefusedCase {
    const char* name;
    const char* value;
    const char* message;
};

// The messages are matched to the byte: case counts, blanks are not trimmed, and the quotes show
// where the value ends.
const RefusedCase kRefused[] = {
    {"Unknown", "avx512", "morvante: MORVANTE_KERNEL must be sse2 or avx2, not \"avx512\"\n"},
    {"UpperCase", "SSE2", "morvante: MORVANTE_KERNEL must be sse2 or avx2, not \"SSE2\"\n"},
    {"TrailingBlank", "sse2 ", "morvante: MORVANTE_KERNEL must be sse2 or avx2, not \"sse2 \"\n"},
};

class WalkKernelRefused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(WalkKernelRefused, EndsBeforeAnythingIsPrinted) {
    const Render refused = render(GetParam().value, scenes().front(), {});
    EXPECT_EQ(refused.status, 64);
    EXPECT_EQ(refused.errors, GetParam().message);
    EXPECT_EQ(refused.console, "");
    EXPECT_FALSE(refused.imageWritten);
}

// The case's name becomes the test's suffix, as in EndsBeforeAnythingIsPrinted/UpperCase, so names
// must be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Values, WalkKernelRefused, ::testing::ValuesIn(kRefused),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace morvante::testing
