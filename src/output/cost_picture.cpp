// Where a picture's time goes, as a heat map.
#include "output/cost_picture.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace morvante {

namespace {

// A third of the ramp, as a channel: 0 below, 255 above.
std::uint8_t channel(double third) {
    // Clamping first keeps the rounded value within 0..255, so the cast loses nothing; 0.5 gives
    // 127.5, which rounds to 128.
    return static_cast<std::uint8_t>(std::lround(std::clamp(third, 0.0, 1.0) * 255.0));
}

}  // namespace

// Memory from calloc must go back through free; the default deleter's delete[] would not match it.
void CostPicture::Free::operator()(std::uint32_t* costs) const {
    std::free(costs);
}

bool CostPicture::reserve(std::uint32_t columns, std::uint32_t rows) {
    // Widened before multiplying, or a large picture's count could wrap at 32 bits.
    const std::size_t count = std::size_t{columns} * rows;
    costs_.reset(static_cast<std::uint32_t*>(std::calloc(count, sizeof(std::uint32_t))));
    if (costs_ == nullptr)
        return false;
    columns_ = columns;
    rows_ = rows;
    return true;
}

std::uint32_t CostPicture::most() const {
    const std::size_t count = std::size_t{columns_} * rows_;
    // An empty range has no largest element to dereference, so no pixels means 0.
    return count == 0 ? 0 : *std::max_element(costs_.get(), costs_.get() + count);
}

std::string CostPicture::scale() const {
    const std::uint64_t white = most();
    // Adding 1 before dividing by 3 rounds each third to the nearest whole: for white 100, red is
    // 101 / 3 = 33 and yellow 201 / 3 = 67.
    return "object and volume tests per pixel, all its rays: black 0, red " +
           std::to_string((white + 1) / 3) + ", yellow " + std::to_string((2 * white + 1) / 3) +
           ", white " + std::to_string(white);
}

void CostPicture::rowColors(std::uint32_t row, std::uint32_t most, std::uint8_t* rgb) const {
    const std::uint32_t* costs = costs_.get() + std::size_t{row} * columns_;
    for (std::uint32_t column = 0; column < columns_; ++column, rgb += 3) {
        const std::array<std::uint8_t, 3> color = heatColor(costs[column], most);
        std::copy(color.begin(), color.end(), rgb);
    }
}

std::array<std::uint8_t, 3> heatColor(std::uint32_t cost, std::uint32_t most) {
    // t runs from 0 to 3, one unit for each channel in turn. With most 123, cost 82 gives t = 2:
    // red and green full, blue 0, so yellow. A picture without any cost stays black instead of
    // dividing by zero.
    const double t = most == 0 ? 0.0 : 3.0 * cost / most;
    return {channel(t), channel(t - 1.0), channel(t - 2.0)};
}

}  // namespace morvante
