// morvante-join: band files of morvante -rFIRST:COUNT in, the image of the whole picture out;
// and the plan of a picture's bands for morvante-slurm.
#include <charconv>
#include <exception>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "band_join.h"
#include "band_plan.h"
#include "join_fault.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitRefused = 1;
constexpr int kExitUsage = 2;

void printUsage(std::ostream& out) {
    out << "usage: morvante-join [-o IMAGE] BAND...\n"
           "       morvante-join --plan N SCENE\n"
           "Joins the band files that morvante -rFIRST:COUNT wrote into the image of the whole\n"
           "picture, byte for byte the image of one whole run. Without -o the image is named\n"
           "after the bands (scene.r00000-00127.IMG belongs to scene.IMG).\n"
           "--plan reads SCENE as morvante does and prints the image's name, then for each of\n"
           "at most N bands its -r switch and its file's name, one band a line.\n";
}

int usageError(std::string_view why) {
    std::cerr << "morvante-join: " << why << "\n";
    printUsage(std::cerr);
    return kExitUsage;
}

int plan(std::string_view countText, const std::string& scene) {
    std::uint32_t count = 0;
    const char* end = countText.data() + countText.size();
    const auto [at, error] = std::from_chars(countText.data(), end, count);
    if (error != std::errc{} || at != end || count == 0)
        return usageError("--plan takes a number of bands of at least 1");
    const morvante::BandPlan plan = morvante::planBands(scene, count);
    std::cout << plan.imageName << "\n";
    for (const morvante::PlannedBand& band : plan.bands)
        std::cout << "-r" << band.first << ":" << band.count << " " << band.fileName << "\n";
    std::cout.flush();
    return std::cout ? kExitOk : kExitRefused;
}

int join(const std::vector<std::string>& bands, std::string image) {
    if (bands.empty())
        return usageError("no band files given");
    if (image.empty()) {
        for (const std::string& band : bands) {
            const std::string named = morvante::imageNameForBand(band);
            if (named.empty())
                return usageError(band + " is not named as a band: give the image's name with -o");
            if (!image.empty() && named != image) {
                std::string why = "the bands' names belong to different images (";
                why.append(image).append(", ").append(named).append("): name one with -o");
                return usageError(why);
            }
            image = named;
        }
    }
    morvante::joinBands(bands, image);
    return kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    try {
        if (args.size() == 1 && (args[0] == "-h" || args[0] == "--help")) {
            printUsage(std::cout);
            return kExitOk;
        }
        if (!args.empty() && args[0] == "--plan") {
            if (args.size() != 3)
                return usageError("--plan takes a number of bands and a scene");
            return plan(args[1], args[2]);
        }
        std::string image;
        std::vector<std::string> bands;
        for (std::size_t i = 0; i < args.size(); ++i) {
            if (args[i] == "-o") {
                if (i + 1 == args.size() || !image.empty())
                    return usageError("-o takes one image name");
                image = args[++i];
                if (image.empty())
                    return usageError("-o takes one image name");
            } else if (args[i].size() > 1 && args[i][0] == '-') {
                return usageError("unknown option " + args[i]);
            } else {
                bands.push_back(args[i]);
            }
        }
        return join(bands, image);
    } catch (const morvante::JoinFault& fault) {
        std::cerr << "morvante-join: " << fault.what() << "\n";
        return kExitRefused;
    } catch (const std::exception& fault) {
        std::cerr << "morvante-join: " << fault.what() << "\n";
        return kExitRefused;
    }
}
