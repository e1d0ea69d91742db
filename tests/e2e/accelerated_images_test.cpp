// The built binary with its accelerated walks against --chain-walk, the plain walks over the
// chain: the same console text, exit status and image bytes for the shared scenes in every
// bounding mode.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/e2e_helpers.h"
#include "support/shared_scenes.h"

namespace morvante::testing {
namespace {

namespace fs = std::filesystem;

const fs::path kSceneFolder = MORVANTE_SHARED_SCENES;

// The small scenes the shared folder's README marks for tests.
const std::vector<std::string> kTestScenes = {"balls-s2", "gears-s1", "jacks-s2",  "lattice-s2",
                                              "mount-s3", "rings-s1", "shells-s1", "teapot-s2",
                                              "tetra-s3", "tree-s5"};
constexpr int kReducedSide = 40;

// The scene, its "resolution" line replaced when `side` is not 0.
std::string sceneText(const std::string& name, int side) {
    const std::string text = readFile((kSceneFolder / (name + ".nff")).string());
    return side == 0 ? text : withResolution(text, side, side);
}

std::string testName(const std::string& scene) {
    std::string name;
    for (const char c : scene)
        if (std::isalnum(static_cast<unsigned char>(c)))
            name += c;
    return name;
}

struct Render {
    int status;
    std::string console;
    std::string image;
};

Render render(const std::string& name, int side, const std::vector<std::string>& switches) {
    TempDir dir;
    writeFile(dir.file(name + ".nff"), sceneText(name, side));
    std::vector<std::string> args{name + ".nff"};
    args.insert(args.end(), switches.begin(), switches.end());
    const ProcessResult result = runIn(dir.path().string(), args);
    return {result.status, maskDurations(result.out), readFile(dir.file(name + ".IMG"))};
}

void expectSameAsChainWalk(const std::string& name, int side) {
    if (!fs::is_directory(kSceneFolder))
        GTEST_SKIP() << "no shared scenes at " << kSceneFolder;
    for (const char* mode : {"-bn", "-bs", "-bb", ""}) {
        SCOPED_TRACE(std::string(name) + " " + mode);
        std::vector<std::string> switches;
        if (*mode != '\0')
            switches.push_back(mode);
        const Render accelerated = render(name, side, switches);
        switches.push_back("--chain-walk");
        const Render chain = render(name, side, switches);
        EXPECT_EQ(accelerated.status, 0);
        EXPECT_EQ(accelerated.status, chain.status);
        EXPECT_EQ(accelerated.console, chain.console);
        EXPECT_FALSE(accelerated.image.empty());
        EXPECT_TRUE(accelerated.image == chain.image) << "the images differ";
    }
}

class AcceleratedImages : public ::testing::TestWithParam<std::string> {};

TEST_P(AcceleratedImages, SameAsChainWalkReduced) {
    expectSameAsChainWalk(GetParam(), kReducedSide);
}

INSTANTIATE_TEST_SUITE_P(Scenes, AcceleratedImages, ::testing::ValuesIn(kTestScenes),
                         [](const auto& row) { return testName(row.param); });

// Every shared scene at the resolution it asks for: minutes of chain walks.
class AcceleratedImagesFull : public ::testing::TestWithParam<std::string> {};

TEST_P(AcceleratedImagesFull, SameAsChainWalkLong) {
    if (std::getenv("MORVANTE_LONG_TESTS") == nullptr)
        GTEST_SKIP() << "a long check: make test-long runs it";
    expectSameAsChainWalk(GetParam(), 0);
}

INSTANTIATE_TEST_SUITE_P(Scenes, AcceleratedImagesFull, ::testing::ValuesIn(sharedSceneNames()),
                         [](const auto& row) { return testName(row.param); });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(AcceleratedImagesFull);

}  // namespace
}  // namespace morvante::testing
