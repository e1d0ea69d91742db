// morvante-join against the built programs: bands of random splits of random scenes join into
// the whole run's image byte for byte; every kind of wrong band set is refused, naming the file
// and rows, with no image left behind; --plan names the bands as morvante writes them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/e2e_helpers.h"
#include "support/shared_scenes.h"

namespace morvante::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kJoin = MORVANTE_JOIN_PATH;

// `args` is a copy, so the program's path can go in front of it as argv[0] without touching the
// caller's list.
ProcessResult runJoin(const std::string& dir, std::vector<std::string> args) {
    args.insert(args.begin(), kJoin);
    return runProcess(args, dir);
}

// The name holds the first and the last row, not the count: first 2 and count 2 give
// ".r00002-00003.IMG". `count` must be at least 1, as the last row is first + count - 1 in
// unsigned arithmetic.
std::string bandName(const std::string& stem, std::uint32_t first, std::uint32_t count) {
    char rows[32];
    std::snprintf(rows, sizeof rows, ".r%05u-%05u.IMG", first, first + count - 1);
    return stem + rows;
}

// ---- Random scenes -------------------------------------------------------------------------

std::string number(std::mt19937& random, double least, double most) {
    // The stream writes six significant digits by default. The rounding does no harm, since the
    // whole run and the bands read the same text.
    std::ostringstream text;
    text << std::uniform_real_distribution<double>(least, most)(random);
    return text.str();
}

// Writes a scene in NFF with one to three lights and one to three groups, each group a material
// followed by its shapes. The view looks from negative y towards the origin, where the shapes lie,
// so that most pictures show something.
std::string randomScene(std::mt19937& random, std::uint32_t width, std::uint32_t height) {
    const auto n = [&](double least, double most) { return number(random, least, most); };
    // Both ends are included: count(1, 3) gives 1, 2 or 3.
    const auto count = [&](int least, int most) {
        return std::uniform_int_distribution<int>(least, most)(random);
    };
    std::string text = "b " + n(0, 1) + " " + n(0, 1) + " " + n(0, 1) + "\n";
    text += "v\nfrom " + n(-2, 2) + " " + n(-12, -6) + " " + n(0, 4) + "\nat " + n(-0.5, 0.5) +
            " " + n(-0.5, 0.5) + " " + n(0, 1) + "\nup 0 0 1\nangle " + n(25, 70) +
            "\nhither 1\nresolution " + std::to_string(width) + " " + std::to_string(height) + "\n";
    for (int light = count(1, 3); light > 0; --light)
        text += "l " + n(-10, 10) + " " + n(-10, 0) + " " + n(2, 12) + "\n";
    for (int group = count(1, 3); group > 0; --group) {
        // About one material in four lets light through, with a transmission from 0.2 to 0.8; the
        // others get a plain 0.
        text += "f " + n(0, 1) + " " + n(0, 1) + " " + n(0, 1) + " " + n(0.3, 0.9) + " " +
                n(0, 0.6) + " " + n(1, 40) + " " + (count(0, 3) == 0 ? n(0.2, 0.8) : "0") + " " +
                n(1, 1.6) + "\n";
        for (int sphere = count(1, 5); sphere > 0; --sphere)
            text += "s " + n(-3, 3) + " " + n(-3, 3) + " " + n(-1, 3) + " " + n(0.2, 1.5) + "\n";
        // Half of the groups add a large triangle in the plane z = 0, below or through the
        // spheres.
        if (count(0, 1) == 1)
            text += "p 3\n" + n(-5, -3) + " " + n(-5, 5) + " 0\n" + n(3, 5) + " " + n(-5, -3) +
                    " 0\n" + n(3, 5) + " " + n(3, 5) + " 0\n";
    }
    return text;
}

// Rows [first, first + count) for each band of a split of `height` rows.
using Split = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

// Cuts the rows at up to six random places. Sorting and dropping equal cuts leaves no band empty:
// height 10 with cuts 4, 7 and 4 becomes 0, 4, 7, 10 and so the bands {0, 4}, {4, 3} and {7, 3}. A
// height of 1 has no inner row to cut at, and the range 1 to height - 1 would be invalid, so the
// loop is skipped.
Split randomSplit(std::mt19937& random, std::uint32_t height) {
    std::vector<std::uint32_t> cuts = {0, height};
    const int wanted = std::uniform_int_distribution<int>(0, 6)(random);
    for (int i = 0; i < wanted && height > 1; ++i)
        cuts.push_back(std::uniform_int_distribution<std::uint32_t>(1, height - 1)(random));
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    Split split;
    for (std::size_t i = 1; i < cuts.size(); ++i)
        split.push_back({cuts[i - 1], cuts[i] - cuts[i - 1]});
    return split;
}

