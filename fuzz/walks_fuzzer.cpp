// libFuzzer target: any bytes as a scene, whose walks must agree to the bit, accelerated or not.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "walks_differential.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string difference = morvante::fuzzing::walkDifferences({data, size});
    if (!difference.empty()) {
        std::fprintf(stderr, "the walks differ: %s\n", difference.c_str());
        std::abort();
    }
    return 0;
}
