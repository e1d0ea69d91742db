// Where a picture's time goes: each pixel's object and volume tests (all its rays), kept while
// the picture is traced and shown as a heat map, black for none, white for the most.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "io/byte_sink.h"

namespace morvante {

class CostPicture {
   public:
    // Room for columns × rows costs, all 0; false when the host has no memory for it.
    [[nodiscard]] bool reserve(std::uint32_t columns, std::uint32_t rows);

    std::uint32_t columns() const { return columns_; }
    std::uint32_t rows() const { return rows_; }
    std::uint32_t* costs() { return costs_.get(); }  // row after row from the top
    const std::uint32_t* costs() const { return costs_.get(); }

    // The cost of the costliest pixel: the white of the scale.
    std::uint32_t most() const;

    // The scale in words, for the PNG's text and standard error:
    // "object and volume tests per pixel, all its rays: black 0, red 41, yellow 82, white 123".
    std::string scale() const;

    // Red, green and blue of every pixel of `row`, on the scale of `most`.
    void rowColors(std::uint32_t row, std::uint32_t most, std::uint8_t* rgb) const;

   private:
    // calloc's: a large block comes zeroed from the host page by page as it is written,
    // instead of being filled up front.
    struct Free {
        void operator()(std::uint32_t* costs) const;
    };
    std::unique_ptr<std::uint32_t[], Free> costs_;
    std::uint32_t columns_ = 0;
    std::uint32_t rows_ = 0;
};

// Linear from black through red and yellow to white: cost 0 is black, `most` white.
std::array<std::uint8_t, 3> heatColor(std::uint32_t cost, std::uint32_t most);

// Writes `picture` as a PNG into `out`, its scale in the text; false, with why in `failure`
// (empty when `out` took fewer bytes than it was given), when it fails. The executable
// supplies it, so that the core links no image library.
using CostPngWriter = bool (*)(ByteSink out, const CostPicture& picture, std::string& failure);

}  // namespace morvante
