// Where a picture goes by name: the image file beside the scene, a band's file beside that,
// and whether a path asks for a PNG.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace morvante {

// The scene name's file-name part cut at its first ".", with "IMG" there; a file-name part
// without "." gets ".IMG" added. Directories are never touched.
std::string imageNameFor(std::string_view sceneName);

// The cut drops more than the last extension of the file-name part: "v1.2-scene.nff" gives
// v1.IMG, where a reader expects v1.2-scene.IMG.
bool imageNameCutsEarly(std::string_view sceneName);

// A band's file where the image would be, its rows in the name before the extension of the
// file-name part, inclusive and five digits wide so that names sort by row: "scene.IMG" gives
// "scene.r00128-00255.IMG" for the 128 rows from row 128, "out/poster" "out/poster.r00128-00255".
std::string bandNameFor(std::string_view imageName, std::uint32_t firstRow, std::uint32_t rowCount);

// The path ends in ".png", in any case.
bool namesPng(std::string_view path);

}  // namespace morvante
