// Scenes read from bytes in memory, as a run reads a file, for the fuzz targets and replays.
#include "fuzz_scene.h"

#include <algorithm>
#include <cstring>

#include "input/line_reader.h"
#include "render/pixel_loop.h"
#include "run/run_seams.h"

namespace morvante::fuzzing {

namespace {

// Thrown where a run would exit, so that its end unwinds to the catch in the constructor or in
// render and the process goes on to the next input.
struct RunEnded {};

[[noreturn]] void throwRunEnded(int) {
    throw RunEnded{};
}

// What the file layer reads from and writes to while a FuzzScene lives.
std::span<const std::uint8_t> input;
std::string* output = nullptr;

// Takes what it hands out off the front of `input`, so the next call goes on from there: 1300
// bytes asked for 512 at a time come as 512, 512, 276 and then 0.
std::size_t readInput(int, std::byte* into, std::size_t count) {
    const std::size_t n = std::min(count, input.size());
    std::memcpy(into, input.data(), n);
    input = input.subspan(n);
    return n;
}

// Claims the whole count even with no string set, so a write through here never falls short.
std::size_t writeOutput(int, const std::byte* from, std::size_t count) {
    if (output != nullptr)
        output->append(reinterpret_cast<const char*>(from), count);
    return count;
}

OpenResult unused(const char*) {
    return {-1, DosError::accessDenied};
}
void closeNothing(int) {}
std::uint32_t smallBuffer(int) {
    return 512;
}
bool differentFile(int, const char*) {
    return false;
}

FileSystem inMemoryFiles() {
    FileSystem files{};
    files.openForReading = unused;
    files.createEmpty = unused;
    files.read = readInput;
    files.write = writeOutput;
    files.close = closeNothing;
    files.transferSize = smallBuffer;
    files.isSameFile = differentFile;
    return files;
}

const FileSystem kInMemoryFiles = inMemoryFiles();

}  // namespace

// The members are built in the order the header declares them, which matters: arena_ and buffer_
// take their places from memory_, and buffer_ also takes the files from run_.
FuzzScene::FuzzScene(std::span<const std::uint8_t> bytes, std::size_t arenaBytes,
                     const ParseOptions& options)
    : capture_(&console_),
      run_{capture_, kInMemoryFiles, throwRunEnded},
      memory_(arenaBytes, 512),
      arena_(memory_.arenaBottom(), memory_.arenaTop()),
      buffer_(memory_.arenaTop(), 512, run_.files, run_.currentFile, diskFullSeam(run_)) {
    run_.currentFile = 0;
    // Set before setUpInput and the parse, since every read through the table draws on this view.
    input = bytes;
    buffer_.setUpInput();
    LineReader reader(buffer_, syntaxErrorSeam(run_));
    try {
        // Success alone is not enough: a scene that leaves the arena full counts as not parsed.
        parsed_ = parseScene(reader, arena_, scene_, options) == ParseOutcome::success &&
                  !arena_.isFull();
    } catch (const RunEnded&) {
        parsed_ = false;
    }
    // The bytes belong to the caller, so the view of them is dropped once parsing is over, however
    // it ended.
    input = {};
}

FuzzScene::~FuzzScene() {
    output = nullptr;
}

// Shrinks the scene's own view for good: after a render at side 3, a later one at side 8 still
// gives at most 3 × 3 pixels.
bool FuzzScene::render(std::uint32_t side, std::string& image, std::uint32_t samplesPerSide) {
    // Every pixel of a big picture would trace the same code again: a few suffice.
    scene_.view.columns = std::min(scene_.view.columns, side);
    scene_.view.rows = std::min(scene_.view.rows, side);
    image.clear();
    output = &image;
    try {
        buffer_.setUpOutput();
        TraceContext context;
        buffer_.flushRest(renderImage(scene_, context, buffer_, {}, samplesPerSide));
    } catch (const RunEnded&) {
        // Both ways out clear the pointer, because the string is the caller's and may not outlive
        // this call.
        output = nullptr;
        return false;
    }
    output = nullptr;
    return true;
}

}  // namespace morvante::fuzzing
