// libFuzzer target: any bytes as a scene file, through parsing, bounding and a tiny render,
// with and without cones drawn.
#include <cstddef>
#include <cstdint>
#include <string>

#include "accel/bounding_builder.h"
#include "fuzz_scene.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace morvante;
    // The input's length picks the bounding mode, whether cones are drawn (-c) and the samples
    // per pixel (-a1 or -a2), so that every combination is met.
    const ParseOptions options{.drawCones = (size / 4) % 2 == 1};
    const std::uint32_t samplesPerSide = 1 + static_cast<std::uint32_t>((size / 8) % 2);
    fuzzing::FuzzScene fuzz({data, size}, std::size_t{1} << 16, options);
    if (!fuzz.parsed())
        return 0;
    const auto mode = static_cast<BoundingMode>(size % 4);
    buildBoundingVolumes(fuzz.arena(), fuzz.scene().chainHead, mode);
    std::string image;
    fuzz.render(3, image, samplesPerSide);
    return 0;
}
