// The default output of every shared scene against the golden digests of the plain build, and
// the switches that must not change it: -a1 anywhere, -c where a scene has no cones.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/e2e_helpers.h"
#include "support/sha256.h"
#include "support/shared_scenes.h"

namespace morvante::testing {
namespace {

namespace fs = std::filesystem;

const fs::path kSceneFolder = MORVANTE_SHARED_SCENES;
const fs::path kGoldenFile = fs::path(MORVANTE_SHARED_GOLDEN) / "spd-32.sha256";

// "DIGEST  scene mode status=N" by "scene mode".
std::map<std::string, std::string> readGolden() {
    std::map<std::string, std::string> lines;
    std::ifstream in(kGoldenFile);
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string digest, scene, mode, status;
        if (fields >> digest >> scene >> mode >> status)
            lines[scene + " " + mode] = digest + " " + status;
    }
    return lines;
}

struct Render {
    int status;
    std::string console;  // durations masked
    std::string image;
};

Render render(const TempDir& dir, const std::string& name, const std::vector<std::string>& extra) {
    std::vector<std::string> args{name + ".nff"};
    args.insert(args.end(), extra.begin(), extra.end());
    fs::remove(dir.file(name + ".IMG"));
    const ProcessResult result = runIn(dir.path().string(), args);
    return {result.status, maskDurations(result.out), readFile(dir.file(name + ".IMG"))};
}

class GoldenScene : public ::testing::TestWithParam<std::string> {};

TEST_P(GoldenScene, DefaultOutputIsTheGoldenOne) {
    if (!fs::is_regular_file(kGoldenFile))
        GTEST_SKIP() << "no golden digests at " << kGoldenFile;
    const std::map<std::string, std::string> golden = readGolden();
    const std::string& name = GetParam();
    const fs::path path = kSceneFolder / (name + ".nff");
    const std::string text = readFile(path.string());
    TempDir dir;
    writeFile(dir.file(name + ".nff"), withResolution(text, 32, 32));
    const bool hasCones = text.find("\nc") != std::string::npos;
    for (const char* mode : {"bn", "bs", "bb", "default"}) {
        SCOPED_TRACE(mode);
        const std::vector<std::string> modeSwitch =
            std::string(mode) == "default" ? std::vector<std::string>{}
                                           : std::vector<std::string>{std::string("-") + mode};
        const Render plain = render(dir, name, modeSwitch);
        const auto line = golden.find(name + " " + mode);
        ASSERT_NE(line, golden.end()) << "no golden line";
        EXPECT_EQ(sha256Hex(plain.image) + " status=" + std::to_string(plain.status), line->second);
        // One sample per side is the system's own picture, and cones change nothing where
        // there are none: the same console bytes, status and image. The bounding modes are
        // told apart by the digests already; the default mode stands for them here.
        if (std::string(mode) != "default")
            continue;
        std::vector<std::vector<std::string>> sameAsPlain = {{"-a1"}};
        if (!hasCones)
            sameAsPlain.push_back({"-c"});
        for (std::vector<std::string> extra : sameAsPlain) {
            SCOPED_TRACE(extra.front());
            extra.insert(extra.end(), modeSwitch.begin(), modeSwitch.end());
            const Render other = render(dir, name, extra);
            EXPECT_EQ(other.status, plain.status);
            EXPECT_EQ(other.console, plain.console);
            EXPECT_TRUE(other.image == plain.image);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Files, GoldenScene, ::testing::ValuesIn(sharedSceneNames()),
                         [](const auto& row) { return testNameOf(row.param); });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(GoldenScene);

TEST(Sha256, KnownDigests) {
    EXPECT_EQ(sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // 56 bytes: the length no longer fits the first block.
    EXPECT_EQ(sha256Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

}  // namespace
}  // namespace morvante::testing
