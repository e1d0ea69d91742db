// Whole images: with bounding spheres, boxes or both a run writes the bytes it writes without.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "primitives/sphere.h"
#include "scene/records.h"
#include "support/in_process_run.h"
#include "support/shared_scenes.h"
#include "support/temp_dir.h"

namespace morvante::testing {
namespace {

// The long runs go on with MORVANTE_LONG_TESTS set in the environment.
bool longTestsWanted() {
    const char* value = std::getenv("MORVANTE_LONG_TESTS");
    return value != nullptr && *value != '\0' && std::string(value) != "0";
}

struct BoundedMode {
    const char* name;
    const char* switchText;  // empty: no switch, both kinds allowed
};
const BoundedMode kBoundedModes[] = {{"spheres", "-bs"}, {"boxes", "-bb"}, {"both", ""}};

struct Rendered {
    int status = -1;
    std::string console;
    std::string image;
};

// The run's working directory for as long as it lives. The scene is named relative to it:
// the switch search reads the whole command line, and a temporary directory's name could
// hold a "-b".
class InDirectory {
   public:
    explicit InDirectory(const std::filesystem::path& dir)
        : saved_(std::filesystem::current_path()) {
        std::filesystem::current_path(dir);
    }
    ~InDirectory() {
        std::error_code ignored;
        std::filesystem::current_path(saved_, ignored);
    }
    InDirectory(const InDirectory&) = delete;
    InDirectory& operator=(const InDirectory&) = delete;

