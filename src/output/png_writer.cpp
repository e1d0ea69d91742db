// An 8-bit RGB PNG, written row by row from the top through libpng into a sink.
#include "output/png_writer.h"

#include <csetjmp>
#include <cstdio>
#include <string>

namespace morvante {

namespace {

// libpng reports errors by longjmp, which must never cross a C++ frame holding objects with
// destructors. Each guarded call below sets the jump target itself and holds only plain
// values, so a libpng error turns into a false return.
void onError(png_structp png, png_const_charp message) {
    auto* state = static_cast<PngWriter::State*>(png_get_error_ptr(png));
    std::snprintf(state->message, sizeof state->message, "%s", message);
    png_longjmp(png, 1);
}

void onWrite(png_structp png, png_bytep data, png_size_t length) {
    auto* state = static_cast<PngWriter::State*>(png_get_io_ptr(png));
    if (state->out(reinterpret_cast<const std::byte*>(data), length) != length) {
        state->sinkFellShort = true;
        png_error(png, "write failed");
    }
}

// The sink writes straight through: there is nothing to flush.
void onFlush(png_structp) {}

bool startPng(png_structp png, png_infop info, PngWriter::State* state, png_uint_32 width,
              png_uint_32 height, png_text* text) {
    if (setjmp(png_jmpbuf(png)) != 0)
        return false;
    png_set_write_fn(png, state, onWrite, onFlush);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (text != nullptr)
        png_set_text(png, info, text, 1);
    png_write_info(png, info);
    return true;
}

bool writePngRow(png_structp png, const std::uint8_t* row) {
    if (setjmp(png_jmpbuf(png)) != 0)
        return false;
    png_write_row(png, row);
    return true;
}

bool finishPng(png_structp png, png_infop info) {
    if (setjmp(png_jmpbuf(png)) != 0)
        return false;
    png_write_end(png, info);
    return true;
}

}  // namespace

PngWriter::PngWriter(ByteSink out) {
    state_.out = out;
    png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state_, onError, nullptr);
    if (png_ != nullptr)
        info_ = png_create_info_struct(png_);
    if (png_ == nullptr || info_ == nullptr) {
        state_.failed = true;
        std::snprintf(state_.message, sizeof state_.message, "libpng could not start");
    }
}

PngWriter::~PngWriter() {
    png_destroy_write_struct(&png_, &info_);
}

bool PngWriter::start(std::uint32_t width, std::uint32_t height, const std::string& description) {
    // libpng copies the text into its own structures: these need last only through the call.
    char keyword[] = "Description";
    std::string textCopy = description;
    png_text text{};
    text.compression = PNG_TEXT_COMPRESSION_NONE;
    text.key = keyword;
    text.text = textCopy.data();
    text.text_length = textCopy.size();
    state_.failed = state_.failed || !startPng(png_, info_, &state_, width, height,
                                               description.empty() ? nullptr : &text);
    return !state_.failed;
}

bool PngWriter::writeRow(const std::uint8_t* rgb) {
    state_.failed = state_.failed || !writePngRow(png_, rgb);
    return !state_.failed;
}

bool PngWriter::finish() {
    state_.failed = state_.failed || !finishPng(png_, info_);
    return !state_.failed;
}

}  // namespace morvante