// The finest split there is, in which each band holds a single row.
Split everyRow(std::uint32_t height) {
    Split split;
    for (std::uint32_t row = 0; row < height; ++row) split.push_back({row, 1});
    return split;
}

struct SceneCase {
    std::uint32_t width;
    std::uint32_t height;
};

TEST(JoinBands, RandomSplitsOfRandomScenesGiveTheWholeRunsImage) {
    std::mt19937 random(20261224);
    // The fixed sizes are edge cases: a picture one pixel wide, the widest that a 16-bit number
    // can state, a single row that cannot be split, and a row of 255 pixels, which one run can
    // just hold. Eight random sizes follow.
    std::vector<SceneCase> cases = {{1, 17}, {65535, 3}, {300, 1}, {255, 4}, {2, 2}};
    for (int i = 0; i < 8; ++i)
        cases.push_back({std::uniform_int_distribution<std::uint32_t>(1, 48)(random),
                         std::uniform_int_distribution<std::uint32_t>(1, 40)(random)});
    // Each band draws its own thread count from these, so the joined image also shows that the
    // count does not alter a band's bytes.
    const char* threads[] = {"-j1", "-j2", "-j3", "-j5", "-j8"};
    std::size_t pictures = 0;  // with more runs than a picture of one colour has
    for (const SceneCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height);
        TempDir dir;
        const std::string scene = randomScene(random, c.width, c.height);
        writeFile(dir.file("s.nff"), scene);
        // The whole run comes first and is the reference; the scene's text is printed when it
        // fails, as it exists nowhere else.
        ASSERT_EQ(runIn(dir.path(), {"s.nff"}).status, 0) << scene;
        const std::string whole = readFile(dir.file("s.IMG"));
        const DecodedImage decoded = decodeImage(whole);
        ASSERT_EQ(decoded.fault, "");
        // A row of one colour takes a run for every 255 pixels begun: 300 pixels need (300 + 254)
        // / 255 = 2. More runs than that over the whole height mean that the picture shows
        // something.
        pictures += decoded.runs > std::size_t{c.height} * ((c.width + 254) / 255) ? 1 : 0;
        // Without this, the whole run's own image would still be there and pass for the joined
        // one.
        fs::remove(dir.file("s.IMG"));

        std::vector<Split> splits = {
            {{0, c.height}}, randomSplit(random, c.height), randomSplit(random, c.height)};
        if (c.height > 1)
            splits.push_back({{0, c.height - 1}, {c.height - 1, 1}});  // the last row alone
        // A run of the program per row is slow, so taller pictures go without this split.
        if (c.height <= 20)
            splits.push_back(everyRow(c.height));
        for (const Split& split : splits) {
            std::vector<std::string> bands;
            for (const auto& [first, count] : split) {
                const std::string word = "-r" + std::to_string(first) + ":" + std::to_string(count);
                const char* j = threads[random() % std::size(threads)];
                const ProcessResult band = runIn(dir.path(), {"s.nff", j, word});
                ASSERT_EQ(band.status, 0) << word << " " << j;
                bands.push_back(bandName("s", first, count));
            }
            // The join must order the bands by their rows, not by their place among the arguments.
            std::shuffle(bands.begin(), bands.end(), random);
            const ProcessResult joined = runJoin(dir.path(), bands);
            ASSERT_EQ(joined.status, 0) << joined.err;
            EXPECT_EQ(joined.out, "");
            EXPECT_EQ(joined.err, "");
            // Compared inside EXPECT_TRUE so that a failure does not print two binary images.
            EXPECT_TRUE(readFile(dir.file("s.IMG")) == whole)
                << "the joined image differs in a split of " << split.size() << " bands";
            // The next split must start from the scene alone: an old image could hide a join that
            // wrote nothing, and the bands are removed so that the check after the loop finds any
            // other file a run left.
            fs::remove(dir.file("s.IMG"));
            for (const std::string& band : bands) fs::remove(dir.file(band));
        }
        EXPECT_EQ(fileNamesIn(dir.path()), std::vector<std::string>{"s.nff"});
    }
    // Guards the test itself: joining blank pictures would prove little. Of the 13 cases, at least
    // 13 * 2 / 3 = 8 must show more than one colour.
    EXPECT_GE(pictures, cases.size() * 2 / 3) << "the random scenes show too little";
}

