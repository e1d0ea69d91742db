// Joining band files into the image of the whole picture, and telling whole bands from others.
#pragma once

#include <string>
#include <vector>

#include "output/band_file.h"

namespace morvante {

// Checks that the bands come from one scene, size and set of pixel switches and cover every
// row once, and that `imagePath` names none of them nor the scene they were rendered from;
// then writes the image through a temporary file beside `imagePath` and a rename ("-":
// standard output; a name ending in ".png": a PNG). Throws JoinFault, naming the file and
// rows, with no image written; a file already at `imagePath` is then left as it was. A band
// named "-" is read from standard input.
void joinBands(const std::vector<std::string>& bandPaths, const std::string& imagePath);

// The image a band's name belongs to: "dir/scene.r00000-00127.IMG" gives "dir/scene.IMG",
// "out/poster.r00000-00127" "out/poster". Empty when the name is not a band's.
std::string imageNameForBand(const std::string& bandPath);

enum class BandState {
    whole,    // the band asked for, every row of it, and nothing after
    missing,  // no file of that name
    partial,  // the band asked for, cut short or damaged after its header
    other,    // a file that is not that band: another scene, size, switches or rows, or none
};

// What the file at `path` holds, against the header a band of the wanted rows, picture,
// scene and switches has. Never throws: a file that cannot be read is no whole band.
BandState examineBand(const std::string& path, const BandHeader& wanted);

const char* bandStateName(BandState state);

}  // namespace morvante
