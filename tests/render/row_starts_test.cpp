// Row starts: every row's first sample exactly as the one-thread scan accumulates it, however
// the rows are reached.
#include "render/row_starts.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

namespace morvante::testing {
namespace {

std::uint64_t bits(double value) {
    return std::bit_cast<std::uint64_t>(value);
}

CameraFrame frameFor(std::uint32_t columns, std::uint32_t rows) {
    CameraFrame camera{};
    camera.stepX = 2.0 / columns;
    camera.stepY = 2.0 / rows;
    return camera;
}

// The scan by its definition: step through every pixel, start the next row at the negation.
TEST(RowStarts, EveryRowAsTheScanAccumulatesIt) {
    constexpr std::uint32_t kRows = 40;
    for (std::uint32_t columns = 1; columns <= 700; ++columns) {
        for (const std::uint32_t extra : {0u, 5000u, 64000u}) {
            const std::uint32_t width = columns + (columns < 50 ? extra : 0);
            SCOPED_TRACE(::testing::Message() << width << " columns");
            const CameraFrame camera = frameFor(width, 1 + width % 97);
            RowStarts stepped(camera, width);  // advance(): its own stepping or its period
            RowStarts traced(camera, width);   // advanceFrom(): the end the scan reached
            double sampleX = -1.0;
            double sampleY = -1.0;
            for (std::uint32_t row = 0; row < kRows; ++row) {
                ASSERT_EQ(stepped.row(), row);
                ASSERT_EQ(bits(stepped.sampleX()), bits(sampleX)) << "row " << row;
                ASSERT_EQ(bits(stepped.sampleY()), bits(sampleY)) << "row " << row;
                ASSERT_EQ(bits(traced.sampleX()), bits(sampleX)) << "row " << row;
                ASSERT_EQ(bits(traced.sampleY()), bits(sampleY)) << "row " << row;
                for (std::uint32_t column = 0; column < width; ++column)
                    sampleX = sampleX + camera.stepX;
                traced.advanceFrom(sampleX);
                stepped.advance();
                sampleX = -sampleX;
                sampleY = sampleY + camera.stepY;
            }
        }
    }
}

// Widths whose sums of 2 / width drift: starts that are not −1 and rows that differ.
TEST(RowStarts, StartsThatDriftFromMinusOne) {
    bool drifted = false;
    for (std::uint32_t columns = 1; columns <= 700 && !drifted; ++columns) {
        RowStarts starts(frameFor(columns, 10), columns);
        starts.advance();
        drifted = starts.sampleX() != -1.0;
    }
    EXPECT_TRUE(drifted) << "no width tests a start other than -1";
}

}  // namespace
}  // namespace morvante::testing
