// Planning a picture's bands with morvante's own command line, parser and file names.
#include "band_plan.h"

#include <sys/stat.h>

#include <algorithm>

#include "input/line_reader.h"
#include "input/scene_parser.h"
#include "io/byte_digest.h"
#include "io/io_buffer.h"
#include "io/platform_files.h"
#include "join_fault.h"
#include "output/image_names.h"
#include "run/command_line.h"
#include "run/options.h"
#include "run/pixel_switches.h"
#include "scene/scene_arena.h"
#include "scene/working_memory.h"

namespace morvante {

namespace {

// Works out, from the words of a morvante command line, which rows each band covers, which file it
// goes to and what its header must say. planBands reads the switches, refuses those that do not go
// with bands, has readScene parse the scene for its size and checksum, and only then divides the
// rows. A parser failure leaves its callback as ParseRefused, which readScene turns into a
// JoinFault naming the scene. headerOf rebuilds a band's header from the finished plan.
struct FileCloser {
    int fd;
    ~FileCloser() { posixFileSystem.close(fd); }
};

// The parser's failures leave it through its seams, which do not return: a throw does that.
struct ParseRefused {
    std::string reason;
};

[[noreturn]] void onSyntaxError(void* /*context*/, const SyntaxError& error) {
    throw ParseRefused{"error in line " + std::to_string(error.lineNumber) + ": expected " +
                       std::string(error.reason)};
}

[[noreturn]] void onShortWrite(void* /*context*/) {
    throw ParseRefused{"a write while reading"};  // the buffer only reads here
}

struct SceneRead {
    ViewSetup view;
    std::uint64_t checksum = 0;
};

// Read as a band run reads it: the checksum covers every byte of the file.
SceneRead readScene(const std::string& sceneName, const ParseOptions& parsing) {
    const OpenResult opened = posixFileSystem.openForReading(sceneName.c_str());
    if (opened.fd < 0)
        throw JoinFault(sceneName + ": cannot open the scene: " + reasonFor(opened));
    // Declared before the buffer that reads through the descriptor, so it is destroyed after it;
    // it also closes the file when anything below throws.
    const FileCloser closer{opened.fd};
    const std::uint32_t capacity = bufferCapacityFor(posixFileSystem.transferSize(opened.fd));
    WorkingMemory memory(WorkingMemory::kDefaultArenaBytes, capacity,
                         WorkingMemory::kLeastArenaBytes);
    if (!memory.valid())
        throw JoinFault(sceneName + ": no working memory to read it in");
    // The arena ends at arenaTop, where the I/O buffer begins, so both depend on `memory` and must
    // not outlive it.
    SceneArena arena(memory.arenaBottom(), memory.arenaTop());
    IoBuffer buffer(memory.arenaTop(), capacity, posixFileSystem, closer.fd,
                    {onShortWrite, nullptr});
    buffer.setUpInput();
    ByteDigest digest;
    // Attached before parsing starts, so that the checksum takes in the scene from its first line.
    buffer.setInputDigest(&digest);
    LineReader reader(buffer, {onSyntaxError, nullptr});
    Scene scene;
    try {
        // A full arena counts as out of memory even when the parser reports some other outcome.
        if (parseScene(reader, arena, scene, parsing) == ParseOutcome::outOfMemory ||
            arena.isFull())
            throw JoinFault(sceneName + ": too large for working memory (Not enough memory!)");
        // Takes in what the parser left unread, since the checksum covers those bytes too. It
        // stays inside the try because the buffer's callback can throw ParseRefused here as well.
        buffer.readToEnd();
    } catch (const ParseRefused& refused) {
        throw JoinFault(sceneName + ": " + refused.reason);
    }
    return {scene.view, digest.value()};
}

// Compares device and inode, so links and different spellings of one path match. If either path
// cannot be examined, as with an image not yet written, the answer is false.
bool sameFile(const std::string& a, const std::string& b) {
    struct stat first {};
    struct stat second {};
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// The name a band run writes to in place of "NAME.png": a band holds image records, no PNG.
std::string bandOutputFor(const Options& options) {
    if (!namesPng(options.outputPath))
        return options.outputPath;
    const std::string& path = options.outputPath;
    // Drops the four characters of ".png": "poster.png" has 10, keeps 6 and becomes "poster.IMG".
    return path.substr(0, path.size() - 4) + ".IMG";
}

}  // namespace

BandHeader BandPlan::headerOf(const PlannedBand& band) const {
    // The header holds size and rows in 16 bits, so these casts keep a value only up to 65535.
    return {static_cast<std::uint16_t>(width),
            static_cast<std::uint16_t>(height),
            static_cast<std::uint16_t>(band.first),
            static_cast<std::uint16_t>(band.count),
            sceneChecksum,
            switchesChecksum};
}

BandPlan planBands(const std::vector<std::string>& words, std::uint32_t bands) {
    std::vector<const char*> pointers;
    // These point into the strings of `words`, which must stay unchanged while the pointers are in
    // use.
    for (const std::string& word : words) pointers.push_back(word.c_str());
    const Arguments arguments = readArguments(pointers);
    if (!arguments.error.empty())
        throw JoinFault(arguments.error, kExitUsage);
    const Options& options = arguments.options;
    // A count of 0 stands for no -r given.
    if (options.band.count != 0)
        throw JoinFault("the bands' -r switches are the plan's own: leave out -r" +
                            std::to_string(options.band.first) + ":" +
                            std::to_string(options.band.count),
                        kExitUsage);
    if (options.check)
        throw JoinFault("--check: bands rendered with it would render nothing", kExitUsage);
    if (!options.costPath.empty())
        throw JoinFault("--cost draws the whole picture's work; it does not go with bands",
                        kExitUsage);
    if (options.outputPath == "-")
        throw JoinFault("-o -: bands go to files, and so does the picture joined from them",
                        kExitUsage);
    // Blanks inside the first word are the name's own, as morvante takes its first argument.
    const CommandLine command = parseCommandLine(arguments.commandLine, arguments.quotedUpTo);
    if (command.showUsage)
        throw JoinFault("no scene named");
    const SceneRead scene =
        readScene(command.sceneName, {.drawCones = options.cones, .strict = options.strict});
    BandPlan plan;
    plan.imageName =
        options.outputPath.empty() ? imageNameFor(command.sceneName) : options.outputPath;
    // As morvante refuses a picture over its scene; a band's name never is the scene's.
    if (sameFile(plan.imageName, command.sceneName))
        throw JoinFault(plan.imageName + ": names the scene itself, which is not written over",
                        static_cast<int>(DosError::accessDenied));
    plan.bandOutput = bandOutputFor(options);
    const bool sized = options.size.width != 0;  // -s in place of the resolution line
    plan.width = sized ? options.size.width : scene.view.columns;
    plan.height = sized ? options.size.height : scene.view.rows;
    plan.sceneChecksum = scene.checksum;
    plan.switchesChecksum = pixelSwitchesChecksum(command.mode, options);
    // With "-o poster.png" the bands are named after poster.IMG although the image is poster.png;
    // without -o they are named after the scene's image.
    const std::string bandBase = plan.bandOutput.empty() ? plan.imageName : plan.bandOutput;
    // Held in 64 bits so that the products below cannot overflow. A height of 0 gives a count of
    // 0, and the loop with its division is never entered.
    const std::uint64_t count = std::min(bands, plan.height);
    for (std::uint64_t i = 0; i < count; ++i) {
        // Each band ends where the next begins, so rows are neither skipped nor shared. 10 rows in
        // 3 bands start at 0, 3 and 6 and hold 3, 3 and 4 rows. As count is at most the height, no
        // band is empty.
        const auto first = static_cast<std::uint32_t>(i * plan.height / count);
        const auto end = static_cast<std::uint32_t>((i + 1) * plan.height / count);
        plan.bands.push_back({first, end - first, bandNameFor(bandBase, first, end - first)});
    }
    return plan;
}

}  // namespace morvante
