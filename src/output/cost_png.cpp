// The cost picture as an 8-bit RGB PNG with its scale in the text.
#include "output/cost_png.h"

#include <cstdint>
#include <vector>

#include "output/png_writer.h"

namespace morvante {

bool writeCostPng(ByteSink out, const CostPicture& picture, std::string& failure) {
    PngWriter writer(out);
    const std::uint32_t most = picture.most();
    std::vector<std::uint8_t> row(std::size_t{picture.columns()} * 3);
    bool written = writer.start(picture.columns(), picture.rows(), picture.scale());
    for (std::uint32_t y = 0; written && y < picture.rows(); ++y) {
        picture.rowColors(y, most, row.data());
        written = writer.writeRow(row.data());
    }
    written = written && writer.finish();
    if (!written)
        failure = writer.sinkFellShort() ? std::string() : "PNG: " + writer.message();
    return written;
}

}  // namespace morvante
