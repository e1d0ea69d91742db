// A scene line quoted in a message, as the user wrote it.
#include "input/shown_line.h"

namespace morvante {

namespace {

// Turns a line's stored bytes into quotable text: the end is trimmed first, then each byte is
// copied or escaped up to the limit.
constexpr std::size_t kShownCharacters = 60;

}  // namespace

std::string shownLine(std::span<const std::uint8_t> bytes) {
    std::size_t end = bytes.size();
    if (end > 0 && (bytes[end - 1] == '\n' || bytes[end - 1] == '#'))
        --end;
    while (end > 0 && bytes[end - 1] == ' ') --end;
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (std::size_t i = 0; i < end; ++i) {
        // The limit counts source bytes, not output characters: 60 bytes of 0xFF give 240
        // characters, and exactly 60 bytes get no dots.
        if (i == kShownCharacters) {
            text += "...";
            break;
        }
        const std::uint8_t byte = bytes[i];
        if (byte < 0x20 || byte >= 0x7F)
            text += {'\\', 'x', kDigits[byte >> 4], kDigits[byte & 0xF]};
        else
            text += static_cast<char>(byte);
    }
    return text;
}

}  // namespace morvante
