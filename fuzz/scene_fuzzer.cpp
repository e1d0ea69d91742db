// libFuzzer target: any bytes as a scene file, through parsing, bounding and a tiny render.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "accel/bounding_builder.h"
#include "render/pixel_loop.h"
#include "run/finish_run.h"
#include "io/io_buffer.h"
#include "run/working_memory.h"
#include "input/line_reader.h"
#include "input/scene_parser.h"
#include "run/run_seams.h"

namespace {

using namespace morvante;

// The input being read; a fuzz target runs one input at a time.
const std::uint8_t* inputData = nullptr;
std::size_t inputLeft = 0;

struct RunEnded {};

[[noreturn]] void throwRunEnded(int) { throw RunEnded{}; }

std::size_t readInput(int, std::byte* into, std::size_t count) {
    const std::size_t n = count < inputLeft ? count : inputLeft;
    std::memcpy(into, inputData, n);
    inputData += n;
    inputLeft -= n;
    return n;
}

std::size_t discardOutput(int, const std::byte*, std::size_t count) { return count; }

OpenResult unused(const char*) { return {-1, DosError::accessDenied}; }
void closeNothing(int) {}
std::uint32_t smallBuffer(int) { return 512; }
bool differentFile(int, const char*) { return false; }

const FileSystem kFuzzFiles = {unused,       unused,      readInput,    discardOutput,
                               closeNothing, smallBuffer, differentFile};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    inputData = data;
    inputLeft = size;
    std::string console;
    Console capture(&console);
    RunServices run{capture, kFuzzFiles, throwRunEnded, 0};
    // A small arena makes "Not enough memory!" reachable too.
    WorkingMemory memory(std::size_t{1} << 16, 512);
    SceneArena arena(memory.arenaBottom(), memory.arenaTop());
    IoBuffer buffer(memory.arenaTop(), 512, run.files, run.currentFile, diskFullSeam(run));
    buffer.setUpInput();
    LineReader reader(buffer, syntaxErrorSeam(run));
    Scene scene;
    try {
        if (parseScene(reader, arena, scene) != ParseOutcome::success || arena.isFull())
            return 0;
        const auto mode = static_cast<BoundingMode>(size % 4);
        buildBoundingVolumes(arena, scene.chainHead, mode);
        // Every pixel of a big picture would trace the same code again: a few suffice.
        scene.view.columns = scene.view.columns < 3 ? scene.view.columns : 3;
        scene.view.rows = scene.view.rows < 3 ? scene.view.rows : 3;
        buffer.setUpOutput();
        TraceContext context;
        buffer.flushRest(renderImage(scene, context, buffer));
    } catch (const RunEnded&) {
    }
    return 0;
}
