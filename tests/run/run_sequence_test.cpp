// Whole runs in process: every end of a run, byte for byte with its status, and the files left.
#include "run/run_sequence.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "output/png_encoder.h"
#include "support/e2e_helpers.h"
#include "support/in_process_run.h"
#include "support/png_reading.h"
#include "support/temp_dir.h"

namespace morvante::testing {
namespace {

namespace fs = std::filesystem;

const std::string kBanner = bannerText();
const std::string kDots = ruleLine(kDot);
const std::string kUsage = usageText();
const std::string kVendorLines = "TestVendorID processor detected\r\n" + kDots;
const std::string kFarewell = "Thanks for using MORVANTE. Bye.\r\n";

std::string testVendor() {
    return "TestVendorID";
}
std::string noVendor() {
    return "";
}

RunSettings withVendor(std::string (*vendor)() = testVendor) {
    RunSettings settings;
    settings.vendor = vendor;
    return settings;
}

// Two groups: three small spheres (cost 327: a sphere where spheres are allowed, nothing with
// boxes alone) and five spheres in a row (cost 545: a sphere with spheres alone, a box
// otherwise, as the weighted box area is the smaller). No lights, so no shadow walk starts on a
// bounding volume and every mode gives the same picture.
constexpr std::string_view kSpheresScene =
    "b 0.2 0.4 0.6\n"
    "v\n"
    "from 0 0 -20\n"
    "at 0 0 0\n"
    "up 0 1 0\n"
    "angle 40\n"
    "hither 1\n"
    "resolution 8 6\n"
    "f 1 0 0 1 0 0 0 1\n"
    "s -2 0 0 0.5\n"
    "s 0 0 0 0.5\n"
    "s 2 0 0 0.5\n"
    "f 0 1 0 1 0 0 0 1\n"
    "s 0 -3 0 1\n"
    "s 3 -3 0 1\n"
    "s 6 -3 0 1\n"
    "s 9 -3 0 1\n"
    "s 12 -3 0 1\n";

// A scene of background alone, one pixel per row: the image is the header and one record
// per row, (1, blue 153, green 102, red 51).
std::string backgroundScene(std::uint32_t rows) {
    return "b 0.2 0.4 0.6\nv\nfrom 0 0 -5\nat 0 0 0\nup 0 1 0\nangle 30\nhither 1\nresolution 1 " +
           std::to_string(rows) + "\n";
}
std::string backgroundImage(std::uint32_t rows) {
    std::string bytes = {
        0, 1, static_cast<char>(rows >> 8),       static_cast<char>(rows & 0xFF),
        0, 0, static_cast<char>((rows - 1) >> 8), static_cast<char>((rows - 1) & 0xFF),
        0, 24};
    for (std::uint32_t row = 0; row < rows; ++row) bytes += "\x01\x99\x66\x33";
    return bytes;
}

// "time: N s" with N masked, and the durations in the order they were shown.
std::string maskedDurations(const std::string& console, std::vector<std::uint32_t>* durations) {
    const std::string_view label = "time: ";
    std::string masked;
    std::size_t at = 0;
    for (std::size_t found; (found = console.find(label, at)) != std::string::npos;) {
        std::size_t digitsEnd = found + label.size();
        std::uint64_t value = 0;
        while (digitsEnd < console.size() && console[digitsEnd] >= '0' && console[digitsEnd] <= '9')
            value = value * 10 + static_cast<std::uint64_t>(console[digitsEnd++] - '0');
        masked.append(console, at, found + label.size() - at);
        if (digitsEnd > found + label.size()) {
            masked += '#';
            if (durations != nullptr)
                durations->push_back(static_cast<std::uint32_t>(value));
        }
        at = digitsEnd;
    }
    masked.append(console, at);
    return masked;
}

// Every open, create, read, write and close of a run, passed on to the POSIX layer; a read
// can be made to fail and a write to come up short. The table's plain functions reach the
// log of the test that runs through this one pointer.
struct FileLog {
    int opens = 0;
    int closes = 0;
    int openWhenCreating = -1;  // files still open at the image's create
    int reads = 0;
    int failRead = 0;  // the read (counted from 1) that fails outright
    std::vector<std::size_t> writesAsked;
    std::size_t shortWrite = 0;  // the write (counted from 1) that comes up short
    std::size_t shortBy = 1;
    int failReplace = 0;  // the errno a rename fails with; 0: it does not fail
};
FileLog* fileLog = nullptr;

OpenResult loggedOpen(const char* path) {
    const OpenResult result = posixFileSystem.openForReading(path);
    if (result.fd >= 0)
        ++fileLog->opens;
    return result;
}
OpenResult loggedCreate(const char* path) {
    fileLog->openWhenCreating = fileLog->opens - fileLog->closes;
    const OpenResult result = posixFileSystem.createEmpty(path);
    if (result.fd >= 0)
        ++fileLog->opens;
    return result;
}
std::size_t loggedRead(int fd, std::byte* into, std::size_t count) {
    // A reader that asks again after the end would never stop: end the run instead.
    if (++fileLog->reads > 1000)
        throw RunEnded{-2};
    if (fileLog->reads == fileLog->failRead)
        return 0;
    return posixFileSystem.read(fd, into, count);
}
std::size_t loggedWrite(int fd, const std::byte* from, std::size_t count) {
    if (count == 0)
        return 0;  // a write of nothing changes nothing, so it is not counted
    fileLog->writesAsked.push_back(count);
    if (fileLog->writesAsked.size() == fileLog->shortWrite)
        return posixFileSystem.write(fd, from, count - fileLog->shortBy);
    return posixFileSystem.write(fd, from, count);
}
void loggedClose(int fd) {
    ++fileLog->closes;
    posixFileSystem.close(fd);
}
std::uint32_t loggedTransferSize(int fd) {
    return posixFileSystem.transferSize(fd);
}
bool loggedIsSameFile(int fd, const char* path) {
    return posixFileSystem.isSameFile(fd, path);
}

OpenResult loggedCreateBeside(const char* path, std::string& name) {
    fileLog->openWhenCreating = fileLog->opens - fileLog->closes;
    const OpenResult result = posixFileSystem.createBeside(path, name);
    if (result.fd >= 0)
        ++fileLog->opens;
    return result;
}

int loggedReplace(const char* from, const char* to) {
    return fileLog->failReplace != 0 ? fileLog->failReplace : posixFileSystem.replace(from, to);
}

const FileSystem loggedFileSystem = {
    loggedOpen,    loggedCreate,          loggedRead,       loggedWrite,
    loggedClose,   loggedTransferSize,    loggedIsSameFile, loggedCreateBeside,
    loggedReplace, posixFileSystem.remove};

// Each test runs in a fresh directory of its own, which is the working directory meanwhile.
class RunSequence : public ::testing::Test {
   protected:
    RunSequence() { fileLog = &log; }
    ~RunSequence() override { fileLog = nullptr; }

