// PNG bytes read back through libpng, independently of the writer, to compare pixels.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace morvante::testing {

struct DecodedPng {
    std::uint32_t width = 0, height = 0;
    int bitDepth = 0, colourType = 0;
    std::vector<std::array<std::uint8_t, 3>> pixels;         // red, green, blue; rows from the top
    std::vector<std::pair<std::string, std::string>> texts;  // keyword and text, before the pixels
    std::string fault;  // why the bytes are no PNG libpng reads, empty when they are one
};

DecodedPng decodePng(std::string_view bytes);

}  // namespace morvante::testing
