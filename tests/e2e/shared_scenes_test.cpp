// Smoke runs of the binary over the shared procedural scenes at a reduced resolution.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/e2e_helpers.h"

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

// The scene files of the shared folder, sorted; none when the folder is absent.
std::vector<std::string> sharedSceneNames() {
    std::vector<std::string> names;
    if (!fs::is_directory(kSceneFolder))
        return names;
    for (const auto& entry : fs::directory_iterator(kSceneFolder)) {
        if (entry.path().extension() == ".nff")
            names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// "balls-s2.nff" becomes "BallsS2".
std::string testNameOf(const std::string& fileName) {
    std::string name;
    bool upper = true;
    for (const char c : fileName.substr(0, fileName.find('.'))) {
        if (!std::isalnum(static_cast<unsigned char>(c))) {
            upper = true;
            continue;
        }
        name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
        upper = false;
    }
    return name;
}

TEST(SharedScenes, FolderIsThere) {
    if (!fs::is_directory(kSceneFolder))
        GTEST_SKIP() << "no shared scenes at " << kSceneFolder;
    EXPECT_FALSE(sharedSceneNames().empty()) << "no .nff file in " << kSceneFolder;
}

class SharedScene : public ::testing::TestWithParam<std::string> {};

TEST_P(SharedScene, RendersSmall) {
    const std::string& name = GetParam();
    TempDir dir;
    writeFile(dir.file(name), atReducedResolution(readFile((kSceneFolder / name).string())));
    const ProcessResult result = runIn(dir.path().string(), {name});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(maskCounts(maskDurations(result.out)), maskCounts(successTranscript({})));
    const DecodedImage image =
        decodeImage(readFile(dir.file(fs::path(name).stem().string() + ".IMG")));
    EXPECT_EQ(image.fault, "");
    EXPECT_EQ(image.width, std::uint32_t{kSide});
    EXPECT_EQ(image.height, std::uint32_t{kSide});
    EXPECT_EQ(image.pixels.size(), std::size_t{kSide * kSide});
}

INSTANTIATE_TEST_SUITE_P(Files, SharedScene, ::testing::ValuesIn(sharedSceneNames()),
                         [](const auto& row) { return testNameOf(row.param); });
// A clone without the shared folder has no scene to instantiate the test with.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(SharedScene);

}  // namespace
}  // namespace morvante::testing
