// Another file format for the picture: the image file's bytes, as the file buffer writes
// them, are turned into it on their way out. The executable supplies the encoder (a PNG for
// "-o NAME.png"), so that the core links no image library.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "io/byte_sink.h"

namespace morvante {

class ImageEncoder {
   public:
    virtual ~ImageEncoder() = default;

    // The image file's next bytes, in pieces of any size. Fewer taken than given: the
    // encoding failed, and nothing more may be given.
    virtual std::size_t take(const std::byte* from, std::size_t count) = 0;
    // After the last byte: writes what the format keeps for its end. False: it failed.
    virtual bool finish() = 0;
    // Why it failed, when the sink did not fall short (a stream that is no whole image, or
    // the library's own refusal); empty when the sink's write did.
    virtual std::string failure() const = 0;
};

// Makes an encoder whose output goes to `out`.
using ImageEncoderMaker = std::unique_ptr<ImageEncoder> (*)(ByteSink out);

}  // namespace morvante