    RunOutcome run(std::string_view commandLine, const RunSettings& settings = withVendor(),
                   const Options& options = {}) {
        return runInProcess(commandLine, settings, loggedFileSystem, options);
    }

    // The names in the working directory, "/" after a directory's.
    static std::set<std::string> entries() {
        std::set<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator("."))
            names.insert(entry.path().filename().string() + (entry.is_directory() ? "/" : ""));
        return names;
    }

    void expectAllClosed() const { EXPECT_EQ(log.opens, log.closes); }

    FileLog log;

   private:
    TempWorkingDir dir_;
};

TEST_F(RunSequence, UsageForNothingButBlanks) {
    for (const std::string_view commandLine : {std::string_view(""), std::string_view("    ")}) {
        SCOPED_TRACE("command line \"" + std::string(commandLine) + "\"");
        const RunOutcome outcome = run(commandLine);
        EXPECT_EQ(outcome.status, 0);
        EXPECT_EQ(outcome.console, kBanner + kUsage);  // no vendor line either
        EXPECT_EQ(log.opens, 0);
        EXPECT_TRUE(entries().empty());
    }
}

struct NotFoundCase {
    const char* name;
    std::string_view commandLine;
    int status;
};

const NotFoundCase kNotFoundCases[] = {
    {"MissingFile", "missing", 2},
    {"ExtensionIsUpperCase", "scene", 2},  // only "scene.nff" exists
    {"QuestionMarkAlone", "-?", 2},
    {"TabAlone", "\t", 2},
    {"SwitchTakenAsName", "-bs scene.nff", 2},
    {"MissingDirectory", "nodir/scene.nff", 3},
    {"FileAsDirectory", "scene.nff/scene.nff", 3},
    {"DirectoryAsScene", "folder.nff", 5},
    {"DirectoryAsSceneWithSwitch", "folder.nff -bs", 5},
};

// The case name, instead of the bytes of the whole row, in test listings.
void PrintTo(const NotFoundCase& c, std::ostream* out) {
    *out << c.name;
}

class RunNotFound : public RunSequence, public ::testing::WithParamInterface<NotFoundCase> {};

TEST_P(RunNotFound, FileNotFoundWithTheOpensErrorCode) {
    const NotFoundCase& c = GetParam();
    writeFile("scene.nff", kSpheresScene);
    fs::create_directory("folder.nff");
    const RunOutcome outcome = run(c.commandLine);
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(outcome.console, kBanner + "File not found\r\n");
    EXPECT_EQ(entries(), (std::set<std::string>{"folder.nff/", "scene.nff"}));
    expectAllClosed();
}

INSTANTIATE_TEST_SUITE_P(Cases, RunNotFound, ::testing::ValuesIn(kNotFoundCases),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(RunSequence, SyntaxErrorEndsWithStatusOneAndNoImage) {
    writeFile("scene.nff", "v\nfrom 0 0 -5\nat 0 0 0\nsphere 0 0 0 1\n");
    const RunOutcome outcome = run("scene.nff");
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.console, kBanner + kVendorLines + "Parsing error in line 4\r\n");
    EXPECT_EQ(entries(), std::set<std::string>{"scene.nff"});
    expectAllClosed();
}

TEST_F(RunSequence, NotEnoughMemoryOverParsing) {
    std::string scene(kSpheresScene);
    for (int i = 0; i < 20; ++i) scene += "s 0 0 " + std::to_string(i) + " 1\n";
    writeFile("scene.nff", scene);
    for (const std::size_t arenaBytes : {std::size_t{0}, std::size_t{64}, std::size_t{256}}) {
        SCOPED_TRACE(arenaBytes);
        log = {};
        RunSettings settings = withVendor();
        settings.arenaBytes = arenaBytes;
        const RunOutcome outcome = run("scene.nff", settings);
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(outcome.console, kBanner + kVendorLines + "Parsing \rNot enough memory!\r\n\a");
        EXPECT_EQ(entries(), std::set<std::string>{"scene.nff"});  // no image file
        EXPECT_EQ(log.opens, 1);
        expectAllClosed();
    }
}

TEST_F(RunSequence, ArenaTooSmallForTheChainEndIsOutOfMemory) {
    // A scene without objects still needs its chain closed, which takes a record of its own.
    writeFile("sky.nff", backgroundScene(2));
    for (const std::size_t arenaBytes : {std::size_t{0}, std::size_t{7}}) {
        SCOPED_TRACE(arenaBytes);
        RunSettings settings = withVendor(noVendor);
        settings.arenaBytes = arenaBytes;
        const RunOutcome outcome = run("sky.nff", settings);
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(outcome.console, kBanner + "Parsing \rNot enough memory!\r\n\a");
        EXPECT_EQ(entries(), std::set<std::string>{"sky.nff"});
    }
}

TEST_F(RunSequence, ArenaOneWordShortOfTheSceneIsOutOfMemory) {
    // A material (88 bytes) and a sphere (56) leave the 8 bytes of the chain end in 152;
    // 151 is taken as 144, which has no room for the chain end after the sphere.
    writeFile("ball.nff", backgroundScene(2) + "f 1 0 0 1 0 0 0 1\ns 0 0 0 1\n");
    RunSettings settings = withVendor(noVendor);
    settings.arenaBytes = 151;
    const RunOutcome outcome = run("ball.nff -bn", settings);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.console, kBanner + "Parsing \rNot enough memory!\r\n\a");
    EXPECT_EQ(entries(), std::set<std::string>{"ball.nff"});
}

