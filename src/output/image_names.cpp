// Where a picture goes by name: the image file, a band's file, a PNG.
#include "output/image_names.h"

#include <cstdio>

namespace morvante {

namespace {

// Where the file-name part of `path` starts: after its last "/".
std::size_t fileNameStart(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? 0 : slash + 1;
}

}  // namespace

std::string imageNameFor(std::string_view sceneName) {
    // Starting at the file name keeps a directory's dot out: in "../a.nff" the search begins at 3
    // and finds 4. Without a dot, npos makes substr keep the whole name.
    const std::size_t dot = sceneName.find('.', fileNameStart(sceneName));
    return std::string(sceneName.substr(0, dot)) + ".IMG";
}

bool imageNameCutsEarly(std::string_view sceneName) {
    const std::size_t start = fileNameStart(sceneName);
    const std::size_t first = sceneName.find('.', start);
    // Once a dot is found in the file name, rfind cannot land in a directory, so unequal positions
    // mean a second dot.
    return first != std::string_view::npos && first != sceneName.rfind('.');
}

std::string bandNameFor(std::string_view imageName, std::uint32_t firstRow,
                        std::uint32_t rowCount) {
    std::size_t dot = imageName.rfind('.');
    // "out.d/poster" has its last dot at 3 but its file name at 6, so the rows go at the end.
    if (dot == std::string_view::npos || dot < fileNameStart(imageName))
        dot = imageName.size();
    // Five digits are a minimum: two numbers of ten digits, with ".r", "-" and the terminator,
    // fill the 24 bytes exactly.
    char rows[24];
    std::snprintf(rows, sizeof rows, ".r%05u-%05u", static_cast<unsigned>(firstRow),
                  static_cast<unsigned>(firstRow + rowCount - 1));
    return std::string(imageName.substr(0, dot)) + rows + std::string(imageName.substr(dot));
}

bool namesPng(std::string_view path) {
    if (path.size() < 4)
        return false;
    const std::string_view end = path.substr(path.size() - 4);
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    return end[0] == '.' && lower(end[1]) == 'p' && lower(end[2]) == 'n' && lower(end[3]) == 'g';
}

}  // namespace morvante
