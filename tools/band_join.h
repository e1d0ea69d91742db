// Joining band files into the image of the whole picture.
#pragma once

#include <string>
#include <vector>

namespace morvante {

// Checks that the bands come from one scene, size and set of pixel switches and cover every
// row once, then writes the image through a temporary file beside `imagePath` and a rename.
// Throws JoinFault, naming the file and rows, with no image written; a file already at
// `imagePath` is then left as it was.
void joinBands(const std::vector<std::string>& bandPaths, const std::string& imagePath);

// The image a band's name belongs to: "dir/scene.r00000-00127.IMG" gives "dir/scene.IMG",
// "out/poster.r00000-00127" "out/poster". Empty when the name is not a band's.
std::string imageNameForBand(const std::string& bandPath);

}  // namespace morvante
