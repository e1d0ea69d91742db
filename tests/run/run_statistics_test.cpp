// The -v block: its lines, their order and number formats, which scripts read.
#include "run/run_statistics.h"

#include <gtest/gtest.h>

#include <string>

namespace morvante::testing {
namespace {

// Checks the text that formatStatistics makes of a RunStatistics, and the reading that
// peakResidentKiB gives. The first test compares a filled block as a whole, so a moved, renamed or
// reformatted line fails it. The next two search a block for single lines, with nothing measured
// and with very large counts. The last compares peakResidentKiB before and after a large
// allocation.
TEST(FormatStatistics, EveryLineInItsOrder) {
    RunStatistics statistics;
    statistics.threads = 15;
    // The four kinds sum to 262144 + 786432 + 1000 + 24 = 1049600 rays, which 2.5 s turns into
    // 419840 rays per second.
    statistics.counts.rays = {262144, 786432, 1000, 24};
    statistics.counts.walks = {1049600ull * 7382, 1049600ull * 2};  // 1049600 rays
    statistics.tracingSeconds = 2.5;
    statistics.peakResidentKiB = 9876;
    SceneStatistics& scene = statistics.scene;
    scene.columns = 640;
    scene.rows = 480;
    scene.samplesPerPixel = 16;
    scene.objects = {7000, 300, 80, 2};
    scene.lights = 3;
    scene.volumes = {12, 5};
    scene.parseSeconds = 0.0125;
    scene.boundingSeconds = 0.001;
    scene.hierarchySeconds = 1.5;
    scene.hierarchyBuilt = true;
    EXPECT_EQ(formatStatistics(statistics),
              "picture: 640 x 480\n"
              "samples per pixel: 16\n"
              "objects: 7382\n"
              "spheres: 7000\n"
              "polygons: 300\n"
              "patches: 80\n"
              "cones: 2\n"
              "lights: 3\n"
              "bounding spheres: 12\n"
              "bounding boxes: 5\n"
              "parse time: 0.013 s\n"
              "bounding time: 0.001 s\n"
              "hierarchy build time: 1.500 s\n"
              "threads: 15\n"
              "primary rays: 262144\n"
              "shadow rays: 786432\n"
              "reflected rays: 1000\n"
              "refracted rays: 24\n"
              "object tests per ray: 7382.00\n"
              "volume tests per ray: 2.00\n"
              "tracing time: 2.500 s\n"
              "rays per second: 419840\n"
              "peak resident memory: 9876 KiB\n");
}

TEST(FormatStatistics, NoRaysAndNoMeasurableTime) {
    // All counts are zero here, so both quotients would divide by zero: tests per ray must print
    // 0.00 and rays per second a dash. The unbuilt hierarchy shows a dash too, not 0.000 s.
    const std::string text = formatStatistics({});
    EXPECT_NE(text.find("hierarchy build time: -\n"), std::string::npos) << text;
    EXPECT_NE(text.find("object tests per ray: 0.00\n"), std::string::npos) << text;
    EXPECT_NE(text.find("tracing time: 0.000 s\n"), std::string::npos) << text;
    EXPECT_NE(text.find("rays per second: -\n"), std::string::npos) << text;
}

TEST(FormatStatistics, CountsBeyondThirtyTwoBits) {
    RunStatistics statistics;
    // Far above 2^32 yet below 2^53, so the count survives exactly even where a double carries the
    // rate.
    statistics.counts.rays.shadow = 12345678901234ull;
    statistics.tracingSeconds = 1.0;
    const std::string text = formatStatistics(statistics);
    EXPECT_NE(text.find("shadow rays: 12345678901234\n"), std::string::npos) << text;
    EXPECT_NE(text.find("rays per second: 12345678901234\n"), std::string::npos) << text;
}

TEST(PeakResidentMemory, AtLeastWhatIsInUse) {
    const std::uint64_t before = peakResidentKiB();
    EXPECT_GT(before, 0u);
    // 64 << 20 bytes are 65536 KiB, the same figure as 64 << 10 below.
    const std::string big(64u << 20, 'x');  // written, so resident
    EXPECT_GE(peakResidentKiB(), std::uint64_t{64} << 10) << big[12345];
    EXPECT_GE(peakResidentKiB(), before);
}

}  // namespace
}  // namespace morvante::testing
