// Smoke runs of the binary over the shared procedural scenes and our examples, reduced in size.
#include "support/shared_scenes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/e2e_helpers.h"

namespace morvante::testing {
namespace {

namespace fs = std::filesystem;

constexpr int kSide = 16;

// The scene with its "resolution" line asking for kSide × kSide instead.
std::string atReducedResolution(const std::string& scene) {
    std::istringstream lines(scene);
    std::string result;
    for (std::string line; std::getline(lines, line);) {
        const std::size_t first = line.find_first_not_of(" \t");
        if (first != std::string::npos && line.compare(first, 4, "reso") == 0) {
            line = "resolution " + std::to_string(kSide) + " " + std::to_string(kSide);
        }
        result += line + "\n";
    }
    return result;
}

// The counts depend on the scene; their lines and everything else must be there.
std::string maskCounts(std::string text) {
    return maskDigitsAfter(maskDigitsAfter(std::move(text), "Bounding spheres: "),
                           "Bounding boxes: ");
}

const fs::path kSceneFolder = MORVANTE_SHARED_SCENES;
const fs::path kExampleFolder = MORVANTE_EXAMPLES;

// The paths of the scene files in `folder`, sorted; none when the folder is absent.
std::vector<std::string> scenePathsIn(const fs::path& folder) {
    std::vector<std::string> paths;
    if (!fs::is_directory(folder))
        return paths;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() == ".nff")
            paths.push_back(entry.path().string());
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

// "balls-s2.nff" becomes "BallsS2".
std::string testNameOfFile(const std::string& path) {
    const std::string file = fs::path(path).filename().string();
    return testNameOf(file.substr(0, file.find('.')));
}

TEST(SharedScenes, FolderIsThere) {
    if (!fs::is_directory(kSceneFolder))
        GTEST_SKIP() << "no shared scenes at " << kSceneFolder;
    EXPECT_FALSE(scenePathsIn(kSceneFolder).empty()) << "no .nff file in " << kSceneFolder;
}

// The scene at `path`, reduced, rendered in `dir` with `args` after its name.
ProcessResult renderReduced(const TempDir& dir, const std::string& path,
                            const std::vector<std::string>& switches = {}) {
    const std::string name = fs::path(path).filename().string();
    writeFile(dir.file(name), atReducedResolution(readFile(path)));
    std::vector<std::string> args{name};
    args.insert(args.end(), switches.begin(), switches.end());
    return runIn(dir.path().string(), args);
}

std::string imageOf(const TempDir& dir, const std::string& path) {
    return readFile(dir.file(fs::path(path).stem().string() + ".IMG"));
}

class SharedScene : public ::testing::TestWithParam<std::string> {};

TEST_P(SharedScene, RendersSmall) {
    const std::string& path = GetParam();
    TempDir dir;
    const ProcessResult result = renderReduced(dir, path);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(maskCounts(maskDurations(result.out)), maskCounts(successTranscript({})));
    const DecodedImage image = decodeImage(imageOf(dir, path));
    EXPECT_EQ(image.fault, "");
    EXPECT_EQ(image.width, std::uint32_t{kSide});
    EXPECT_EQ(image.height, std::uint32_t{kSide});
    EXPECT_EQ(image.pixels.size(), std::size_t{kSide * kSide});
}

INSTANTIATE_TEST_SUITE_P(Files, SharedScene, ::testing::ValuesIn(scenePathsIn(kSceneFolder)),
                         [](const auto& row) { return testNameOfFile(row.param); });
INSTANTIATE_TEST_SUITE_P(Examples, SharedScene, ::testing::ValuesIn(scenePathsIn(kExampleFolder)),
                         [](const auto& row) { return testNameOfFile(row.param); });
// A clone without the shared folder has no scene to instantiate the test with.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(SharedScene);

class ExampleScene : public ::testing::TestWithParam<std::string> {};

// Bounding volumes change the time of a render, never its picture.
TEST_P(ExampleScene, SameImageInEveryBoundingMode) {
    const std::string& path = GetParam();
    TempDir dir;
    ASSERT_EQ(renderReduced(dir, path, {"-bn"}).status, 0);
    const std::string unbounded = imageOf(dir, path);
    for (const char* mode : {"-bs", "-bb", ""}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(renderReduced(dir, path, {mode}).status, 0);
        EXPECT_TRUE(imageOf(dir, path) == unbounded);
    }
}

INSTANTIATE_TEST_SUITE_P(Examples, ExampleScene, ::testing::ValuesIn(scenePathsIn(kExampleFolder)),
                         [](const auto& row) { return testNameOfFile(row.param); });

}  // namespace
}  // namespace morvante::testing
