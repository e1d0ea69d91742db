// A scene line quoted in a message, as the user wrote it.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace morvante {

// A line's stored bytes for a message: without the LF or "#" that ends them and the blanks
// before that, every byte outside printable ASCII (below 0x20, and 0x7F to 0xFF, such as a
// byte-order mark or other invisible marks) as \xHH, at most 60 of them and then "...".
std::string shownLine(std::span<const std::uint8_t> bytes);

}  // namespace morvante