// Every shared SPD scene at 24 x 24 in bands of 1, 7 and 16 rows, each band in a bounding mode
// of the scene's own run and with its own thread count, joined.
TEST(JoinBands, TheSharedScenesJoinIntoTheirWholeRunsImages) {
    const fs::path folder = MORVANTE_SHARED_SCENES;
    if (!fs::is_directory(folder))
        GTEST_SKIP() << "no shared scenes at " << folder;
    const std::vector<std::string> scenes = sharedSceneNames();
    ASSERT_FALSE(scenes.empty());
    // The last entry is no bounding mode, so every fourth scene runs without a -b switch.
    const char* modes[] = {"-bn", "-bs", "-bb", "-j1"};
    std::size_t mode = 0;
    for (const std::string& scene : scenes) {
        SCOPED_TRACE(scene);
        TempDir dir;
        writeFile(dir.file("s.nff"),
                  withResolution(readFile((folder / (scene + ".nff")).string()), 24, 24));
        // The whole run and the bands of a scene get the same word, because bands made with other
        // bounding switches do not join.
        const char* switchWord = modes[mode++ % std::size(modes)];
        ASSERT_EQ(runIn(dir.path(), {"s.nff", switchWord}).status, 0);
        const std::string whole = readFile(dir.file("s.IMG"));
        fs::remove(dir.file("s.IMG"));
        // Given as first row and count: row 0, rows 1 to 7 and rows 8 to 23, which make up the 24.
        const Split split = {{0, 1}, {1, 7}, {8, 16}};
        std::vector<std::string> bands;
        for (const auto& [first, count] : split) {
            const std::string word = "-r" + std::to_string(first) + ":" + std::to_string(count);
            ASSERT_EQ(
                runIn(dir.path(), {"s.nff", word, switchWord, first == 1 ? "-j3" : "-j2"}).status,
                0);
            bands.push_back(bandName("s", first, count));
        }
        const ProcessResult joined = runJoin(dir.path(), bands);
        ASSERT_EQ(joined.status, 0) << joined.err;
        EXPECT_TRUE(readFile(dir.file("s.IMG")) == whole);
    }
}

// ---- Refusals -------------------------------------------------------------------------------

const std::string kScene =
    "v\nfrom 0 -8 2\nat 0 0 0.5\nup 0 0 1\nangle 45\nhither 1\nresolution 9 6\n"
    "l -5 -10 10\nf 0.9 0.3 0.2 0.7 0.3 20 0 1\ns 0 0 1 1.2\ns 1 -1 0 0.5\n";

// Three bands of two rows of a 9 x 6 picture, rendered in SetUp.
class JoinRefusals : public ::testing::Test {
   protected:
    // Leaves the scene and its three bands in the directory, and the whole run's image in whole_
    // alone. The image file is removed because expectRefused checks that no file appears, and
    // because a join must make it anew.
    void SetUp() override {
        writeFile(dir_.file("a.nff"), kScene);
        for (const char* word : {"-r0:2", "-r2:2", "-r4:2"})
            ASSERT_EQ(runIn(dir_.path(), {"a.nff", word}).status, 0);
        ASSERT_EQ(runIn(dir_.path(), {"a.nff"}).status, 0);
        whole_ = readFile(dir_.file("a.IMG"));
        fs::remove(dir_.file("a.IMG"));
    }

    // A refusal: status 1, one line on standard error holding every piece, nothing left.
    void expectRefused(const std::vector<std::string>& args, const std::vector<std::string>& pieces,
                       int status = 1) {
        // The names are listed before the join and compared after it, which catches an image as
        // well as a temporary file. Contents are not compared here; tests that need this do it
        // themselves.
        const std::vector<std::string> before = fileNamesIn(dir_.path());
        const ProcessResult refused = runJoin(dir_.path(), args);
        EXPECT_EQ(refused.status, status);
        EXPECT_EQ(refused.out, "");
        // rfind from position 0 finds the text at the very start or not at all.
        EXPECT_EQ(refused.err.rfind("morvante-join: ", 0), 0u) << refused.err;
        for (const std::string& piece : pieces)
            EXPECT_NE(refused.err.find(piece), std::string::npos)
                << "\"" << piece << "\" is not in: " << refused.err;
        EXPECT_EQ(fileNamesIn(dir_.path()), before) << "a refused join left a file";
    }

