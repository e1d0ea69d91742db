// SIGINT, SIGTERM and SIGHUP part-way through a render: the files only a whole run keeps (the
// temporary PNGs of the picture and of its cost, a band file) are removed, the image file beside
// the scene stays as far as it was written, and the process ends by the signal (status 128 + its
// number).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <iomanip>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/e2e_helpers.h"

namespace morvante::testing {
namespace {

namespace fs = std::filesystem;

// Small spheres in one group, walked whole by every ray: seconds on one thread, so that a
// signal sent once a file has bytes arrives long before the end.
std::string slowScene() {
    std::ostringstream text;
    text << "v\nfrom 0 0 -10\nat 0 0 0\nup 0 1 0\nangle 40\nhither 1\nresolution 200 200\n"
            "l 5 5 -10\nf 0.8 0.6 0.2 0.8 0 0 0 1\n";
    text << std::fixed << std::setprecision(3);
    for (int i = 0; i < 6000; ++i)
        text << "s " << (i % 40) * 0.1 - 2 << " " << (i / 60) * 0.04 - 2 << " " << i * 0.006
             << " 0.04\n";
    return text.str();
}

// The bytes of the first file under `dir` whose name starts with `prefix`; -1 when there is
// none.
long long sizeOfFirst(const fs::path& dir, const std::string& prefix) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(dir, error)) {
        if (entry.path().filename().string().starts_with(prefix))
            return static_cast<long long>(entry.file_size(error));
    }
    return -1;
}

// Sends `signal` once a file named from `prefix` holds bytes: the render is under way.
ChildSetup signalOnceWriting(const fs::path& dir, std::string prefix, int signal) {
    ChildSetup setup;
    setup.whileRunning = [dir, prefix = std::move(prefix), signal](pid_t child) {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (sizeOfFirst(dir, prefix) <= 0 && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        kill(child, signal);
    };
    return setup;
}

struct SignalCase {
    const char* name;
    int signal;
};

void PrintTo(const SignalCase& c, std::ostream* out) {
    *out << c.name;
}

class SignalledRun : public ::testing::TestWithParam<SignalCase> {
   protected:
    void SetUp() override { writeFile(dir_.file("slow.nff"), slowScene()); }

    ProcessResult run(const std::vector<std::string>& words, const std::string& watched) {
        std::vector<std::string> args{"slow.nff", "-bn", "--chain-walk"};
        args.insert(args.end(), words.begin(), words.end());
        return runMorvanteBinary(args, dir_.path().string(),
                                 signalOnceWriting(dir_.path(), watched, GetParam().signal));
    }
    void expectEndedBySignal(const ProcessResult& result) const {
        EXPECT_EQ(result.status, 128 + GetParam().signal);
        EXPECT_EQ(maskDurations(result.out), tracingShown({false, false, 0, 0}))
            << "ended part-way";
        EXPECT_EQ(result.err, "");
    }

    TempDir dir_;
};

TEST_P(SignalledRun, TheTemporaryPngsGo) {
    const ProcessResult result = run({"-j1", "-o", "out.png", "--cost", "cost.png"}, ".out.png.");
    expectEndedBySignal(result);
    EXPECT_EQ(fileNamesIn(dir_.path()), std::vector<std::string>{"slow.nff"});
}

TEST_P(SignalledRun, TheBandFileGoes) {
    const ProcessResult result = run({"-j2", "-r0:200"}, "slow.r00000-00199.IMG");
    expectEndedBySignal(result);
    EXPECT_EQ(fileNamesIn(dir_.path()), std::vector<std::string>{"slow.nff"});
}

TEST_P(SignalledRun, TheImageFileStaysAsFarAsWritten) {
    const ProcessResult result = run({"-j1"}, "slow.IMG");
    expectEndedBySignal(result);
    EXPECT_EQ(fileNamesIn(dir_.path()), (std::vector<std::string>{"slow.IMG", "slow.nff"}));
    const std::string partial = readFile(dir_.file("slow.IMG"));
    ASSERT_GE(partial.size(), 10u);
    EXPECT_EQ(hexBytes(partial.substr(0, 10)), hexBytes(imageHeader(200, 200)));
    const DecodedImage decoded = decodeImage(partial);
    EXPECT_NE(decoded.fault, "") << "the image was written whole";
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalledRun,
                         ::testing::Values(SignalCase{"Interrupt", SIGINT},
                                           SignalCase{"Terminate", SIGTERM},
                                           SignalCase{"HangUp", SIGHUP}),
                         [](const auto& row) { return std::string(row.param.name); });

// A signal the caller has ignored (as nohup ignores SIGHUP) leaves the run to its end.
TEST(IgnoredSignal, TheRunGoesOn) {
    TempDir dir;
    writeFile(dir.file("slow.nff"), slowScene());
    const std::string command = "trap '' HUP; exec '" + std::string(MORVANTE_BINARY) +
                                "' slow.nff -bn --chain-walk -j4 -o out.png";
    const ProcessResult result = runProcess({"/bin/sh", "-c", command}, dir.path().string(),
                                            signalOnceWriting(dir.path(), ".out.png.", SIGHUP));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(maskDurations(result.out), successTranscript({false, false, 0, 0}));
    EXPECT_TRUE(fs::exists(dir.file("out.png")));
}

}  // namespace
}  // namespace morvante::testing
