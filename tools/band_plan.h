// Planning a picture's bands: the image's name, and the -r switch and file of each band.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "output/band_file.h"

namespace morvante {

struct PlannedBand {
    std::uint32_t first = 0;
    std::uint32_t count = 0;
    std::string fileName;  // where morvante writes it
};

struct BandPlan {
    std::string imageName;   // where the join writes the picture
    std::string bandOutput;  // the -o each band run takes for it; empty: none
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint64_t sceneChecksum = 0;     // of the scene file's bytes, as a band's header has it
    std::uint64_t switchesChecksum = 0;  // of the switches that decide pixels
    std::vector<PlannedBand> bands;      // in row order, every row in one of them

    // The header that band's file holds when it is whole.
    BandHeader headerOf(const PlannedBand& band) const;
};

// `words` are what morvante would be given: the scene (".NFF" is added the same way), then
// its switches, read by morvante's own rules. The scene is read with morvante's own parser,
// so a scene it would refuse is refused here, before any band is rendered. At most one band
// per row: fewer bands than asked when the picture has fewer rows. A picture asked for as a
// PNG (-o NAME.png) is joined from bands the runs write with -o NAME.IMG, since a band is no
// PNG. The picture's size is that of -s where it is given. Throws JoinFault: a switch
// morvante refuses, a band switch (-r: the plan's own), --check, --cost or "-o -" with
// status 64, as morvante's refusal of a switch; an image that would be the scene
// with 5, as morvante's; a scene that cannot be read with 1.
BandPlan planBands(const std::vector<std::string>& words, std::uint32_t bands);

}  // namespace morvante