    // The names that "-r0:2", "-r2:2" and "-r4:2" give, written out by hand so that they do not
    // rest on bandName.
    static constexpr const char* kBand0 = "a.r00000-00001.IMG";
    static constexpr const char* kBand1 = "a.r00002-00003.IMG";
    static constexpr const char* kBand2 = "a.r00004-00005.IMG";
    TempDir dir_;
    std::string whole_;
};

// With no -o the image's name comes from the bands' names, here a.IMG. The option is tried both
// before and after the bands.
TEST_F(JoinRefusals, TheBandsInAnyOrderAndNamedByHandGiveTheImage) {
    const ProcessResult joined = runJoin(dir_.path(), {kBand2, kBand0, kBand1});
    ASSERT_EQ(joined.status, 0) << joined.err;
    EXPECT_TRUE(readFile(dir_.file("a.IMG")) == whole_);
    const ProcessResult named = runJoin(dir_.path(), {"-o", "b.IMG", kBand1, kBand2, kBand0});
    ASSERT_EQ(named.status, 0) << named.err;
    EXPECT_TRUE(readFile(dir_.file("b.IMG")) == whole_);
    // An image of that name is replaced whole.
    writeFile(dir_.file("c.IMG"), std::string(100000, 'x'));
    ASSERT_EQ(runJoin(dir_.path(), {kBand0, kBand1, kBand2, "-o", "c.IMG"}).status, 0);
    // The old file was far longer than the image, so writing over it without cutting it off would
    // leave a tail of x's and fail here.
    EXPECT_TRUE(readFile(dir_.file("c.IMG")) == whole_);
}

// An output name without an extension gives bands without one, and the join has to get back to
// "poster" from them with no -o.
TEST_F(JoinRefusals, BandsWrittenWhereMinusOSaidNameTheirImage) {
    for (const char* word : {"-r0:3", "-r3:3"})
        ASSERT_EQ(runIn(dir_.path(), {"a.nff", "-o", "poster", word}).status, 0);
    const ProcessResult joined =
        runJoin(dir_.path(), {"poster.r00003-00005", "poster.r00000-00002"});
    ASSERT_EQ(joined.status, 0) << joined.err;
    EXPECT_TRUE(readFile(dir_.file("poster")) == whole_);
}

TEST_F(JoinRefusals, GapsAndOverlapsNameTheFilesAndRows) {
    // A gap is told by the band next to it: the one after it for a gap in the middle or at the
    // top, the last band for one at the end, where the picture's 6 rows are named as well.
    expectRefused({kBand0, kBand2}, {"rows 2 to 3 are in no band", kBand2});
    expectRefused({kBand1, kBand2}, {"rows 0 to 1 are in no band", kBand1});
    expectRefused({kBand0, kBand1}, {"rows 4 to 5 of the 6 are in no band", kBand1});
    expectRefused({kBand0, kBand1, kBand1, kBand2}, {kBand1, "(rows 2 to 3)", "given twice"});
    // This band holds rows 1 and 2, so it shares row 1 with the first band.
    ASSERT_EQ(runIn(dir_.path(), {"a.nff", "-r1:2"}).status, 0);
    expectRefused({kBand0, "a.r00001-00002.IMG", kBand1, kBand2},
                  {kBand0, "a.r00001-00002.IMG (rows 1 to 2)", "overlap in row 1"});
    // The same name twice is "given twice", but the same bytes under another name are an overlap
    // of rows 2 to 3. The copy's name does not say which image it belongs to, hence the -o.
    fs::copy_file(dir_.file(kBand1), dir_.file("copy.IMG"));
    expectRefused({"-o", "a.IMG", kBand0, kBand1, "copy.IMG", kBand2},
                  {kBand1, "copy.IMG", "overlap in rows 2 to 3"});
}

