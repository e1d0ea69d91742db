// Runs of the binary on several threads: the same image and standard output as one thread, in
// every bounding mode; -j refused outside 1..1024; short writes; the -v block.
#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "io/available_cpus.h"
#include "render/threaded_render.h"
#include "run/options.h"
#include "support/e2e_helpers.h"
#include "support/shared_scenes.h"

namespace morvante::testing {
namespace {

namespace fs = std::filesystem;

// Thread counts compared with -j1: odd and even, more than the rows of the smaller pictures,
// and the default (no -j).
const std::vector<std::string> kThreadSwitches = {"-j2", "-j3", "-j5", "-j16", ""};
// An empty entry gives a run without a mode switch, because render() drops empty words before it
// starts the binary. The other entries must begin with one hyphen, as caseName() cuts off the
// first character to form the test name.
const char* const kModes[] = {"-bn", "-bs", "-bb", ""};
// The accelerated walk (the default) and the plain chain walk.
const char* const kWalks[] = {"", "--chain-walk"};

// The up vector is fixed to the y axis, so the line from `from` to `at` must not run along y. The
// text ends in a newline, which lets callers append further scene lines directly.
std::string viewFrom(const char* from, const char* at, int width, int height) {
    // The first literal is made a std::string because two char pointers cannot be added with +.
    return std::string("v\nfrom ") + from + "\nat " + at + "\nup 0 1 0\nangle 40\nhither 1\n" +
           "resolution " + std::to_string(width) + " " + std::to_string(height) + "\n";
}

// Spheres, a floor, a patch; a mirror-like and a glass material; two lights.
std::string galleryScene(int width, int height) {
    // Width and height go into the resolution line alone. Objects, lights and view stay the same
    // at every size, so the one-row, one-column and one-pixel fixtures are cuts of the same scene
    // rather than scenes of their own.
    return "b 0.1 0.2 0.3\n" + viewFrom("0 0.5 -5", "0 0 0", width, height) +
           "l 4 4 -6\n"
           "l -3 5 -2 0.5 0.5 0.5\n"
           "f 0.9 0.2 0.2 0.7 0.3 20 0 1\n"
           "s -1 0 0 0.8\n"
           "s 1.2 0.3 0.5 0.6\n"
           "f 0.8 0.8 0.9 0.1 0.2 50 0.7 1.5\n"
           "s 0 -0.2 -1.5 0.5\n"
           "f 0.3 0.8 0.3 0.8 0 0 0 1\n"
           "p 4\n-5 -1 -5\n5 -1 -5\n5 -1 5\n-5 -1 5\n"
           "f 0.9 0.9 0.2 0.6 0.4 10 0 1\n"
           "pp 3\n-2 1 1 0 0 -1\n-1 2.5 1 0.3 0 -1\n0 1 1 0 0 -1\n";
}

// Three spheres behind the eye: every ray misses all of them.
std::string skyScene(int width, int height) {
    // The eye is at z = -5 looking towards positive z, while the spheres reach from z = -21 to
    // -19. The three share one material line and so form the one group that the bounding-sphere
    // counts further down rely on.
    return "b 0.7 0.3 0.1\n" + viewFrom("0 0 -5", "0 0 0", width, height) +
           "l 0 5 -5\nf 1 1 1 1 0 0 0 1\ns 0 0 -20 1\ns 3 0 -20 1\ns -3 0 -20 1\n";
}

// The eye between twelve large panes, six ahead and six behind, that mirror half the light and
// pass half of it on unbent: every ray of every level hits a pane, so every pixel takes the
// 31 shadings of five levels (1 primary, 15 reflected, 15 refracted rays).
std::string boundScene(int width, int height) {
    // Each hit sends out one reflected and one refracted ray, so the levels hold 1, 2, 4, 8 and 16
    // rays, 31 together. Of the 30 secondary rays half are of each kind, which gives the 15 and
    // 15. The index of refraction of 1 also rules out total reflection, which would lose a
    // refracted ray.
    std::string text = viewFrom("0 0 0", "0 0 1", width, height) +
                       "l 0.3 0.2 0.5\nf 0.3 0.5 0.7 0.4 0.5 5 0.45 1\n";
    // A primary ray that passes straight on hits z = 1 at the first level and z = 5 at the fifth,
    // so six panes ahead are enough. A ray reflected at z = 1 meets the panes behind the eye from
    // z = -1 on.
    for (const int z : {1, 2, 3, 4, 5, 6, -1, -2, -3, -4, -5, -6}) {
        const std::string zs = std::to_string(z);
        text += "p 4\n-1000 -1000 " + zs + "\n1000 -1000 " + zs + "\n1000 1000 " + zs +
                "\n-1000 1000 " + zs + "\n";
    }
    return text;
}

// The name becomes part of a googletest test name, so it may hold letters and digits but no hyphen
// or space.
struct Fixture {
    std::string name;
    std::string scene;
};

// googletest finds this function through the argument's namespace, so it has to stay in the same
// namespace as Fixture. It is also used when a Fixture is printed as a member of the parameter
// tuple.
void PrintTo(const Fixture& f, std::ostream* out) {
    *out << f.name;
}

// The heights 29 and 23 are divisible by none of the thread counts 2, 3, 5 and 16, so the rows
// cannot be shared out evenly. The flat and single-pixel pictures leave more threads than rows.
std::vector<Fixture> fixtures() {
    return {
        {"Gallery", galleryScene(41, 29)},    {"AllSky", skyScene(37, 23)},
        {"ShadingBound", boundScene(24, 18)}, {"OneRow", galleryScene(300, 1)},
        {"OneColumn", galleryScene(1, 150)},  {"FewerRowsThanThreads", galleryScene(120, 3)},
        {"OnePixel", galleryScene(1, 1)},
    };
}

// The SPD scenes marked for tests, when the shared folder is there.
std::vector<Fixture> sharedFixtures() {
    // This runs while the tests are registered, before any of them starts. A scene that is absent
    // is passed over without a message, so the number of registered tests depends on the folder,
    // and the list may be empty.
    std::vector<Fixture> found;
    const fs::path folder = MORVANTE_SHARED_SCENES;
    for (const char* name : {"balls-s2", "gears-s1", "jacks-s2", "lattice-s2", "mount-s3",
                             "rings-s1", "shells-s1", "teapot-s2", "tetra-s3", "tree-s5"}) {
        const fs::path path = folder / (std::string(name) + ".nff");
        if (!fs::exists(path))
            continue;
        // The picture is kept small because every scene is rendered 48 times: 4 modes by 2 walks
        // by 6 thread settings, the one-thread run included.
        const std::string text = withResolution(readFile(path.string()), 32, 24);
        std::string testName;
        // Hyphens are not allowed in googletest names, so "balls-s2" becomes "ballss2". Two scenes
        // whose names differ by a hyphen alone would clash.
        for (const char c : std::string(name)) {
            if (c != '-')
                testName += c;
        }
        found.push_back({testName, text});
    }
    return found;
}

struct Render {
    ProcessResult result;
    std::string image;
};

// One directory can serve many calls, since the scene is written anew and the old image removed
// each time. Arguments keep their order after the scene name.
Render render(const TempDir& dir, const std::string& scene, const std::vector<std::string>& args) {
    writeFile(dir.file("scene.nff"), scene);
    // Without this, a run that wrote no image would be judged by the picture of the run before it.
    // Removing a file that does not exist is no error here.
    fs::remove(dir.file("scene.IMG"));
    std::vector<std::string> words{"scene.nff"};
    for (const std::string& arg : args) {
        // Tests pass empty strings for "no switch". Handed on as they are, they would reach the
        // binary as empty arguments.
        if (!arg.empty())
            words.push_back(arg);
    }
    // The initialisers in braces are evaluated from left to right, so the binary has ended before
    // its image is read. Function arguments in parentheses would give no such order.
    Render r{runMorvanteBinary(words, dir.path().string()), readFile(dir.file("scene.IMG"))};
    return r;
}

using ModeCase = std::tuple<Fixture, const char*, const char*>;

// Names must differ for every combination within a suite. Gallery with "-bn" gives "Gallerybn" on
// the default walk and "GallerybnChainWalk" on the chain walk.
std::string caseName(const ::testing::TestParamInfo<ModeCase>& info) {
    const char* mode = std::get<1>(info.param);
    const char* walk = std::get<2>(info.param);
    return std::get<0>(info.param).name + (*mode == '\0' ? "Default" : std::string(mode + 1)) +
           (*walk == '\0' ? "" : "ChainWalk");
}

class ThreadedImage : public ::testing::TestWithParam<ModeCase> {};

TEST_P(ThreadedImage, SameBytesAndTranscriptForEveryThreadCount) {
    const auto& [fixture, mode, walk] = GetParam();
    TempDir dir;
    // The reference is a one-thread run with the same mode and walk, so a difference found below
    // can come from the thread count alone. If this run fails, the assertions end the test, as
    // there is nothing left to compare with.
    const Render one = render(dir, fixture.scene, {mode, walk, "-j1"});
    ASSERT_EQ(one.result.status, 0) << one.result.out;
    ASSERT_EQ(decodeImage(one.image).fault, "");
    for (const std::string& threads : kThreadSwitches) {
        SCOPED_TRACE(threads.empty() ? "default threads" : threads);
        const Render many = render(dir, fixture.scene, {mode, walk, threads});
        EXPECT_EQ(many.result.status, 0);
        EXPECT_EQ(many.result.err, "");
        // Durations differ from run to run even on one thread, so both transcripts are masked
        // before they are compared.
        EXPECT_EQ(maskDurations(many.result.out), maskDurations(one.result.out));
        // The comparison stands inside EXPECT_TRUE because EXPECT_EQ would print the bytes of both
        // images on a failure.
        EXPECT_TRUE(many.image == one.image) << "the image differs from the one-thread image";
    }
}

// Seven fixtures, four modes and two walks make 56 tests, whatever the shared folder holds.
INSTANTIATE_TEST_SUITE_P(Fixtures, ThreadedImage,
                         ::testing::Combine(::testing::ValuesIn(fixtures()),
                                            ::testing::ValuesIn(kModes),
                                            ::testing::ValuesIn(kWalks)),
                         caseName);
// With no shared scene present the list is empty, and this line adds no tests.
INSTANTIATE_TEST_SUITE_P(SharedScenes, ThreadedImage,
                         ::testing::Combine(::testing::ValuesIn(sharedFixtures()),
                                            ::testing::ValuesIn(kModes),
                                            ::testing::ValuesIn(kWalks)),
                         caseName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(ThreadedImage);

// The widest row the header allows, on a picture two rows high.
TEST(ThreadedImageWide, RowOf65535Pixels) {
    TempDir dir;
    // 65535 is the largest number that fits in 16 bits. With two rows, -j7 also asks for more
    // threads than there are rows.
    const std::string scene = galleryScene(65535, 2);
    const Render one = render(dir, scene, {"-j1"});
    ASSERT_EQ(one.result.status, 0);
    const DecodedImage image = decodeImage(one.image);
    ASSERT_EQ(image.fault, "");
    EXPECT_EQ(image.width, 65535u);
    EXPECT_EQ(image.height, 2u);
    for (const char* threads : {"-j2", "-j7", ""}) {
        SCOPED_TRACE(threads);
        const Render many = render(dir, scene, {threads});
        EXPECT_EQ(many.result.status, 0);
        EXPECT_EQ(maskDurations(many.result.out), maskDurations(one.result.out));
        EXPECT_TRUE(many.image == one.image);
    }
}

// ---- -j refused -----------------------------------------------------------------------------

TEST(ThreadCountRefused, StatusSixtyFourOneLineAndNothingElse) {
    // The words cover both sides of the range, a missing number, and forms that a lenient parser
    // would take: strtol reads -3 and +4 as numbers, and stops at the x of 2x without complaint.
    // 1025 is the first count above the limit.
    for (const char* word : {"-j0", "-j", "-j-3", "-j2x", "-j99999", "-j1025", "-j+4"}) {
        SCOPED_TRACE(word);
        TempDir dir;
        writeFile(dir.file("scene.nff"), galleryScene(4, 4));
        // A valid -bb stands beside the bad word, and the message is checked for the bad word
        // itself.
        const ProcessResult result =
            runMorvanteBinary({"scene.nff", "-bb", word}, dir.path().string());
        // Status 64 sets a refused command line apart from status 1, which a run that starts and
        // then fails gives, as in the disk-full tests below.
        EXPECT_EQ(result.status, 64);
        EXPECT_EQ(result.out, "");
        EXPECT_TRUE(result.err.starts_with("morvante: ")) << result.err;
        EXPECT_NE(result.err.find(word), std::string::npos) << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        EXPECT_TRUE(result.err.ends_with("\n"));
        EXPECT_FALSE(fs::exists(dir.file("scene.IMG"))) << "the run went on";
    }
}

TEST(ThreadedCountAccepted, OneAndMoreThreadsThanCores) {
    TempDir dir;
    // The two ends of the accepted range and a value between them. On 20 rows, 64 and 1024 threads
    // are far more than there are rows to trace.
    for (const char* word : {"-j1", "-j64", "-j1024"}) {
        SCOPED_TRACE(word);
        const Render r = render(dir, galleryScene(20, 20), {word});
        EXPECT_EQ(r.result.status, 0);
        EXPECT_EQ(maskDurations(r.result.out), successTranscript({}));
        EXPECT_EQ(decodeImage(r.image).fault, "");
    }
}

// ---- Short writes ---------------------------------------------------------------------------

const std::string kDiskFull = tracingShown({true, true, 0, 0}) + "Disk full!\r\n\a";

// Both streams as with one thread: standard error says why, in the one line it says it in.
TEST(ThreadedDiskFull, DeviceFull) {
    // Linux lets /dev/full be opened for writing but fails every write with "no space left". The
    // binary is started directly here, since render() would remove the link before the run.
    TempDir dir;
    writeFile(dir.file("tall.nff"), viewBlock(1, 3000));
    fs::create_symlink("/dev/full", dir.file("tall.IMG"));
    const ProcessResult one = runMorvanteBinary({"tall.nff", "-j1"}, dir.path().string());
    EXPECT_EQ(maskDurations(one.out), kDiskFull);
    EXPECT_EQ(one.status, 1);
    EXPECT_NE(one.err, "");
    for (const char* threads : {"-j4", ""}) {
        SCOPED_TRACE(threads);
        std::vector<std::string> args{"tall.nff"};
        if (*threads != '\0')
            args.emplace_back(threads);
        const ProcessResult many = runMorvanteBinary(args, dir.path().string());
        EXPECT_EQ(maskDurations(many.out), kDiskFull);
        EXPECT_EQ(many.status, 1);
        // Whichever thread meets the failed write, the reason must read the same as with one
        // thread and be reported once.
        EXPECT_EQ(many.err, one.err);
    }
}

// The binary under a file-size limit of `blocks` × 512 bytes: the write that crosses it comes
// up short, and the signal it would raise is ignored.
Render renderUnderSizeLimit(const TempDir& dir, const std::string& scene, int blocks,
                            const std::string& threads) {
    // The scene is written by the test process itself, which is under no limit. The limit holds
    // for the shell below and for the binary that replaces it.
    writeFile(dir.file("scene.nff"), scene);
    fs::remove(dir.file("scene.IMG"));
    // The shell puts the first word after the script into $0 and the rest into $@, so `exec "$0"
    // "$@"` starts the binary with its arguments. An ignored signal stays ignored across exec;
    // otherwise SIGXFSZ would kill the binary before it could report the failed write. Because of
    // exec, the status is the binary's own.
    std::vector<std::string> argv{
        "/bin/sh", "-c",
        "ulimit -f " + std::to_string(blocks) + " && trap '' XFSZ && exec \"$0\" \"$@\"",
        MORVANTE_BINARY, "scene.nff"};
    if (!threads.empty())
        argv.push_back(threads);
    return {runProcess(argv, dir.path().string()), readFile(dir.file("scene.IMG"))};
}

TEST(ThreadedDiskFull, BytesBeforeTheFaultAsWithOneThread) {
    TempDir dir;
    const std::string scene = galleryScene(160, 120);
    const Render whole = render(dir, scene, {"-j1"});
    ASSERT_EQ(whole.result.status, 0);
    for (const int blocks : {1, 3, 8, 11, 17}) {
        SCOPED_TRACE(::testing::Message() << "limit " << blocks * 512 << " bytes");
        // The limit must really cut the file. For 17 blocks the whole image has to be longer than
        // 18 × 512 = 9216 bytes.
        ASSERT_GT(whole.image.size(), std::size_t(blocks + 1) * 512) << "the image is too small";
        const Render one = renderUnderSizeLimit(dir, scene, blocks, "-j1");
        EXPECT_EQ(one.result.status, 1);
        EXPECT_EQ(maskDurations(one.result.out), kDiskFull);
        // The write that crosses the limit still stores the bytes that fit, so the file ends
        // exactly at it: 3 blocks leave 1536 bytes.
        EXPECT_EQ(one.image.size(), std::size_t(blocks) * 512);
        // What was written before the fault must be the beginning of the full image, with nothing
        // missing or out of order.
        EXPECT_TRUE(one.image == whole.image.substr(0, one.image.size()));
        for (const char* threads : {"-j3", "-j8", ""}) {
            SCOPED_TRACE(threads);
            const Render many = renderUnderSizeLimit(dir, scene, blocks, threads);
            EXPECT_EQ(many.result.status, 1);
            EXPECT_EQ(many.result.err, one.result.err);
            EXPECT_EQ(maskDurations(many.result.out), kDiskFull);
            // Several threads must leave the same bytes behind as one, so rows finished early may
            // not reach the file ahead of their turn.
            EXPECT_TRUE(many.image == one.image);
        }
    }
}

// A PNG goes through the same emitting thread: the same file, and a failed write leaves none.
TEST(ThreadedPng, SameFileAndNoneAfterAFailedWrite) {
    TempDir dir;
    const std::string scene = galleryScene(160, 120);
    writeFile(dir.file("scene.nff"), scene);
    const ProcessResult one =
        runMorvanteBinary({"scene.nff", "-o", "one.png", "-j1"}, dir.path().string());
    ASSERT_EQ(one.status, 0) << one.err;
    const std::string png = readFile(dir.file("one.png"));
    // This guards the comparisons below: two empty or wrong files would be equal as well. The hex
    // escape ends at the P, which is no hex digit.
    ASSERT_TRUE(png.starts_with("\x89PNG")) << "no PNG written";
    for (const char* threads : {"-j3", ""}) {
        SCOPED_TRACE(threads);
        std::vector<std::string> args{"scene.nff", "-o", "many.png"};
        if (*threads != '\0')
            args.emplace_back(threads);
        const ProcessResult many = runMorvanteBinary(args, dir.path().string());
        EXPECT_EQ(many.status, 0);
        EXPECT_EQ(maskDurations(many.out), maskDurations(one.out));
        EXPECT_TRUE(readFile(dir.file("many.png")) == png);
        // The next round writes the same name, and a file left over would hide a run that wrote
        // none.
        fs::remove(dir.file("many.png"));
    }
    // Under a limit of 1 KiB the PNG cannot be whole: no file of that name is left.
    for (const char* threads : {"-j1", "-j4"}) {
        SCOPED_TRACE(threads);
        // Two blocks of 512 bytes make the 1 KiB. The scene file written at the top of the test is
        // used again.
        const ProcessResult cut =
            runProcess({"/bin/sh", "-c", "ulimit -f 2 && trap '' XFSZ && exec \"$0\" \"$@\"",
                        MORVANTE_BINARY, "scene.nff", "-o", "cut.png", threads},
                       dir.path().string());
        EXPECT_EQ(cut.status, 1);
        EXPECT_EQ(maskDurations(cut.out), kDiskFull);
        EXPECT_FALSE(fs::exists(dir.file("cut.png")));
    }
}

// ---- -v -------------------------------------------------------------------------------------

// The block's "name: value" lines, in order; a line of another form fails the test.
std::vector<std::pair<std::string, std::string>> statisticsLines(const std::string& err) {
    // Each line is split at its first ": ", so a value may itself contain a colon.
    std::vector<std::pair<std::string, std::string>> lines;
    std::istringstream in(err);
    for (std::string line; std::getline(in, line);) {
        const std::size_t colon = line.find(": ");
        if (colon == std::string::npos) {
            // The failure is recorded without ending the function, so the remaining lines are
            // still parsed and returned.
            ADD_FAILURE() << "not a statistics line: " << line;
            continue;
        }
        lines.emplace_back(line.substr(0, colon), line.substr(colon + 2));
    }
    // getline accepts a last line without a newline, so the ending is checked separately. Empty
    // text fails here too, which catches a run that printed no block.
    EXPECT_TRUE(err.ends_with("\n"));
    return lines;
}

// For looking values up by name. The order is lost, and of two lines with the same name the later
// one stays, so tests of the order use statisticsLines(). Callers read with at(), which throws for
// a missing name and so fails the test.
std::map<std::string, std::string> statisticsOf(const std::string& err) {
    std::map<std::string, std::string> values;
    for (auto& [name, value] : statisticsLines(err)) values[name] = value;
    return values;
}

TEST(ThreadedStatistics, OnStandardErrorInItsOrderWithStandardOutputUnchanged) {
    TempDir dir;
    const std::string scene = galleryScene(40, 30);
    const Render plain = render(dir, scene, {});
    ASSERT_EQ(plain.result.status, 0);
    EXPECT_EQ(plain.result.err, "");
    for (const char* threads : {"-j1", "-j4"}) {
        SCOPED_TRACE(threads);
        const Render withV = render(dir, scene, {"-v", threads});
        EXPECT_EQ(withV.result.status, 0);
        EXPECT_EQ(maskDurations(withV.result.out), maskDurations(plain.result.out));
        EXPECT_TRUE(withV.image == plain.image);
        std::vector<std::string> names;
        for (const auto& line : statisticsLines(withV.result.err)) names.push_back(line.first);
        const std::vector<std::string> expected = {"picture",
                                                   "samples per pixel",
                                                   "objects",
                                                   "spheres",
                                                   "polygons",
                                                   "patches",
                                                   "cones",
                                                   "lights",
                                                   "bounding spheres",
                                                   "bounding boxes",
                                                   "parse time",
                                                   "bounding time",
                                                   "hierarchy build time",
                                                   "threads",
                                                   "primary rays",
                                                   "shadow rays",
                                                   "reflected rays",
                                                   "refracted rays",
                                                   "object tests per ray",
                                                   "volume tests per ray",
                                                   "tracing time",
                                                   "rays per second",
                                                   "peak resident memory"};
        // The whole list is compared, so a line added to the block, taken out or moved has to be
        // changed here as well.
        EXPECT_EQ(names, expected);
        const auto values = statisticsOf(withV.result.err);
        // 40 × 30 pixels with one sample each.
        EXPECT_EQ(values.at("primary rays"), "1200");
        EXPECT_TRUE(values.at("tracing time").ends_with(" s"));
        EXPECT_TRUE(values.at("peak resident memory").ends_with(" KiB"));
        EXPECT_NE(values.at("peak resident memory"), "0 KiB");
    }
}

// What the scene holds and what the phases before tracing took, from a scene of every kind.
TEST(ThreadedStatistics, TheScenesCountsAndThePhasesTimes) {
    TempDir dir;
    // Two lights and five objects: two spheres, a polygon, a patch and a cone. The cone counts
    // only in the run with -c, which is why the expected number of objects is 4 plus the cones.
    const std::string scene = viewBlock(20, 20) +
                              "l 5 5 -5\nl -5 5 -5\nf 1 0 0 1 0 0 0 1\ns 0 0 0 1\ns 2 0 0 1\n"
                              "p 3\n0 0 1\n1 0 1\n0 1 1\n"
                              "pp 3\n0 0 2 0 0 -1\n1 0 2 0 0 -1\n0 1 2 0 0 -1\n"
                              "c\n0 -1 0 0.5\n0 1 0 0.2\n";
    writeFile(dir.file("scene.nff"), scene);
    struct Case {
        std::vector<std::string> args;
        const char* picture;
        const char* samples;
        const char* cones;
        bool hierarchy;
    };
    // In the first case -a3 gives 3 × 3 = 9 samples a pixel, and -s7x5 replaces the scene's 20 ×
    // 20. The second keeps the scene's size and builds no hierarchy, as the chain walk needs none.
    const Case cases[] = {
        {{"scene.nff", "-v", "-c", "-a3", "-s7x5"}, "7 x 5", "9", "1", true},
        {{"scene.nff", "-v", "--chain-walk"}, "20 x 20", "1", "0", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picture);
        const ProcessResult result = runMorvanteBinary(c.args, dir.path().string());
        ASSERT_EQ(result.status, 0);
        const auto values = statisticsOf(result.err);
        EXPECT_EQ(values.at("picture"), c.picture);
        EXPECT_EQ(values.at("samples per pixel"), c.samples);
        EXPECT_EQ(values.at("objects"), std::to_string(4 + std::stoi(c.cones)));
        EXPECT_EQ(values.at("spheres"), "2");
        EXPECT_EQ(values.at("polygons"), "1");
        EXPECT_EQ(values.at("patches"), "1");
        EXPECT_EQ(values.at("cones"), c.cones);
        EXPECT_EQ(values.at("lights"), "2");
        // 7 × 5 × 9 = 315 rays in the first case and 400 in the second. The hierarchy flag serves
        // here to tell the two cases apart.
        EXPECT_EQ(values.at("primary rays"), std::to_string(c.hierarchy ? 7 * 5 * 9 : 20 * 20));
        for (const char* time : {"parse time", "bounding time", "hierarchy build time"}) {
            SCOPED_TRACE(time);
            const std::string value = values.at(time);
            // The string_view makes this a comparison of text; two char pointers would be compared
            // by address. Without a hierarchy there is no build time, and a dash stands in its
            // place.
            if (std::string_view(time) == "hierarchy build time" && !c.hierarchy) {
                EXPECT_EQ(value, "-");
                continue;
            }
            // Seconds with three decimals.
            ASSERT_GE(value.size(), 7u) << value;
            EXPECT_TRUE(value.ends_with(" s")) << value;
            // In "0.012 s", seven characters long, index 7 - 6 = 1 is the decimal point. The size
            // check above keeps the subtraction from wrapping round.
            EXPECT_EQ(value[value.size() - 6], '.') << value;
        }
    }
}

TEST(ThreadedStatistics, NotShownWhenTheRunFails) {
    TempDir dir;
    writeFile(dir.file("tall.nff"), viewBlock(1, 3000));
    fs::create_symlink("/dev/full", dir.file("tall.IMG"));
    const ProcessResult plain = runMorvanteBinary({"tall.nff", "-j3"}, dir.path().string());
    // The same run with and without -v: standard error must not differ, so no part of the block
    // may be printed before the failure.
    const ProcessResult result = runMorvanteBinary({"tall.nff", "-v", "-j3"}, dir.path().string());
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, plain.err) << "only why the run failed";
}

// Every count is a sum over threads: only the threads, the times and the memory may change.
TEST(ThreadedStatistics, CountsAreTheSameOnEveryThreadCount) {
    for (const char* walk : kWalks) {
        for (const char* mode : kModes) {
            SCOPED_TRACE(::testing::Message() << mode << " " << walk);
            TempDir dir;
            const std::string scene = galleryScene(50, 40);
            // Not const, because the entries that vary are erased from it below.
            auto one = statisticsOf(render(dir, scene, {mode, walk, "-v", "-j1"}).result.err);
            EXPECT_EQ(one.at("threads"), "1");
            for (const char* threads : {"-j2", "-j7", ""}) {
                SCOPED_TRACE(threads);
                auto many =
                    statisticsOf(render(dir, scene, {mode, walk, "-v", threads}).result.err);
                for (const char* varies :
                     {"threads", "tracing time", "rays per second", "peak resident memory",
                      "parse time", "bounding time", "hierarchy build time"}) {
                    // Erased from both sides, so that the remaining entries can be compared as
                    // whole maps. From the second thread count on they are already gone from
                    // `one`, and erasing a missing key does nothing.
                    one.erase(varies);
                    many.erase(varies);
                }
                EXPECT_EQ(many, one);
            }
        }
    }
}

TEST(ThreadedStatistics, ThreadsThatTraced) {
    struct Case {
        std::string scene;
        const char* threads;
        std::uint32_t expected;
    };
    // A claim takes whole rows: the default takes as many threads as there are claims.
    const std::uint32_t defaultThreads =
        std::min(defaultThreadCount(), planRowWindow(64, 64, kMostThreads).workers);
    // The first three numbers hold on any machine. The default depends on the CPUs available, so
    // it is worked out with the renderer's own functions and capped by the number of claims in a
    // 64 × 64 picture.
    const Case cases[] = {
        {galleryScene(64, 64), "-j3", 3},
        {galleryScene(120, 3), "-j64", 3},  // a row each
        {galleryScene(3, 2), "-j16", 1},    // one claim: the plain loop
        {galleryScene(64, 64), "", defaultThreads},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.threads);
        TempDir dir;
        const auto values = statisticsOf(render(dir, c.scene, {"-v", c.threads}).result.err);
        EXPECT_EQ(values.at("threads"), std::to_string(c.expected));
    }
}

// Two CPUs allowed: two threads by default, and -j64 works all the same.
TEST(ThreadedStatistics, DefaultFollowsTheAffinityMask) {
    const char* const taskset = "/usr/bin/taskset";
    if (!fs::exists(taskset))
        GTEST_SKIP() << "no " << taskset;
    // The CPUs are taken from the mask the test itself runs under, since a container may not allow
    // CPU 0, and taskset fails when none of the CPUs it is given can be used.
    cpu_set_t set;
    CPU_ZERO(&set);
    ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
    std::string cpus;
    int allowed = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE && allowed < 2; ++cpu) {
        if (CPU_ISSET(cpu, &set)) {
            // The increment both counts the CPU and decides on the comma: allowed CPUs 4 and 6
            // give "4,6". If one CPU is allowed, the count stays 1 and the default is expected to
            // be one thread.
            cpus += (allowed++ == 0 ? "" : ",") + std::to_string(cpu);
        }
    }
    TempDir dir;
    writeFile(dir.file("scene.nff"), galleryScene(64, 64));
    const Render alone = render(dir, galleryScene(64, 64), {"-j1"});
    for (const char* threads : {"", "-j64"}) {
        SCOPED_TRACE(threads);
        std::vector<std::string> argv{taskset, "-c", cpus, MORVANTE_BINARY, "scene.nff", "-v"};
        if (*threads != '\0')
            argv.emplace_back(threads);
        // render() left its own image under this name, which would otherwise pass for the result
        // of this run.
        fs::remove(dir.file("scene.IMG"));
        const ProcessResult result = runProcess(argv, dir.path().string());
        EXPECT_EQ(result.status, 0);
        // The default follows the mask, while a count given with -j is not cut down to the allowed
        // CPUs.
        EXPECT_EQ(statisticsOf(result.err).at("threads"),
                  *threads == '\0' ? std::to_string(allowed) : "64");
        EXPECT_TRUE(readFile(dir.file("scene.IMG")) == alone.image);
    }
}

