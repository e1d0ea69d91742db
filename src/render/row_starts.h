// Where each row's samples lie, accumulated exactly as the one-thread scan accumulates them.
#pragma once

#include <bit>
#include <cstdint>

#include "render/camera.h"

namespace morvante {

// sampleY grows by stepY from −1 once per row; each row starts sampleX at the negation of
// where the row before ended after its last step (−1 up to rounding). A row's samples are
// therefore known only once every row before it has been stepped through, which is cheap:
// one addition per pixel, no shading. Cheaper still, as each start is a function of the one
// before it: once a start equals the one before (or the one before that), the starts repeat
// with that period from there on, and no row needs stepping through again. They nearly always
// do so from the second or third row.
class RowStarts {
   public:
    // Standing at row `firstRow` (a band's first), every row before it stepped through.
    RowStarts(const CameraFrame& camera, std::uint32_t columns, std::uint32_t firstRow = 0)
        : stepX_(camera.stepX), stepY_(camera.stepY), columns_(columns) {
        while (row_ < firstRow) advance();
    }

    std::uint32_t row() const { return row_; }
    double sampleX() const { return sampleX_; }
    double sampleY() const { return sampleY_; }

    // On to the next row, from where this row's scan ends: `endX`, when the caller traced the
    // row and knows it, saves stepping through it again.
    void advanceFrom(double endX) { step(-endX); }
    void advance() {
        step(period_ == 1 ? sampleX_ : period_ == 2 ? previousX_ : -rowEnd(sampleX_));
    }

    // Where sampleX stands after the last step of a row that starts at `startX`.
    double rowEnd(double startX) const {
        double x = startX;
        for (std::uint32_t column = 0; column < columns_; ++column) x = x + stepX_;
        return x;
    }

   private:
    static bool same(double a, double b) {
        return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
    }
    void step(double nextX) {
        if (period_ == 0) {
            if (same(nextX, sampleX_))
                period_ = 1;
            else if (row_ > 0 && same(nextX, previousX_))
                period_ = 2;
        }
        previousX_ = sampleX_;
        sampleX_ = nextX;
        sampleY_ = sampleY_ + stepY_;
        ++row_;
    }

    double stepX_;
    double stepY_;
    std::uint32_t columns_;
    std::uint32_t row_ = 0;
    std::uint32_t period_ = 0;  // of the starts once found, 0 before
    double sampleX_ = -1.0;
    double sampleY_ = -1.0;
    double previousX_ = 0.0;  // the start of the row before, from row 1 on
};

}  // namespace morvante
