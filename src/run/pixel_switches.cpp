// The switches that decide a picture's pixels, as one text.
#include "run/pixel_switches.h"

#include "io/byte_digest.h"

namespace morvante {

// Spells the pixel-deciding switches as one text and digests it, so equal settings give equal
// checksums. Switches left at their defaults add nothing: cones, 3 samples a side and a 64 by 5
// size end the text with "cones;samples 3;size 64x5;".
std::string pixelSwitchesText(BoundingMode mode, const Options& options) {
    std::string text = "bounding " + std::to_string(static_cast<unsigned>(mode)) + ";";
    if (options.chainWalk)
        text += "chain walk;";
    if (options.cones)
        text += "cones;";
    if (options.samplesPerSide != 1)
        text += "samples " + std::to_string(options.samplesPerSide) + ";";
    if (options.size.width != 0)
        text += "size " + std::to_string(options.size.width) + "x" +
                std::to_string(options.size.height) + ";";
    return text;
}

std::uint64_t pixelSwitchesChecksum(BoundingMode mode, const Options& options) {
    ByteDigest digest;
    digest.add(pixelSwitchesText(mode, options));
    return digest.value();
}

}  // namespace morvante
