// The accelerated walks against the plain walks over the chain, on a scene made of any bytes.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace morvante::fuzzing {

// Reads `bytes` as a scene; when it is one, runs the bounding phase in each mode and compares
// the two kinds of walk: the picture at a few pixels, byte for
// byte, and the nearest hits and shadow transmissions of its rays one by one. Empty when they
// agree; otherwise what differed first.
std::string walkDifferences(std::span<const std::uint8_t> bytes);

}  // namespace morvante::fuzzing