// Runs whose arena ends exactly at the chain end, each in a child process: a crash there
// fails this test alone, not the whole suite.
class RunSequenceDeathTest : public RunSequence {
   protected:
    // The child ends with the run's status and prints what the run printed.
    void runInChild(std::string_view commandLine, const RunSettings& settings) {
        const RunOutcome outcome = run(commandLine, settings);
        std::fprintf(stderr, "status %d: %s", outcome.status, outcome.console.c_str());
        std::fflush(stderr);
        std::_Exit(outcome.status);
    }
};

TEST_F(RunSequenceDeathTest, ArenaWithExactlyRoomForTheChainEndSucceeds) {
    // Every placement leaves room for the chain end, so a scene that fits to the last word is
    // closed there and rendered, in every mode.
    writeFile("sky.nff", backgroundScene(2));
    writeFile("ball.nff", backgroundScene(2) + "f 1 0 0 1 0 0 0 1\ns 0 0 0 1\n");
    struct Case {
        const char* commandLine;
        std::size_t arenaBytes;
    };
    const Case cases[] = {
        {"sky.nff", 8},        {"ball.nff -bn", 152}, {"ball.nff -bs", 152},
        {"ball.nff -bb", 152}, {"ball.nff", 152},     {"ball.nff", 159},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.commandLine) + ", arena " + std::to_string(c.arenaBytes));
        RunSettings settings = withVendor(noVendor);
        settings.arenaBytes = c.arenaBytes;
        EXPECT_EXIT(runInChild(c.commandLine, settings), ::testing::ExitedWithCode(0),
                    "status 0: .*Thanks for using MORVANTE");
    }
}

