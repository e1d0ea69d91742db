// Planning a picture's bands: the image's name, and the -r switch and file of each band.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace morvante {

struct PlannedBand {
    std::uint32_t first = 0;
    std::uint32_t count = 0;
    std::string fileName;  // where morvante writes it
};

struct BandPlan {
    std::string imageName;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<PlannedBand> bands;  // in row order, every row in one of them
};

// `scene` as morvante would be given it (".NFF" is added the same way). The scene is read
// with morvante's own parser, so a scene it would refuse is refused here, before any task
// is submitted. At most one band per row: fewer bands than asked when the picture has fewer
// rows. Throws JoinFault.
BandPlan planBands(const std::string& scene, std::uint32_t bands);

}  // namespace morvante
