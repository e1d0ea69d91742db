// The cost picture as an 8-bit RGB PNG with its scale in the text. Part of the library
// morvante_png, which the executable links.
#pragma once

#include <string>

#include "output/cost_picture.h"

namespace morvante {

bool writeCostPng(ByteSink out, const CostPicture& picture, std::string& failure);

}  // namespace morvante