struct DeniedCase {
    const char* name;
    std::string_view commandLine;
    std::string_view scene;  // the file the command opens
    std::string_view image;  // what the image name names
    enum { directory, ownFile, symbolicLink, hardLink } kind;
};

const DeniedCase kDeniedCases[] = {
    {"DirectoryNamedLikeTheImage", "scene.nff", "scene.nff", "scene.IMG", DeniedCase::directory},
    {"SceneIsItsOwnImage", "pic.IMG -bs", "pic.IMG", "pic.IMG", DeniedCase::ownFile},
    {"SceneWithLongerExtension", "pic.IMG.nff", "pic.IMG.nff", "pic.IMG", DeniedCase::directory},
    {"ImageIsLinkToScene", "pic.nff", "pic.nff", "pic.IMG", DeniedCase::symbolicLink},
    {"ImageIsHardLinkToScene", "pic.nff -bn", "pic.nff", "pic.IMG", DeniedCase::hardLink},
};

// The case name, instead of the bytes of the whole row, in test listings.
void PrintTo(const DeniedCase& c, std::ostream* out) {
    *out << c.name;
}

class RunAccessDenied : public RunSequence, public ::testing::WithParamInterface<DeniedCase> {};

TEST_P(RunAccessDenied, AccessDeniedLeavesTheSceneUntouched) {
    const DeniedCase& c = GetParam();
    const std::string scene(c.scene);
    const std::string image(c.image);
    writeFile(scene, kSpheresScene);
    switch (c.kind) {
        case DeniedCase::directory:
            fs::create_directory(image);
            break;
        case DeniedCase::ownFile:
            break;
        case DeniedCase::symbolicLink:
            fs::create_symlink(scene, image);
            break;
        case DeniedCase::hardLink:
            fs::create_hard_link(scene, image);
            break;
    }
    const std::set<std::string> before = entries();
    const RunOutcome outcome = run(c.commandLine);
    EXPECT_EQ(outcome.status, 5);
    EXPECT_EQ(outcome.console, kBanner + kVendorLines + "Parsing \rAccess denied!\r\n\a");
    EXPECT_EQ(readFile(scene), kSpheresScene);
    EXPECT_EQ(entries(), before);
    EXPECT_EQ(log.opens, 1);  // the scene alone
    expectAllClosed();
}

