// Planning a picture's bands with morvante's own command line, parser and file names.
#include "band_plan.h"

#include <algorithm>

#include "input/line_reader.h"
#include "input/scene_parser.h"
#include "io/io_buffer.h"
#include "io/platform_files.h"
#include "join_fault.h"
#include "output/image_names.h"
#include "run/command_line.h"
#include "scene/scene_arena.h"
#include "scene/working_memory.h"

namespace morvante {

namespace {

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

ViewSetup readView(const std::string& sceneName) {
    const OpenResult opened = posixFileSystem.openForReading(sceneName.c_str());
    if (opened.fd < 0)
        throw JoinFault(sceneName + ": cannot open the scene (DOS error " +
                        std::to_string(static_cast<int>(opened.error)) + ")");
    const FileCloser closer{opened.fd};
    const std::uint32_t capacity = bufferCapacityFor(posixFileSystem.transferSize(opened.fd));
    WorkingMemory memory(WorkingMemory::kDefaultArenaBytes, capacity,
                         WorkingMemory::kLeastArenaBytes);
    if (!memory.valid())
        throw JoinFault(sceneName + ": no working memory to read it in");
    SceneArena arena(memory.arenaBottom(), memory.arenaTop());
    IoBuffer buffer(memory.arenaTop(), capacity, posixFileSystem, closer.fd,
                    {onShortWrite, nullptr});
    buffer.setUpInput();
    LineReader reader(buffer, {onSyntaxError, nullptr});
    Scene scene;
    try {
        if (parseScene(reader, arena, scene) == ParseOutcome::outOfMemory || arena.isFull())
            throw JoinFault(sceneName + ": too large for working memory (Not enough memory!)");
    } catch (const ParseRefused& refused) {
        throw JoinFault(sceneName + ": " + refused.reason);
    }
    return scene.view;
}

}  // namespace

BandPlan planBands(const std::string& scene, std::uint32_t bands) {
    // Blanks inside the word are the name's own, as morvante takes its first argument.
    const std::size_t last = scene.find_last_not_of(' ');
    const CommandLine command = parseCommandLine(scene, last == std::string::npos ? 0 : last + 1);
    if (command.showUsage)
        throw JoinFault("no scene named");
    const ViewSetup view = readView(command.sceneName);
    BandPlan plan;
    plan.imageName = imageNameFor(command.sceneName);
    plan.width = view.columns;
    plan.height = view.rows;
    const std::uint64_t count = std::min(bands, plan.height);
    for (std::uint64_t i = 0; i < count; ++i) {
        const auto first = static_cast<std::uint32_t>(i * plan.height / count);
        const auto end = static_cast<std::uint32_t>((i + 1) * plan.height / count);
        plan.bands.push_back({first, end - first, bandNameFor(plan.imageName, first, end - first)});
    }
    return plan;
}

}  // namespace morvante
