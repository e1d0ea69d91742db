// SHA-256 of a byte string as 64 lower-case hex digits (FIPS 180-4), for comparing images with
// the digests of sha256sum.
#pragma once

#include <string>
#include <string_view>

namespace morvante::testing {

std::string sha256Hex(std::string_view bytes);

}  // namespace morvante::testing