INSTANTIATE_TEST_SUITE_P(Cases, RunAccessDenied, ::testing::ValuesIn(kDeniedCases),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(RunSequence, SceneIsClosedBeforeTheImageIsCreated) {
    writeFile("scene.nff", kSpheresScene);
    const RunOutcome outcome = run("scene.nff");
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(log.openWhenCreating, 0);
    EXPECT_EQ(log.opens, 2);
    expectAllClosed();
}

struct SuccessCase {
    const char* name;
    std::string_view commandLine;
    const char* countLines;  // between "Parsing time: N s" and the line end before "Tracing "
};

const SuccessCase kSuccessCases[] = {
    {"None", "scene.nff -bn", ""},
    {"Spheres", "scene.nff -bs", "\r\nBounding spheres: 2"},
    {"Boxes", "scene.nff -BB", "\r\nBounding boxes: 1"},
    {"Both", "scene.nff", "\r\nBounding spheres: 1\r\nBounding boxes: 1"},
    {"BothWithUnknownSwitch", "scene.nff -bq", "\r\nBounding spheres: 1\r\nBounding boxes: 1"},
};

// The case name, instead of the bytes of the whole row, in test listings.
void PrintTo(const SuccessCase& c, std::ostream* out) {
    *out << c.name;
}

class RunSuccess : public RunSequence, public ::testing::WithParamInterface<SuccessCase> {
   protected:
    // The image's header for 8×6, and the run counts adding up to one row after another.
    static void expectSpheresImage(const std::string& image) {
        ASSERT_GE(image.size(), 10u);
        EXPECT_EQ(image.substr(0, 10), std::string("\x00\x08\x00\x06\x00\x00\x00\x05\x00\x18", 10));
        ASSERT_EQ((image.size() - 10) % 4, 0u);
        std::uint32_t inRow = 0;
        for (std::size_t at = 10; at < image.size(); at += 4) {
            const auto count = static_cast<std::uint8_t>(image[at]);
            EXPECT_GT(count, 0u);
            inRow += count;
            EXPECT_LE(inRow, 8u) << "a run crosses a row end at byte " << at;
            if (inRow == 8)
                inRow = 0;
        }
        EXPECT_EQ(inRow, 0u);
    }
};

TEST_P(RunSuccess, TranscriptWithVendorLines) {
    const SuccessCase& c = GetParam();
    writeFile("scene.nff", kSpheresScene);
    const RunOutcome outcome = run(c.commandLine);
    EXPECT_EQ(outcome.status, 0);
    std::vector<std::uint32_t> durations;
    EXPECT_EQ(maskedDurations(outcome.console, &durations),
              kBanner + kVendorLines + "Parsing time: # s" + c.countLines +
                  "\r\nTracing time: # s\r\nTotal time: # s\r\n" + kDots + kFarewell);
    ASSERT_EQ(durations.size(), 3u);
    EXPECT_EQ(durations[2], durations[0] + durations[1]);  // differences of the same readings
    EXPECT_EQ(entries(), (std::set<std::string>{"scene.IMG", "scene.nff"}));
    expectSpheresImage(readFile("scene.IMG"));
    EXPECT_EQ(readFile("scene.nff"), kSpheresScene);
    expectAllClosed();
}

TEST_P(RunSuccess, TranscriptWithoutVendor) {
    const SuccessCase& c = GetParam();
    writeFile("scene.nff", kSpheresScene);
    const RunOutcome outcome = run(c.commandLine, withVendor(noVendor));
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(maskedDurations(outcome.console, nullptr),
              kBanner + "Parsing time: # s" + c.countLines +
                  "\r\nTracing time: # s\r\nTotal time: # s\r\n" + kDots + kFarewell);
}

INSTANTIATE_TEST_SUITE_P(Cases, RunSuccess, ::testing::ValuesIn(kSuccessCases),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(RunSequence, EveryModeWritesTheSamePicture) {
    // Bounding volumes only skip work: with no lights and no shadow walks, the bytes agree.
    writeFile("scene.nff", kSpheresScene);
    std::string pictureWithout;
    for (const std::string_view commandLine :
         {"scene.nff -bn", "scene.nff -bs", "scene.nff -bb", "scene.nff"}) {
        SCOPED_TRACE(std::string(commandLine));
        ASSERT_EQ(run(commandLine).status, 0);
        const std::string picture = readFile("scene.IMG");
        if (pictureWithout.empty())
            pictureWithout = picture;
        else
            EXPECT_EQ(picture, pictureWithout);
    }
    // The red spheres are drawn: their ambient colour, 0.1 × 255 rounded to 26.
    EXPECT_NE(pictureWithout.find(std::string("\x00\x00\x1A", 3)), std::string::npos);
}

struct BufferedImageCase {
    const char* name;
    std::uint32_t capacity;
    std::uint32_t rows;
    std::vector<std::size_t> writes;  // what the buffer hands the file, in order
};

const BufferedImageCase kBufferedImageCases[] = {
    {"OneShortWrite", 512, 3, {22}},
    {"WholeThenRest", 512, 127, {512, 6}},
    {"RecordStraddlesTwoWrites", 512, 200, {512, 298}},
    {"SeveralWholeBuffers", 512, 400, {512, 512, 512, 74}},
    // 10 + 4 × 126 = 514: the last record fills the buffer, and nothing is left for the rest.
    {"FilledExactly", 514, 126, {514}},
    {"FilledExactlyLarger", 1026, 254, {1026}},
};

// The case name, instead of the bytes of the whole row, in test listings.
void PrintTo(const BufferedImageCase& c, std::ostream* out) {
    *out << c.name;
}

class RunBufferedImage : public RunSequence,
                         public ::testing::WithParamInterface<BufferedImageCase> {};

TEST_P(RunBufferedImage, ImageBytesAndWrites) {
    const BufferedImageCase& c = GetParam();
    writeFile("sky.nff", backgroundScene(c.rows));
    writeFile("sky.IMG", std::string(5000, 'x'));  // emptied by the create
    RunSettings settings = withVendor(noVendor);
    settings.bufferCapacity = c.capacity;
    const RunOutcome outcome = run("sky.nff", settings);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(readFile("sky.IMG"), backgroundImage(c.rows));
    EXPECT_EQ(log.writesAsked, c.writes);
    expectAllClosed();
}

INSTANTIATE_TEST_SUITE_P(Cases, RunBufferedImage, ::testing::ValuesIn(kBufferedImageCases),
                         [](const auto& test) { return std::string(test.param.name); });

struct DiskFullCase {
    const char* name;
    std::size_t shortWrite;  // which write comes up short
    std::size_t shortBy;
    std::size_t imageBytes;  // what the file holds afterwards
};

// 127 rows at capacity 512: a whole buffer of 512 bytes, then the rest of 6.
const DiskFullCase kDiskFullCases[] = {
    {"AtWholeBufferOneByteShort", 1, 1, 511},
    {"AtWholeBufferNothingWritten", 1, 512, 0},
    {"AtRestOneByteShort", 2, 1, 517},
    {"AtRestNothingWritten", 2, 6, 512},
};

// The case name, instead of the bytes of the whole row, in test listings.
void PrintTo(const DiskFullCase& c, std::ostream* out) {
    *out << c.name;
}

class RunDiskFull : public RunSequence, public ::testing::WithParamInterface<DiskFullCase> {};

TEST_P(RunDiskFull, DiskFullAfterTracingWithStatusOne) {
    const DiskFullCase& c = GetParam();
    writeFile("sky.nff", backgroundScene(127));
    log.shortWrite = c.shortWrite;
    log.shortBy = c.shortBy;
    RunSettings settings = withVendor();
    settings.bufferCapacity = 512;
    const RunOutcome outcome = run("sky.nff -bs", settings);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(maskedDurations(outcome.console, nullptr),
              kBanner + kVendorLines +
                  "Parsing time: # s\r\nBounding spheres: 0\r\nTracing Disk full!\r\n\a");
    EXPECT_EQ(log.writesAsked.size(), c.shortWrite);  // nothing is written after it
    EXPECT_EQ(readFile("sky.IMG"), backgroundImage(127).substr(0, c.imageBytes));
    expectAllClosed();
}

INSTANTIATE_TEST_SUITE_P(Cases, RunDiskFull, ::testing::ValuesIn(kDiskFullCases),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(RunSequence, FailedFirstReadIsAnEmptyScene) {
    writeFile("scene.nff", kSpheresScene);
    log.failRead = 1;
    const RunOutcome outcome = run("scene.nff");
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.console, kBanner + kVendorLines + "Parsing error in line 1\r\n");
    EXPECT_EQ(entries(), std::set<std::string>{"scene.nff"});
    expectAllClosed();
}

TEST_F(RunSequence, FailedLaterReadEndsTheData) {
    // The first 512 bytes are a whole scene; a line after them breaks the format. When the
    // second read fails, the data end at the first load and the run succeeds.
    std::string scene = backgroundScene(2);
    scene += "# " + std::string(512 - scene.size() - 3, '-') + "\n";
    ASSERT_EQ(scene.size(), 512u);
    scene += "nonsense\n";
    writeFile("sky.nff", scene);
    RunSettings settings = withVendor(noVendor);
    settings.bufferCapacity = 512;

    const RunOutcome whole = run("sky.nff", settings);
    EXPECT_EQ(whole.status, 1);
    EXPECT_EQ(whole.console, kBanner + "Parsing error in line 10\r\n");

    log = {};
    log.failRead = 2;
    const RunOutcome cut = run("sky.nff", settings);
    EXPECT_EQ(cut.status, 0);
    EXPECT_EQ(log.reads, 2);
    EXPECT_EQ(readFile("sky.IMG"), backgroundImage(2));
    expectAllClosed();
}

// ---- What standard error says ---------------------------------------------------------------

TEST_F(RunSequence, NotEnoughMemoryNamesTheLineAndTheArena) {
    std::string scene(kSpheresScene);
    for (int i = 0; i < 20; ++i) scene += "s 0 0 " + std::to_string(i) + " 1\n";
    writeFile("scene.nff", scene);
    RunSettings settings = withVendor();
    settings.arenaBytes = 256;
    const RunOutcome outcome = run("scene.nff", settings);
    EXPECT_EQ(outcome.status, 1);
    // A material and two spheres take 200 bytes; the third sphere, line 12, would leave no
    // room for the chain end.
    EXPECT_EQ(outcome.errors,
              "morvante: scene.nff: line 12: the scene does not fit the working memory of 256 "
              "bytes\n");
}

TEST_F(RunSequence, SuccessSaysNothingOnStandardError) {
    writeFile("scene.nff", kSpheresScene);
    const RunOutcome outcome = run("scene.nff");
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.errors, "");
}

// The warning is held to the end of the run, after the console's last line.
TEST_F(RunSequence, CutInputWarnsAtTheEndAndChangesNothingElse) {
    writeFile("whole.nff", kSpheresScene);
    writeFile("cut.nff", std::string(kSpheresScene) + "\x05s 20 20 20 1\n");
    const RunOutcome whole = run("whole.nff");
    const RunOutcome cut = run("cut.nff");
    EXPECT_EQ(cut.status, 0);
    EXPECT_EQ(maskedDurations(cut.console, nullptr), maskedDurations(whole.console, nullptr));
    EXPECT_EQ(readFile("cut.IMG"), readFile("whole.IMG"));
    EXPECT_EQ(cut.errors,
              "morvante: cut.nff: line 19: warning: the control byte 0x05 ends the input there; "
              "the rest of the file is not read\n");
}

// ---- A PNG through a temporary file ---------------------------------------------------------

RunSettings withPng() {
    RunSettings settings = withVendor(noVendor);
    settings.bufferCapacity = 512;
    settings.makePng = makePngEncoder;
    return settings;
}

Options outputTo(std::string_view outputPath) {
    Options options;
    options.outputPath = outputPath;
    return options;
}

TEST_F(RunSequence, PngTakesItsNameOnlyWhenWhole) {
    writeFile("scene.nff", kSpheresScene);
    const RunOutcome outcome = run("scene.nff", withPng(), outputTo("pic.png"));
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.errors, "");
    EXPECT_EQ(entries(), (std::set<std::string>{"pic.png", "scene.nff"}));
    EXPECT_EQ(log.openWhenCreating, 0);  // the scene was closed before
    EXPECT_EQ(log.opens, 2);
    expectAllClosed();
    const DecodedPng png = decodePng(readFile("pic.png"));
    ASSERT_EQ(png.fault, "");
    EXPECT_EQ(png.width, 8u);
    EXPECT_EQ(png.height, 6u);
}

