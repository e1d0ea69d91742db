// The image file's bytes, as the file buffer writes them, become a PNG of the same pixels
// ("-o NAME.png"). Part of the library morvante_png, which the executable links.
#pragma once

#include <memory>

#include "output/image_encoder.h"

namespace morvante {

std::unique_ptr<ImageEncoder> makePngEncoder(ByteSink out);

}  // namespace morvante
