// The block -v prints on standard error after the closing report.
#include "run/run_statistics.h"

#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace morvante {

namespace {

// Builds the -v text block by appending one "name: value" line at a time to a single string.
// formatStatistics puts the scene's lines first, then the tracing figures, and every line goes
// through addLine, so the order of the calls is the order of the output. Ratios and rates have a
// fixed answer for a zero divisor, so neither inf nor nan is printed.
void addLine(std::string& text, const char* name, const char* format, auto value) {
    char line[96];
    const int n = std::snprintf(line, sizeof line, format, value);
    text += name;
    text += ": ";
    // snprintf returns the length the value needed, not what it stored: a 120-character value
    // gives 120, and min cuts that to the 95 characters in the buffer. A negative result leaves
    // the value empty but keeps the line.
    if (n > 0)
        text.append(line, std::min(static_cast<std::size_t>(n), sizeof line - 1));
    text += '\n';
}

// With no rays the ratio is 0.0 rather than 0/0; 300 tests over 120 rays give 2.5.
double perRay(std::uint64_t tests, std::uint64_t rays) {
    return rays == 0 ? 0.0 : static_cast<double>(tests) / static_cast<double>(rays);
}

void addSceneLines(std::string& text, const SceneStatistics& scene) {
    char size[32];
    // Two 10-digit numbers, " x " and the terminator take 24 bytes, so 32 always suffice.
    std::snprintf(size, sizeof size, "%u x %u", scene.columns, scene.rows);
    addLine(text, "picture", "%s", size);
    addLine(text, "samples per pixel", "%u", scene.samplesPerPixel);
    addLine(text, "objects", "%u", scene.objects.total());
    addLine(text, "spheres", "%u", scene.objects.spheres);
    addLine(text, "polygons", "%u", scene.objects.polygons);
    addLine(text, "patches", "%u", scene.objects.patches);
    addLine(text, "cones", "%u", scene.objects.cones);
    addLine(text, "lights", "%u", scene.lights);
    addLine(text, "bounding spheres", "%u", scene.volumes.spheres);
    addLine(text, "bounding boxes", "%u", scene.volumes.boxes);
    addLine(text, "parse time", "%.3f s", scene.parseSeconds);
    addLine(text, "bounding time", "%.3f s", scene.boundingSeconds);
    if (scene.hierarchyBuilt)
        addLine(text, "hierarchy build time", "%.3f s", scene.hierarchySeconds);
    else
        addLine(text, "hierarchy build time", "%s", "-");
}

}  // namespace

std::string formatStatistics(const RunStatistics& statistics) {
    const TraceCounts& counts = statistics.counts;
    const std::uint64_t rays = counts.totalRays();
    std::string text;
    addSceneLines(text, statistics.scene);
    addLine(text, "threads", "%u", statistics.threads);
    addLine(text, "primary rays", "%llu", static_cast<unsigned long long>(counts.rays.primary));
    addLine(text, "shadow rays", "%llu", static_cast<unsigned long long>(counts.rays.shadow));
    addLine(text, "reflected rays", "%llu", static_cast<unsigned long long>(counts.rays.reflected));
    addLine(text, "refracted rays", "%llu", static_cast<unsigned long long>(counts.rays.refracted));
    addLine(text, "object tests per ray", "%.2f", perRay(counts.walks.objectTests, rays));
    addLine(text, "volume tests per ray", "%.2f", perRay(counts.walks.volumeTests, rays));
    addLine(text, "tracing time", "%.3f s", statistics.tracingSeconds);
    if (statistics.tracingSeconds > 0.0) {
        // Rounded here because %.0f alone takes an exact half to the even number: 5 rays in 2 s
        // would read 2, not 3.
        addLine(text, "rays per second", "%.0f",
                std::round(static_cast<double>(rays) / statistics.tracingSeconds));
    } else {
        addLine(text, "rays per second", "%s", "-");
    }
    addLine(text, "peak resident memory", "%llu KiB",
            static_cast<unsigned long long>(statistics.peakResidentKiB));
    return text;
}

std::uint64_t peakResidentKiB() {
    rusage usage{};
    // A negative value would turn into a huge count in the unsigned conversion, so it counts as
    // unknown too.
    if (getrusage(RUSAGE_SELF, &usage) != 0 || usage.ru_maxrss < 0)
        return 0;
    return static_cast<std::uint64_t>(usage.ru_maxrss);  // Linux counts it in KiB
}

}  // namespace morvante