// A write of the PNG that falls short, at its first write or its last (in the PNG's end):
// "Disk full!", and neither the PNG nor its temporary file is left.
TEST_F(RunSequence, PngShortWriteLeavesNoFile) {
    writeFile("scene.nff", kSpheresScene);
    ASSERT_EQ(run("scene.nff", withPng(), outputTo("probe.png")).status, 0);
    const std::size_t writes = log.writesAsked.size();
    ASSERT_GE(writes, 2u);
    fs::remove("probe.png");
    for (const std::size_t shortWrite : {std::size_t{1}, writes}) {
        SCOPED_TRACE(shortWrite);
        log = {};
        log.shortWrite = shortWrite;
        writeFile("pic.png", "an older picture");
        const RunOutcome outcome = run("scene.nff", withPng(), outputTo("pic.png"));
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(maskedDurations(outcome.console, nullptr),
                  kBanner +
                      "Parsing time: # s\r\nBounding spheres: 1\r\nBounding boxes: 1\r\n"
                      "Tracing Disk full!\r\n\a");
        EXPECT_EQ(outcome.errors,
                  "morvante: pic.png: a write took fewer bytes than it was given\n");
        EXPECT_EQ(log.writesAsked.size(), shortWrite);  // nothing is written after it
        EXPECT_EQ(entries(), (std::set<std::string>{"pic.png", "scene.nff"}));
        EXPECT_EQ(readFile("pic.png"), "an older picture");
        expectAllClosed();
    }
}

