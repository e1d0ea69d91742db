// The switches that decide a picture's pixels, as one text: a band's header carries its
// checksum, so that only bands rendered alike are joined.
#pragma once

#include <cstdint>
#include <string>

#include "accel/bounding_mode.h"
#include "run/options.h"

namespace morvante {

// Every switch that changes, or might change, a pixel, in a fixed order and spelling; a new
// one is added here and nowhere else. In: the bounding mode and --chain-walk, although by
// design no pixel depends on either: they decide which records and structures the walks pass
// through, and a band of one way of walking should not vouch for another's; -c and -aN, which
// change pixels, each only when given (-a1 is the default picture); -s when given, since the
// "resolution" numbers as read divide the picture plane and may differ from the size the
// header holds ("64.5 64" makes a 64 x 5 picture other than -s64x5's). Out: -j (a row is
// traced by the same code on whichever thread, and a job array's tasks may get different CPU
// counts), -v (statistics) and -r (the band itself).
std::string pixelSwitchesText(BoundingMode mode, const Options& options);

std::uint64_t pixelSwitchesChecksum(BoundingMode mode, const Options& options);

}  // namespace morvante
