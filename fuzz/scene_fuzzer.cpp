// libFuzzer target: any bytes as a scene file, through parsing, bounding and a tiny render.
#include <cstddef>
#include <cstdint>
#include <string>

#include "accel/bounding_builder.h"
#include "fuzz_scene.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace morvante;
    fuzzing::FuzzScene fuzz({data, size});
    if (!fuzz.parsed())
        return 0;
    const auto mode = static_cast<BoundingMode>(size % 4);
    buildBoundingVolumes(fuzz.arena(), fuzz.scene().chainHead, mode);
    std::string image;
    fuzz.render(3, image);
    return 0;
}