   private:
    std::filesystem::path saved_;
};

// A whole run on `scene.nff` in `dir` with the switch, in this process, and its image. The
// arena is sized to the scene unless given, so that runs under the sanitizers stay quick.
Rendered render(const TempDir& dir, const std::string& switchText, std::size_t arenaBytes = 0) {
    const std::size_t sceneBytes = std::filesystem::file_size(dir.file("scene.nff"));
    RunSettings settings;
    settings.arenaBytes = arenaBytes != 0 ? arenaBytes : (std::size_t{16} << 20) + 8 * sceneBytes;
    RunOutcome outcome;
    {
        InDirectory inDir(dir.path());
        outcome =
            runInProcess(switchText.empty() ? "scene.nff" : "scene.nff " + switchText, settings);
    }
    Rendered rendered{outcome.status, outcome.console, readFile(dir.file("scene.IMG"))};
    std::filesystem::remove(dir.file("scene.IMG"));
    return rendered;
}

// The count the console gives after `label` ("Bounding spheres: "); -1 when it is not there.
long countAfter(const std::string& console, const std::string& label) {
    const std::size_t at = console.find(label);
    if (at == std::string::npos)
        return -1;
    return std::strtol(console.c_str() + at + label.size(), nullptr, 10);
}

// The pixels of an image file, top row first; empty when the file is not a whole image.
struct Pixels {
    unsigned width = 0;
    unsigned height = 0;
    std::vector<std::array<std::uint8_t, 3>> rgb;
};

Pixels decode(const std::string& file) {
    Pixels pixels;
    if (file.size() < 10 || (file.size() - 10) % 4 != 0)
        return pixels;
    auto word = [&](std::size_t at) {
        return static_cast<unsigned>(static_cast<std::uint8_t>(file[at])) << 8 |
               static_cast<std::uint8_t>(file[at + 1]);
    };
    pixels.width = word(0);
    pixels.height = word(2);
    for (std::size_t at = 10; at < file.size(); at += 4) {
        const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(file[at + i]); };
        pixels.rgb.insert(pixels.rgb.end(), byte(0), {byte(3), byte(2), byte(1)});
    }
    if (pixels.rgb.size() != std::size_t{pixels.width} * pixels.height)
        pixels.rgb.clear();
    return pixels;
}

// Which pixels differ between two images, and by how much, for the failure message.
std::string pixelDifferences(const std::string& unbounded, const std::string& bounded) {
    const Pixels a = decode(unbounded);
    const Pixels b = decode(bounded);
    std::ostringstream out;
    if (a.rgb.empty() || b.rgb.size() != a.rgb.size()) {
        out << "images of " << unbounded.size() << " and " << bounded.size()
            << " bytes, not two whole images of one size";
        return out.str();
    }
    int differing = 0;
    int largest = 0;
    std::ostringstream listed;
    for (std::size_t i = 0; i < a.rgb.size(); ++i) {
        if (a.rgb[i] == b.rgb[i])
            continue;
        int level = 0;
        for (int c = 0; c < 3; ++c) level = std::max(level, std::abs(a.rgb[i][c] - b.rgb[i][c]));
        largest = std::max(largest, level);
        if (++differing <= 10)
            listed << " (" << i % a.width << ", " << i / a.width << ")";
    }
    out << differing << " of " << a.rgb.size() << " pixels differ, by up to " << largest
        << " levels; column, row from the top:" << listed.str();
    return out.str();
}

// Renders `text` in every mode and compares each image with mode none's, byte for byte.
// Hands back the consoles of the bounded runs, in the order of kBoundedModes.
std::vector<std::string> expectSameImages(const std::string& text) {
    TempDir dir;
    writeFile(dir.file("scene.nff"), text);
    const Rendered unbounded = render(dir, "-bn");
    EXPECT_EQ(unbounded.status, 0) << unbounded.console;
    EXPECT_FALSE(decode(unbounded.image).rgb.empty()) << "no whole image in mode none";
    std::vector<std::string> consoles;
    for (const BoundedMode& mode : kBoundedModes) {
        const Rendered bounded = render(dir, mode.switchText);
        EXPECT_EQ(bounded.status, 0) << mode.name << ": " << bounded.console;
        EXPECT_TRUE(bounded.image == unbounded.image)
            << "mode " << mode.name << ": " << pixelDifferences(unbounded.image, bounded.image);
        consoles.push_back(bounded.console);
    }
    return consoles;
}

// ---------------------------------------------------------------------------------------------
// Scenes made to meet the edge cases of the volumes.

std::string viewBlock(const char* from, const char* at, int angle, int resolution) {
    std::ostringstream out;
    out << "b 0.2 0.3 0.5\nv\nfrom " << from << "\nat " << at << "\nup 0 1 0\nangle " << angle
        << "\nhither 1\nresolution " << resolution << " " << resolution << "\n";
    return out.str();
}

// A glass cube of six squares with outward normals, standing off the grid so that the hit
// points on its faces round; refracted rays start on the faces of its bounding box.
std::string glassCubeScene() {
    const double x0 = -0.9, x1 = 1.1, y0 = -0.7, y1 = 1.3, z0 = -1.1, z1 = 0.9;
    const double faces[6][4][3] = {
        {{x0, y0, z0}, {x0, y1, z0}, {x1, y1, z0}, {x1, y0, z0}},  // -z
        {{x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}},  // +z
        {{x0, y0, z0}, {x0, y0, z1}, {x0, y1, z1}, {x0, y1, z0}},  // -x
        {{x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1}, {x1, y0, z1}},  // +x
        {{x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1}},  // -y
        {{x0, y1, z0}, {x0, y1, z1}, {x1, y1, z1}, {x1, y1, z0}},  // +y
    };
    std::ostringstream out;
    out << viewBlock("1.5 2.5 -7", "0 0 0", 35, 40)
        << "l -4 8 -6\nl 5 6 -5 0.6 0.6 0.6\n"
           "f 0.9 0.9 0.8 0.8 0 0 0 1\n"  // the floor
           "p 4\n-8 -1.25 -8\n-8 -1.25 8\n8 -1.25 8\n8 -1.25 -8\n"
           "f 1 0.2 0.2 0.7 0.3 20 0 1\ns 0.3 0 3 0.8\n"  // a ball behind the cube
           "f 0.9 0.95 1 0.1 0.2 40 0.85 1.5\n";          // the glass
    for (const auto& face : faces) {
        out << "p 4\n";
        for (const auto& v : face) out << v[0] << " " << v[1] << " " << v[2] << "\n";
    }
    return out.str();
}

// A scene made for an edge of the volumes, and the volumes each bounded mode gives it.
struct EdgeScene {
    const char* name;
    std::string (*text)();
    long spheresWithS;  // "Bounding spheres: " with -bs
    long boxesWithB;    // "Bounding boxes: " with -bb
    long spheresByDefault;
};

const EdgeScene kEdgeScenes[] = {
    // The cube's group (cost 924) is bounded in every mode: a sphere, a box, and in mode both
    // the sphere, whose area weighs less here.
    {"GlassCube", glassCubeScene, 1, 1, 1},
    // The large glass ball's far side makes R, and the small balls keep inside it, so the
    // bounding sphere is the ball itself: every refracted ray starts on its surface. The
    // opaque ball, an earlier group, gives the walk a nearest hit before it reaches the
    // volume. Four balls cost 436, below a box's threshold.
    {"GlassBallThatIsItsOwnBoundingSphere",
     [] {
         return viewBlock("0.3 0.8 -6", "0 0 0", 30, 40) +
                "l -4 8 -6\n"
                "f 0.9 0.9 0.8 0.8 0 0 0 1\n"
                "p 4\n-8 -1.75 -8\n-8 -1.75 8\n8 -1.75 8\n8 -1.75 -8\n"
                "f 0.2 0.9 0.2 0.8 0.2 10 0 1\ns 0 0 0.9 0.45\n"
                "f 0.9 0.95 1 0.1 0.2 40 0.9 1.3\n"
                "s 0.05 0.1 -0.05 1.5\ns 0.35 0.1 0.15 0.3\ns -0.25 -0.1 0.25 0.3\n";
     },
     1, 0, 1},
    // A sphere of radius -1.5 and four small ones inside it (cost 545: a sphere in -bs and in
    // mode both, a box in -bb); the large one alone makes the extent and R.
    {"SphereOfNegativeRadius",
     [] {
         return viewBlock("1 2 -8", "0 0 0", 30, 24) +
                "l -5 10 -15\n"
                "f 0.8 0.5 0.3 0.7 0.3 20 0 1\n"
                "s 0 0 0 -1.5\n"
                "s 0.5 0 0 0.25\ns -0.5 0 0 0.25\ns 0 0.5 0 0.25\ns 0 -0.5 0 0.25\n";
     },
     1, 1, 1},
};

class BoundingImages : public ::testing::TestWithParam<EdgeScene> {};

TEST_P(BoundingImages, SameBytesInEveryMode) {
    const EdgeScene& scene = GetParam();
    const std::vector<std::string> consoles = expectSameImages(scene.text());
    EXPECT_EQ(countAfter(consoles[0], "Bounding spheres: "), scene.spheresWithS);
    EXPECT_EQ(countAfter(consoles[1], "Bounding boxes: "), scene.boxesWithB);
    EXPECT_EQ(countAfter(consoles[2], "Bounding spheres: "), scene.spheresByDefault);
}

INSTANTIATE_TEST_SUITE_P(EdgeScenes, BoundingImages, ::testing::ValuesIn(kEdgeScenes),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(BoundingPhaseRun, ArenaWithRoomForOnlyTheChainEnd) {
    // The parse leaves just the ChainEnd's room free: the phase closes the chain in it, in
    // every mode, and a group that would be bounded simply gets no volume.
    const std::string scene = viewBlock("0 0 -8", "0 0 0", 40, 4) +
                              "f 1 1 1 1 0 0 0 1\ns -1 0 0 1\ns 0 0 0 1\ns 1 0 0 1\n";
    const std::size_t arenaBytes =
        sizeof(MaterialRecord) + 3 * sizeof(SphereRecord) + sizeof(ChainEnd);
    TempDir dir;
    writeFile(dir.file("scene.nff"), scene);
    const Rendered unbounded = render(dir, "-bn", arenaBytes);
    ASSERT_EQ(unbounded.status, 0) << unbounded.console;
    ASSERT_FALSE(decode(unbounded.image).rgb.empty());
    const Rendered bounded = render(dir, "-bs", arenaBytes);
    EXPECT_EQ(bounded.status, 0) << bounded.console;
    EXPECT_EQ(countAfter(bounded.console, "Bounding spheres: "), 0);
    EXPECT_TRUE(bounded.image == unbounded.image)
        << pixelDifferences(unbounded.image, bounded.image);
}

// ---------------------------------------------------------------------------------------------
// The shared benchmark scenes at reduced resolution.

std::vector<std::string> sharedSceneNames() {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(MORVANTE_SHARED_SCENES, error))
        if (entry.path().extension() == ".nff")
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    if (names.empty())
        names.emplace_back();  // one case, which skips with a message
    return names;
}

std::string caseName(const std::string& file) {
    std::string name;
    for (const char c : file.substr(0, file.rfind('.')))
        if (std::isalnum(static_cast<unsigned char>(c)))
            name += c;
    return name.empty() ? "Absent" : name;
}

// The small scenes at 24 × 24; the larger ones, whose -bn runs take long, at 8 × 8 so that
// the default run stays short. The long run renders every scene at 64 × 64.
int defaultResolution(std::size_t fileBytes) {
    return fileBytes <= 64 * 1024 ? 24 : 8;
}
constexpr int kLongResolution = 64;

void expectSharedSceneSame(const std::string& file, int pixels) {
    if (file.empty())
        GTEST_SKIP() << "no scenes in " << MORVANTE_SHARED_SCENES;
    const std::string text = readFile(std::string(MORVANTE_SHARED_SCENES) + "/" + file);
    ASSERT_FALSE(text.empty()) << file;
    SCOPED_TRACE(file + " at " + std::to_string(pixels) + " x " + std::to_string(pixels));
    expectSameImages(withResolution(text, pixels, pixels));
}

class BoundingImagesShared : public ::testing::TestWithParam<std::string> {};

TEST_P(BoundingImagesShared, SameBytesInEveryMode) {
    const std::string& file = GetParam();
    const std::size_t bytes =
        file.empty() ? 0 : readFile(std::string(MORVANTE_SHARED_SCENES) + "/" + file).size();
    expectSharedSceneSame(file, defaultResolution(bytes));
}

TEST_P(BoundingImagesShared, SameBytesInEveryModeLong) {
    if (!longTestsWanted())
        GTEST_SKIP() << "set MORVANTE_LONG_TESTS=1 for the long runs";
    expectSharedSceneSame(GetParam(), kLongResolution);
}

INSTANTIATE_TEST_SUITE_P(Scenes, BoundingImagesShared, ::testing::ValuesIn(sharedSceneNames()),
                         [](const auto& param) { return caseName(param.param); });

}  // namespace
}  // namespace morvante::testing
