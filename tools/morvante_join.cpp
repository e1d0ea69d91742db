// morvante-join: band files of morvante -rFIRST:COUNT in, the image of the whole picture out;
// and the plan of a picture's bands, with what is there of them, for morvante-slurm.
#include <charconv>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "band_join.h"
#include "band_plan.h"
#include "io/platform_files.h"
#include "join_fault.h"
#include "joined_image.h"
#include "tool_output.h"

namespace morvante {
namespace {

// Reads the command line and either joins band files or prints the plan of a picture's bands. main
// opens missing standard streams, then calls run, which picks plan when the first word is --plan
// or --survey, answers help and version, and otherwise calls join. Mistakes in this tool's own
// words end in usageError; refusals from planning and joining arrive in main as JoinFault, whose
// status becomes the exit status.
constexpr std::string_view kProgram = "morvante-join";
constexpr int kExitOk = 0;
// For this tool's own usage errors only; a JoinFault from planBands brings its own status.
constexpr int kExitUsage = 2;

constexpr std::string_view kUsage =
    "usage: morvante-join [-o IMAGE] [--] BAND...\n"
    "       morvante-join --plan N SCENE [SWITCH...]\n"
    "       morvante-join --survey N SCENE [SWITCH...]\n"
    "       morvante-join --help | -h | --version\n"
    "Joins the band files that morvante -rFIRST:COUNT wrote into the image of the whole\n"
    "picture, byte for byte the image of one whole run; an IMAGE ending in .png gets a PNG\n"
    "of it, and - is standard output (as a BAND, standard input). Without -o the image is\n"
    "named after the bands (scene.r00000-00127.IMG belongs to scene.IMG). The image is\n"
    "never written over a band or the scene they were rendered from.\n"
    "--plan reads SCENE and SWITCHes as morvante does and prints the image's name, then\n"
    "for each of at most N bands its -r switch and its file's name, one band a line.\n"
    "--survey prints the same plan as keyed lines, each band with what its file holds:\n"
    "whole, missing, partial, or other (a band of another scene, size or switches).\n";

int usageError(std::string_view why) {
    printMessage(kProgram, why);
    printToStandardError(kUsage);
    return kExitUsage;
}

// The whole text must be a number: "8" is taken, while "8x", "+8", "0" and a value too large for
// 32 bits are refused.
bool readBandCount(std::string_view text, std::uint32_t& count) {
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, count);
    return error == std::errc{} && at == end && count != 0;
}

std::string rowsSwitch(const PlannedBand& band) {
    return "-r" + std::to_string(band.first) + ":" + std::to_string(band.count);
}

// --plan N SCENE [SWITCH...] and --survey N SCENE [SWITCH...].
int plan(const std::vector<std::string>& args) {
    const bool survey = args[0] == "--survey";
    std::uint32_t count = 0;
    // Checked before args[1] is read; args[0] is there because run has looked at it.
    if (args.size() < 3)
        return usageError(args[0] + " takes a number of bands and a scene");
    if (!readBandCount(args[1], count))
        return usageError(args[0] + " takes a number of bands of at least 1");
    // The words after the count go on untouched, so a dashed one among them is judged by
    // morvante's rules.
    const BandPlan plan = planBands({args.begin() + 2, args.end()}, count);
    std::string text;
    if (!survey) {
        text = plan.imageName + "\n";
        for (const PlannedBand& band : plan.bands)
            text += rowsSwitch(band) + " " + band.fileName + "\n";
        return printAnswer(kProgram, text);
    }
    text = "image " + plan.imageName + "\n";
    if (!plan.bandOutput.empty())
        text += "band-output " + plan.bandOutput + "\n";
    for (const PlannedBand& band : plan.bands) {
        // Does not throw for an unreadable file, so one bad band does not stop the survey of the
        // others.
        const BandState state = examineBand(band.fileName, plan.headerOf(band));
        text += std::string("band ") + bandStateName(state) + " " + rowsSwitch(band) + " " +
                band.fileName + "\n";
    }
    return printAnswer(kProgram, text);
}

int join(const std::vector<std::string>& args) {
    std::string image;
    std::vector<std::string> bands;
    bool options = true;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Only the first "--" ends the options; a later one is taken as a band's name.
        if (options && arg == "--") {
            options = false;
        } else if (options && arg == "-o") {
            // An empty `image` means that no -o has been seen, which is why an empty name is
            // refused along with a missing or second one.
            if (i + 1 == args.size() || !image.empty() || args[i + 1].empty())
                return usageError("-o takes one image name");
            image = args[++i];
        } else if (options && arg.size() > 1 && arg[0] == '-') {
            return usageError("unknown option " + arg);
        } else {
            bands.push_back(arg);
        }
    }
    if (bands.empty())
        return usageError("no band files given");
    if (image.empty()) {
        // All bands must lead to one name: scene.r00000-00127.IMG and scene.r00128-00255.IMG both
        // give scene.IMG. A band called "-" leads to none, so it needs -o.
        for (const std::string& band : bands) {
            const std::string named = imageNameForBand(band);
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
    joinBands(bands, image);
    return kExitOk;
}

int run(const std::vector<std::string>& args) {
    // A plan's words after the count are morvante's, which are not read as ours.
    if (!args.empty() && (args[0] == "--plan" || args[0] == "--survey"))
        return plan(args);
    // Looked for ahead of join, so help is answered even after band names or a faulty option; past
    // "--" the same words are band names.
    for (const std::string& arg : args) {
        if (arg == "--")
            break;
        if (arg == "-h" || arg == "--help")
            return printAnswer(kProgram, kUsage);
        if (arg == "--version")
            return printAnswer(kProgram, toolVersionText(kProgram));
    }
    return join(args);
}

}  // namespace
}  // namespace morvante

int main(int argc, char** argv) {
    using namespace morvante;
    // Before anything is opened: a closed standard stream's number would go to a band or the
    // image, and a message into the file.
    if (!openMissingStandardDescriptors())
        return 1;
    // JoinFault is itself a std::exception, so its handler must stand first or its status would be
    // lost. The argument list is built inside the try, so running out of memory there is reported
    // too.
    try {
        return run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const JoinFault& fault) {
        printMessage(kProgram, fault.what());
        return fault.status();
    } catch (const std::exception& fault) {
        printMessage(kProgram, fault.what());
        return 1;
    }
}