TEST(ThreadedStatistics, EveryPixelTakesThirtyOneShadings) {
    TempDir dir;
    const auto values =
        statisticsOf(render(dir, boundScene(24, 18), {"-bn", "-v", "-j3"}).result.err);
    EXPECT_EQ(values.at("primary rays"), std::to_string(24 * 18));
    // 24 × 18 = 432 pixels, 15 rays of each kind: 6480 reflected and as many refracted. A ray that
    // missed a pane or stopped a level early would lower the sum.
    EXPECT_EQ(values.at("reflected rays"), std::to_string(15 * 24 * 18));
    EXPECT_EQ(values.at("refracted rays"), std::to_string(15 * 24 * 18));
    // The light sits between the first two panes ahead: it lights the points that face it.
    EXPECT_NE(values.at("shadow rays"), "0");
}

TEST(ThreadedStatistics, SkyRaysTestEveryObjectAndNothingElse) {
    TempDir dir;
    // The chain walk without volumes tests every object on every ray.
    const auto unbounded =
        statisticsOf(render(dir, skyScene(30, 20), {"-bn", "-v", "--chain-walk"}).result.err);
    EXPECT_EQ(unbounded.at("primary rays"), "600");
    // Nothing is hit, so there is no point to light and no surface to send a further ray from.
    EXPECT_EQ(unbounded.at("shadow rays"), "0");
    EXPECT_EQ(unbounded.at("reflected rays"), "0");
    EXPECT_EQ(unbounded.at("refracted rays"), "0");
    // 600 rays by three spheres are 1800 tests, 3.00 a ray.
    EXPECT_EQ(unbounded.at("object tests per ray"), "3.00");
    EXPECT_EQ(unbounded.at("volume tests per ray"), "0.00");
    // One bounding sphere round the one group, which every ray passes.
    const auto spheres =
        statisticsOf(render(dir, skyScene(30, 20), {"-bs", "-v", "--chain-walk"}).result.err);
    // Each ray tests the group's sphere once and misses it, so the three spheres inside are passed
    // over.
    EXPECT_EQ(spheres.at("object tests per ray"), "0.00");
    EXPECT_EQ(spheres.at("volume tests per ray"), "1.00");
    // The accelerated walk tests its hierarchy instead, and no object behind the eye.
    const auto accelerated = statisticsOf(render(dir, skyScene(30, 20), {"-bn", "-v"}).result.err);
    EXPECT_EQ(accelerated.at("primary rays"), "600");
    EXPECT_EQ(accelerated.at("object tests per ray"), "0.00");
    // The exact number depends on how the hierarchy is built, so it is checked only for not being
    // zero.
    EXPECT_NE(accelerated.at("volume tests per ray"), "0.00");
}

}  // namespace
}  // namespace morvante::testing
