// PNG bytes read back through libpng, independently of the writer, to compare pixels.
#include "support/png_reading.h"

#include <png.h>

#include <csetjmp>
#include <cstring>

namespace morvante::testing {

namespace {

// Decodes a PNG held in memory into header values, texts and pixel triples, or sets a fault.
// decodePng owns the libpng structs and all buffers, readPng drives libpng over them, and
// readFromMemory feeds it from the Source cursor. A libpng error while reading jumps back into
// readPng, which returns false, so the structs are freed on one path for success and failure.
struct Source {
    std::string_view bytes;
    std::size_t at = 0;
};

void readFromMemory(png_structp png, png_bytep into, png_size_t count) {
    auto* source = static_cast<Source*>(png_get_io_ptr(png));
    // The cursor never passes the size, so the subtraction cannot wrap; png_error does not return,
    // so the copy runs only when enough bytes remain.
    if (source->bytes.size() - source->at < count)
        png_error(png, "the bytes end early");
    std::memcpy(into, source->bytes.data() + source->at, count);
    source->at += count;
}

// libpng leaves by longjmp: this frame owns nothing that needs destroying, and what it fills
// lives in the caller.
bool readPng(png_structp png, png_infop info, Source* source, DecodedPng& decoded,
             std::vector<std::uint8_t>& rgb, std::vector<png_bytep>& rows) {
    if (setjmp(png_jmpbuf(png)) != 0)
        return false;
    png_set_read_fn(png, source, readFromMemory);
    png_read_info(png, info);
    decoded.width = png_get_image_width(png, info);
    decoded.height = png_get_image_height(png, info);
    decoded.bitDepth = png_get_bit_depth(png, info);
    decoded.colourType = png_get_color_type(png, info);
    png_textp texts = nullptr;
    const int textCount = png_get_text(png, info, &texts, nullptr);
    for (int i = 0; i < textCount; ++i)
        decoded.texts.emplace_back(texts[i].key, std::string(texts[i].text, texts[i].text_length));
    // The sizes below assume three bytes per pixel, so other formats stop here. A 2 by 2 image
    // takes 12 bytes, with its rows at offsets 0 and 6.
    if (decoded.bitDepth != 8 || decoded.colourType != PNG_COLOR_TYPE_RGB)
        return false;
    rgb.resize(std::size_t{decoded.width} * decoded.height * 3);
    rows.resize(decoded.height);
    for (std::uint32_t y = 0; y < decoded.height; ++y)
        rows[y] = rgb.data() + std::size_t{y} * decoded.width * 3;
    png_read_image(png, rows.data());
    // Reads on to the end chunk, so a file cut off after its pixels fails too.
    png_read_end(png, nullptr);
    return true;
}

}  // namespace

DecodedPng decodePng(std::string_view bytes) {
    DecodedPng decoded;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    Source source{bytes};
    std::vector<std::uint8_t> rgb;
    std::vector<png_bytep> rows;
    const bool read = info != nullptr && readPng(png, info, &source, decoded, rgb, rows);
    png_destroy_read_struct(&png, &info, nullptr);
    // Header values and texts read before the failure stay in the result, so fault has to be
    // checked first.
    if (!read) {
        decoded.fault = "no 8-bit RGB PNG that libpng reads";
        return decoded;
    }
    for (std::size_t i = 0; i + 2 < rgb.size(); i += 3)
        decoded.pixels.push_back({rgb[i], rgb[i + 1], rgb[i + 2]});
    return decoded;
}

}  // namespace morvante::testing
