// Where a picture goes by name: the image file's name, a band's name after it, a PNG path.
#include "output/image_names.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

namespace morvante::testing {
namespace {

struct ImageCase {
    const char* name;
    std::string_view sceneName;  // as the command line makes it, ".NFF" added where it adds it
    std::string_view imageName;
};

// The image name is cut at the first "." of the file-name part, never in a directory.
const ImageCase kImageCases[] = {
    {"NoExtension", "scene.NFF", "scene.IMG"},
    {"OtherExtension", "scene.txt", "scene.IMG"},
    {"LowerCaseNff", "scene.nff", "scene.IMG"},
    {"SeveralDots", "a.b.c", "a.IMG"},
    {"TrailingDot", "scene.", "scene.IMG"},
    {"LeadingDot", ".scene.NFF", ".IMG"},
    {"DotSlash", "./scene.NFF", "./scene.IMG"},
    {"DotInDirectory", "dir.x/scene", "dir.x/scene.IMG"},
    {"ParentDirectory", "../scenes/a.nff", "../scenes/a.IMG"},
    {"DottedDirectories", "/data/v1.2/scene.nff", "/data/v1.2/scene.IMG"},
    {"SeveralDotsAfterDirectories", "a.b/c.d/e.f.g", "a.b/c.d/e.IMG"},
    {"LeadingDotAfterDirectory", "dir/.hidden", "dir/.IMG"},
    {"ImageNameOfItsOwn", "pic.IMG", "pic.IMG"},
    {"HighBytes", "sc\x80\xFF.NFF", "sc\x80\xFF.IMG"},
};

// The case name, instead of the bytes of the whole row, in test listings.
void PrintTo(const ImageCase& c, std::ostream* out) {
    *out << c.name;
}

class ImageNameTable : public ::testing::TestWithParam<ImageCase> {};

TEST_P(ImageNameTable, FromTheSceneName) {
    const ImageCase& c = GetParam();
    EXPECT_EQ(imageNameFor(c.sceneName), c.imageName);
}

INSTANTIATE_TEST_SUITE_P(Cases, ImageNameTable, ::testing::ValuesIn(kImageCases),
                         [](const auto& test) { return std::string(test.param.name); });

// A band lies where its image would, the image's name with its rows before the extension.
TEST(BandName, TheImagesNameWithTheRowsInclusive) {
    struct Case {
        const char* imageName;
        std::uint32_t first;
        std::uint32_t count;
        const char* bandName;
    };
    const Case cases[] = {
        {"scene.IMG", 0, 128, "scene.r00000-00127.IMG"},
        {"scene.IMG", 128, 1, "scene.r00128-00128.IMG"},
        {"scene.IMG", 65534, 1, "scene.r65534-65534.IMG"},
        {"scene.IMG", 0, 65535, "scene.r00000-65534.IMG"},
        {".IMG", 0, 1, ".r00000-00000.IMG"},
        {"dir.x/scene.IMG", 10, 20, "dir.x/scene.r00010-00029.IMG"},
        {"../scenes/room.IMG", 100, 50, "../scenes/room.r00100-00149.IMG"},
        // With -o the band goes where that path's image would, its rows before the extension.
        {"out/poster.img", 0, 2, "out/poster.r00000-00001.img"},
        {"out/poster", 5, 1, "out/poster.r00005-00005"},
        {"a.b/poster", 5, 1, "a.b/poster.r00005-00005"},
        {"x.y.z", 0, 1, "x.y.r00000-00000.z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.imageName);
        EXPECT_EQ(bandNameFor(c.imageName, c.first, c.count), c.bandName);
    }
}

TEST(BandName, NamesSortInRowOrder) {
    const std::string image = "pic.IMG";
    const std::uint32_t firsts[] = {0, 9, 10, 99, 100, 999, 1000, 9999, 10000, 65534};
    for (std::size_t i = 1; i < std::size(firsts); ++i)
        EXPECT_LT(bandNameFor(image, firsts[i - 1], 1), bandNameFor(image, firsts[i], 1));
}

TEST(NamesPng, ADotPngEndInAnyCase) {
    struct Case {
        const char* path;
        bool png;
    };
    const Case cases[] = {{"a.png", true},  {"a.PNG", true},      {"dir/a.Png", true},
                          {".png", true},   {"a.pngx", false},    {"apng", false},
                          {"a.IMG", false}, {"a.png.IMG", false}, {"png", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(namesPng(c.path), c.png);
    }
}

}  // namespace
}  // namespace morvante::testing