TEST_F(JoinRefusals, BandsOfAnotherSceneSizeOrSwitches) {
    // One more sphere changes the scene's text but neither the picture's size nor the band's rows,
    // so nothing but the scene can give the band away.
    writeFile(dir_.file("other.nff"), kScene + "s 2 2 2 0.3\n");
    ASSERT_EQ(runIn(dir_.path(), {"other.nff", "-r2:2"}).status, 0);
    expectRefused({"-o", "a.IMG", kBand0, "other.r00002-00003.IMG", kBand2},
                  {"other.r00002-00003.IMG (rows 2 to 3)", "another scene file", kBand0});

    // 14 is the length of "resolution 9 6". The scene's text differs here as well, yet the message
    // has to give the two sizes.
    std::string wider = kScene;
    wider.replace(wider.find("resolution 9 6"), 14, "resolution 10 6");
    writeFile(dir_.file("wide.nff"), wider);
    ASSERT_EQ(runIn(dir_.path(), {"wide.nff", "-r2:2"}).status, 0);
    expectRefused({"-o", "a.IMG", kBand0, "wide.r00002-00003.IMG", kBand2},
                  {"wide.r00002-00003.IMG (rows 2 to 3)", "10 x 6", "9 x 6"});

    // A folder of its own lets the scene keep its name and bytes while the band, also called
    // a.r00002-00003.IMG, does not replace the one from SetUp. The -bs switch is then the one
    // difference.
    fs::create_directory(dir_.file("spheres"));
    fs::copy_file(dir_.file("a.nff"), dir_.file("spheres/a.nff"));
    ASSERT_EQ(runIn(dir_.file("spheres"), {"a.nff", "-r2:2", "-bs"}).status, 0);
    expectRefused({kBand0, "spheres/a.r00002-00003.IMG", kBand2, "-o", "a.IMG"},
                  {"spheres/a.r00002-00003.IMG (rows 2 to 3)", "other switches"});
}

// Every length short of the whole band, as a task killed part-way would leave it.
TEST_F(JoinRefusals, ABandCutShortAnywhere) {
    const std::string band = readFile(dir_.file(kBand1));
    // Makes sure that the cuts below fall among the runs too, which start at byte 32, and not just
    // in the header.
    ASSERT_GT(band.size(), 32u + 2 * 4);
    // Starts with an empty file and stops one byte short of the whole band, which would be
    // accepted.
    for (std::size_t length = 0; length < band.size(); ++length) {
        SCOPED_TRACE(length);
        writeFile(dir_.file("cut.r00002-00003.IMG"), band.substr(0, length));
        std::vector<std::string> pieces = {"cut.r00002-00003.IMG"};
        // Shorter than the 32-byte header, the file must still be refused by name, but the wording
        // is left open; from there on the message must say where it ends.
        if (length >= 32)
            pieces.push_back("cut short at byte");
        expectRefused({"-o", "a.IMG", kBand0, "cut.r00002-00003.IMG", kBand2}, pieces);
    }
}

TEST_F(JoinRefusals, TrailingBytesAndThingsThatAreNoBand) {
    const std::string band = readFile(dir_.file(kBand1));
    // Four bytes of 1 could be read as one more run, so the join must stop at the band's last row
    // and not read runs until the file ends.
    for (const std::size_t extra : {1, 3, 4, 5000}) {
        writeFile(dir_.file("long.IMG"), band + std::string(extra, '\x01'));
        expectRefused(
            {"-o", "a.IMG", kBand0, "long.IMG", kBand2},
            {"long.IMG: " + std::to_string(extra) + " bytes after the last row", "(rows 2 to 3)"});
    }
    // A finished image is no band, though it comes from the same scene and has the same size.
    writeFile(dir_.file("image.IMG"), whole_);
    expectRefused({"-o", "a.IMG", kBand0, "image.IMG", kBand2}, {"image.IMG: not a band file"});
    expectRefused({"-o", "a.IMG", kBand0, "absent.IMG", kBand2}, {"absent.IMG: cannot open"});

    // Headers that no band run writes.
    const auto withWord = [&](std::size_t at, std::uint16_t value) {
        // Changes one 16-bit word of a good band, high byte first as the header stores it: 5
        // becomes the bytes 00 05. The rest stays whole, so the refusal can only come from that
        // word.
        std::string bytes = band;
        bytes[at] = static_cast<char>(value >> 8);
        bytes[at + 1] = static_cast<char>(value & 0xFF);
        return bytes;
    };
    // The first pair spells out its type, and the braced list takes the type of the others from
    // it.
    for (const auto& [at, value] :
         {std::pair<std::size_t, std::uint16_t>{14, 0}, {12, 5}, {8, 0}, {10, 0}}) {
        writeFile(dir_.file("bad.IMG"), withWord(at, value));
        expectRefused({"-o", "a.IMG", kBand0, "bad.IMG", kBand2}, {"bad.IMG: a damaged header"});
    }
    // A run of 0 pixels, and one across the row's end.
    for (const char count : {'\x00', '\x0A'}) {
        // Byte 32 is the count of the band's first run. 0x0A is 10 pixels, one more than the row's
        // 9. The message must count rows in the picture, so the band's first row is row 2.
        std::string bytes = band;
        bytes[32] = count;
        writeFile(dir_.file("runs.IMG"), bytes);
        expectRefused({"-o", "a.IMG", kBand0, "runs.IMG", kBand2}, {"runs.IMG", "in row 2"});
    }
}

