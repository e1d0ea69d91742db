// The switches that decide a picture's pixels, as one text: a band's header carries its
// checksum, so that only bands rendered alike are joined.
#pragma once

#include <cstdint>
#include <string>

#include "accel/bounding_mode.h"
#include "run/options.h"

namespace morvante {

// Every switch that changes, or might change, a pixel, in a fixed order and spelling; a new
// one is added here and nowhere else. Left out on purpose: -j (threads), -v (statistics) and
// -r (the band itself) never change a pixel, and --chain-walk exists to show that the
// accelerated walks give the chain walk's every pixel, so bands from the two should join.
// The bounding mode is in, although by design no pixel depends on it: it decides which records
// the walks pass through, and a band of one mode should not vouch for another's.
std::string pixelSwitchesText(BoundingMode mode, const Options& options);

std::uint64_t pixelSwitchesChecksum(BoundingMode mode, const Options& options);

}  // namespace morvante
