// Where each row's samples lie, accumulated exactly as the one-thread scan accumulates them.
#pragma once

#include <cstdint>

#include "render/camera.h"

namespace morvante {

// sampleY grows by stepY from −1 once per row; each row starts sampleX at the negation of
// where the row before ended after its last step (−1 up to rounding). A row's samples are
// therefore known only once every row before it has been stepped through, which is cheap:
// one addition per pixel, no shading.
class RowStarts {
   public:
    RowStarts(const CameraFrame& camera, std::uint32_t columns)
        : stepX_(camera.stepX), stepY_(camera.stepY), columns_(columns) {}

    std::uint32_t row() const { return row_; }
    double sampleX() const { return sampleX_; }
    double sampleY() const { return sampleY_; }

    // On to the next row, from where this row's scan ends: `endX`, when the caller traced the
    // row and knows it, saves stepping through it again.
    void advanceFrom(double endX) {
        sampleX_ = -endX;
        sampleY_ = sampleY_ + stepY_;
        ++row_;
    }
    void advance() { advanceFrom(rowEnd(sampleX_)); }

    // Where sampleX stands after the last step of a row that starts at `startX`.
    double rowEnd(double startX) const {
        double x = startX;
        for (std::uint32_t column = 0; column < columns_; ++column) x = x + stepX_;
        return x;
    }

   private:
    double stepX_;
    double stepY_;
    std::uint32_t columns_;
    std::uint32_t row_ = 0;
    double sampleX_ = -1.0;
    double sampleY_ = -1.0;
};

}  // namespace morvante