// The whole PNG cannot take its name: "Access denied!" with the rename's error code, over
// "Tracing " this time, and the temporary file goes.
TEST_F(RunSequence, PngThatCannotTakeItsNameIsAccessDenied) {
    writeFile("scene.nff", kSpheresScene);
    log.failReplace = EACCES;
    const RunOutcome outcome = run("scene.nff -bn", withPng(), outputTo("pic.png"));
    EXPECT_EQ(outcome.status, 5);
    EXPECT_EQ(maskedDurations(outcome.console, nullptr),
              kBanner + "Parsing time: # s\r\nTracing \rAccess denied!\r\n\a");
    EXPECT_EQ(outcome.errors, "morvante: pic.png: Permission denied\n");
    EXPECT_EQ(entries(), std::set<std::string>{"scene.nff"});
    expectAllClosed();
}

TEST_F(RunSequence, PngWithoutAnEncoderIsRefused) {
    writeFile("scene.nff", kSpheresScene);
    RunSettings settings = withPng();
    settings.makePng = nullptr;
    const RunOutcome outcome = run("scene.nff", settings, outputTo("pic.png"));
    EXPECT_EQ(outcome.status, 5);
    EXPECT_EQ(outcome.console, kBanner + "Parsing \rAccess denied!\r\n\a");
    EXPECT_EQ(outcome.errors, "morvante: pic.png: this build writes no PNG\n");
    EXPECT_EQ(entries(), std::set<std::string>{"scene.nff"});
}

}  // namespace
}  // namespace morvante::testing