// The bands' names lead to a.IMG, where an older picture already stands; a join that fails must
// not have opened it for writing.
TEST_F(JoinRefusals, NoImageIsLeftAndAnOldOneIsLeftAlone) {
    writeFile(dir_.file("a.IMG"), "an older picture");
    expectRefused({kBand0, kBand2}, {"rows 2 to 3"});
    EXPECT_EQ(readFile(dir_.file("a.IMG")), "an older picture");
    fs::remove(dir_.file("a.IMG"));
}

// Every input by its own name and through links: a hard link, a symbolic link, and a copy of
// the scene, which is the scene by the checksum the bands carry.
TEST_F(JoinRefusals, TheImageNeverReplacesABandOrTheScene) {
    fs::create_hard_link(dir_.file(kBand1), dir_.file("hard-band.IMG"));
    // A relative target is looked up from the link's own folder, so the bare name is enough
    // wherever the test runs.
    fs::create_symlink(kBand2, dir_.file("soft-band.IMG"));
    fs::create_symlink("a.nff", dir_.file("soft-scene.nff"));
    fs::copy_file(dir_.file("a.nff"), dir_.file("copy.nff"));
    // Names and bytes of everything in the directory, since a band overwritten in place would keep
    // its name and slip past expectRefused. Links are read through to what they point at.
    const auto contents = [&] {
        std::vector<std::pair<std::string, std::string>> files;
        for (const std::string& name : fileNamesIn(dir_.path()))
            files.emplace_back(name, readFile(dir_.file(name)));
        return files;
    };
    const auto before = contents();
    // The message must name the output as it was given, not the file behind a link.
    const char* outputs[] = {kBand0,  kBand1,           "hard-band.IMG", "soft-band.IMG",
                             "a.nff", "soft-scene.nff", "copy.nff"};
    for (const char* output : outputs) {
        SCOPED_TRACE(output);
        expectRefused({"-o", output, kBand0, kBand1, kBand2},
                      {output, "which the image is not written over"});
        EXPECT_TRUE(contents() == before) << "a refused join changed a file";
    }
    // The band from standard input is an input too, and so is the file standard output appends to.
    const std::string join = "'" + std::string(kJoin) + "' ";
    // A shell is needed for the redirections. The first command reads its third band from standard
    // input while -o names that same file; the second writes to standard output, which is one of
    // its bands. It appends with >> because > would empty the band before the join even starts.
    // The program's path is quoted in case it holds blanks.
    const std::string bands = std::string(kBand0) + " " + kBand1 + " ";
    for (const std::string& shell : {join + "-o " + kBand2 + " " + bands + "- < " + kBand2,
                                     join + "-o - " + bands + kBand2 + " >> " + kBand1}) {
        SCOPED_TRACE(shell);
        const ProcessResult refused = runProcess({"/bin/sh", "-c", shell}, dir_.path().string());
        EXPECT_EQ(refused.status, 1);
        EXPECT_NE(refused.err.find("which the image is not written over"), std::string::npos)
            << refused.err;
        EXPECT_TRUE(contents() == before) << "a refused join changed a file";
    }
    EXPECT_TRUE(contents() == before);
}

TEST_F(JoinRefusals, WrongArgumentsAreAUsageError) {
    // Status 2 sets a wrong command line apart from bands that do not fit together, which give 1.
    expectRefused({}, {"no band files given", "usage: morvante-join"}, 2);
    expectRefused({"-o"}, {"-o takes one image name"}, 2);
    expectRefused({"-x", kBand0}, {"unknown option -x"}, 2);
    // The bytes are those of a good band, but this name does not tell the image's, so the message
    // has to point to -o.
    writeFile(dir_.file("plain.IMG"), readFile(dir_.file(kBand0)));
    expectRefused({"plain.IMG"}, {"plain.IMG is not named as a band", "-o"}, 2);
    // The rows fit together, but the names lead to two images, a.IMG and b.IMG, and without -o
    // there is no telling which one is meant.
    fs::copy_file(dir_.file(kBand1), dir_.file("b.r00002-00003.IMG"));
    expectRefused({kBand0, "b.r00002-00003.IMG", kBand2}, {"different images", "a.IMG", "b.IMG"},
                  2);
    // Help that was asked for is no error: it goes to standard output with status 0.
    const ProcessResult help = runJoin(dir_.path(), {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("usage: morvante-join", 0), 0u);
}

// ---- Plans ---------------------------------------------------------------------------------

TEST(JoinPlan, BandsOfNearlyEqualRowsNamedAsMorvanteWritesThem) {
    TempDir dir;
    std::string scene = kScene;
    scene.replace(scene.find("resolution 9 6"), 14, "resolution 9 10");
    // The plan is asked for "p" alone, so the ending has to be found, here in capitals.
    writeFile(dir.file("p.NFF"), scene);
    const ProcessResult plan = runJoin(dir.path(), {"--plan", "4", "p"});
    ASSERT_EQ(plan.status, 0) << plan.err;
    // Ten rows in four bands are cut at the whole part of k * 10 / 4, that is at 0, 2, 5, 7 and
    // 10, which gives 2, 3, 2 and 3 rows. The first line is the image, then comes a line for each
    // band with its switch and its file.
    EXPECT_EQ(plan.out,
              "p.IMG\n"
              "-r0:2 p.r00000-00001.IMG\n"
              "-r2:3 p.r00002-00004.IMG\n"
              "-r5:2 p.r00005-00006.IMG\n"
              "-r7:3 p.r00007-00009.IMG\n");
    const ProcessResult many = runJoin(dir.path(), {"--plan", "50", "p.NFF"});
    ASSERT_EQ(many.status, 0);
    std::string expected = "p.IMG\n";
    for (std::uint32_t row = 0; row < 10; ++row)
        expected += "-r" + std::to_string(row) + ":1 " + bandName("p", row, 1) + "\n";
    EXPECT_EQ(many.out, expected) << "more bands than rows: one a row";
    // Each planned switch makes the planned file.
    for (const char* band : {"-r2:3", "-r7:3"}) ASSERT_EQ(runIn(dir.path(), {"p", band}).status, 0);
    // The plan is a promise about names, so two of its bands are really rendered to see that the
    // files turn up under them.
    EXPECT_TRUE(fs::exists(dir.file("p.r00002-00004.IMG")));
    EXPECT_TRUE(fs::exists(dir.file("p.r00007-00009.IMG")));
}

TEST(JoinPlan, ANameWithBlanksIsOneName) {
    TempDir dir;
    writeFile(dir.file("my scene.nff"), kScene);
    const ProcessResult plan = runJoin(dir.path(), {"--plan", "2", "my scene.nff"});
    ASSERT_EQ(plan.status, 0) << plan.err;
    // The name is printed without quotes, so a reader of the plan must take everything after the
    // first blank of a band's line as the file's name.
    EXPECT_EQ(plan.out,
              "my scene.IMG\n"
              "-r0:3 my scene.r00000-00002.IMG\n"
              "-r3:3 my scene.r00003-00005.IMG\n");
    ASSERT_EQ(runIn(dir.path(), {"my scene.nff", "-r3:3"}).status, 0);
    EXPECT_TRUE(fs::exists(dir.file("my scene.r00003-00005.IMG")));
}

// morvante's switches after the scene: -o names the image and the bands, a PNG's bands are
// image files, -s sets the rows to share, and what morvante refuses is refused with its
// status, as are the switches that make no band.
TEST(JoinPlan, TakesMorvantesSwitches) {
    TempDir dir;
    writeFile(dir.file("p.nff"), kScene);
    struct Case {
        std::vector<std::string> switches;
        int status;
        std::string out;  // the whole plan, or a piece of standard error for a refusal
    };
    // A plan only names files: the folder "out" does not exist and the plan still succeeds. With
    // -s4x5 there are 5 rows in place of the scene's 6, cut at 0, 2 and 5. The refusals carry 64,
    // or 5 where the output is the scene itself, and not the join's own 2.
    const Case cases[] = {
        {{"-bs", "-o", "out/q.IMG"},
         0,
         "out/q.IMG\n-r0:3 out/q.r00000-00002.IMG\n-r3:3 out/q.r00003-00005.IMG\n"},
        {{"-o", "q.PNG", "-a2"}, 0, "q.PNG\n-r0:3 q.r00000-00002.IMG\n-r3:3 q.r00003-00005.IMG\n"},
        {{"-j0"}, 64, "-j takes a whole number of threads"},
        {{"-r0:3"}, 64, "leave out -r0:3"},
        {{"-o", "-"}, 64, "-o -"},
        {{"-o", "p.nff"}, 5, "p.nff: names the scene itself"},
        {{"-s4x5"}, 0, "p.IMG\n-r0:2 p.r00000-00001.IMG\n-r2:3 p.r00002-00004.IMG\n"},
        {{"--check"}, 64, "--check"},
        {{"--cost", "c.png"}, 64, "--cost"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--plan", "2", "p.nff"};
        args.insert(args.end(), c.switches.begin(), c.switches.end());
        SCOPED_TRACE(args.back());
        const ProcessResult plan = runJoin(dir.path(), args);
        EXPECT_EQ(plan.status, c.status) << plan.err;
        if (c.status == 0)
            EXPECT_EQ(plan.out, c.out);
        else
            EXPECT_NE(plan.err.find(c.out), std::string::npos) << plan.err;
    }
}

// What each band's file holds, against the band the plan asks for: four bands of six rows.
TEST(JoinPlan, TheSurveyTellsWholeBandsFromTheRest) {
    TempDir dir;
    writeFile(dir.file("p.nff"), kScene);
    // The four bands start at rows 0, 1, 3 and 4. This one is made just as the survey asks and
    // counts as whole.
    ASSERT_EQ(runIn(dir.path(), {"p.nff", "-r0:1", "-a2"}).status, 0);
    ASSERT_EQ(runIn(dir.path(), {"p.nff", "-r1:2", "-a2"}).status, 0);
    const std::string band = readFile(dir.file("p.r00001-00002.IMG"));
    // One byte short is enough to make the band partial. Row 3 is not rendered at all, so its band
    // is missing.
    writeFile(dir.file("p.r00001-00002.IMG"), band.substr(0, band.size() - 1));
    // Whole in itself, but made with other switches than the survey is given, so it is told apart
    // as "other" and not as whole.
    ASSERT_EQ(runIn(dir.path(), {"p.nff", "-r4:2"}).status, 0);  // without -a2
    const ProcessResult survey = runJoin(dir.path(), {"--survey", "4", "p.nff", "-a2"});
    ASSERT_EQ(survey.status, 0) << survey.err;
    EXPECT_EQ(survey.out,
              "image p.IMG\n"
              "band whole -r0:1 p.r00000-00000.IMG\n"
              "band partial -r1:2 p.r00001-00002.IMG\n"
              "band missing -r3:1 p.r00003-00003.IMG\n"
              "band other -r4:2 p.r00004-00005.IMG\n");
    // A PNG's bands are written under a name of their own, which the survey gives.
    const ProcessResult png = runJoin(dir.path(), {"--survey", "1", "p.nff", "-o", "x.png"});
    EXPECT_EQ(png.out, "image x.png\nband-output x.IMG\nband missing -r0:6 x.r00000-00005.IMG\n");
}

TEST(JoinPlan, AScenesFaultIsToldBeforeAnyBand) {
    TempDir dir;
    writeFile(dir.file("bad.nff"), "v\nfrom 0 0 0\nat 0 0 0\n");
    const ProcessResult bad = runJoin(dir.path(), {"--plan", "4", "bad.nff"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.out, "");
    EXPECT_NE(bad.err.find("bad.nff: error in line 3"), std::string::npos) << bad.err;
    const ProcessResult missing = runJoin(dir.path(), {"--plan", "4", "none"});
    EXPECT_EQ(missing.status, 1);
    // Without an ending in the argument, the message names the file with one, "none.NFF".
    EXPECT_NE(missing.err.find("none.NFF: cannot open"), std::string::npos) << missing.err;
    // A malformed line is read all the same, unless --strict makes it a refusal.
    writeFile(dir.file("loose.nff"), kScene + "s 0 0 0 O.5\n");
    // The radius begins with the letter O instead of a zero, which makes the line malformed.
    EXPECT_EQ(runJoin(dir.path(), {"--plan", "2", "loose.nff"}).status, 0);
    const ProcessResult strict = runJoin(dir.path(), {"--plan", "2", "loose.nff", "--strict"});
    EXPECT_EQ(strict.status, 1);
    EXPECT_EQ(strict.out, "");
    EXPECT_NE(strict.err.find("loose.nff: error in line"), std::string::npos) << strict.err;
    // The scene is the faulty one, which would give status 1; getting 2 shows that the count is
    // judged before the scene.
    for (const char* count : {"0", "-1", "x", ""}) {
        const ProcessResult wrong = runJoin(dir.path(), {"--plan", count, "bad.nff"});
        EXPECT_EQ(wrong.status, 2) << count;
    }
}

}  // namespace
}  // namespace morvante::testing
