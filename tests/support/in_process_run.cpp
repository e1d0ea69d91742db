// Whole runs and scene parses in the test process, with the console captured and the end of
// the run caught instead of ending the process.
#include "support/in_process_run.h"

#include "input/line_reader.h"
#include "io/io_buffer.h"
#include "run/diagnostics.h"
#include "run/run_seams.h"
#include "support/temp_dir.h"

namespace morvante::testing {

namespace {

// Runs the whole program sequence, or just the scene parser, inside the test process and keeps
// what it printed and how it ended. Both entry points hand throwRunEnded to the run services as
// the exit hook, so a run that ends itself unwinds as an exception to a catch here, which stores
// the status. Console and Diagnostics are given strings that outlive the run, so text gathered
// before the end is kept.
[[noreturn]] void throwRunEnded(int status) {
    throw RunEnded{status};
}

}  // namespace

RunOutcome runInProcess(std::string_view commandLine, const RunSettings& settings,
                        const FileSystem& files, const Options& options) {
    RunOutcome outcome;
    Console console(&outcome.console);
    Diagnostics diagnostics(&outcome.errors);
    RunServices run{console, files, throwRunEnded};
    run.diagnostics = &diagnostics;
    // The status stays -1 if runMorvante returns without calling the hook.
    try {
        Arguments arguments;
        arguments.commandLine = commandLine;
        arguments.options = options;
        runMorvante(arguments, run, settings);
    } catch (const RunEnded& ended) {
        outcome.status = ended.status;
    }
    return outcome;
}

ParsedScene::ParsedScene(std::string_view text, std::size_t arenaBytes, std::uint32_t capacity,
                         const ParseOptions& options) {
    TempDir dir;
    const std::string path = dir.file("scene.nff");
    writeFile(path, text);
    Console console(&console_);
    Diagnostics diagnostics(&errors_);
    RunServices run{console, posixFileSystem, throwRunEnded};
    run.diagnostics = &diagnostics;
    run.currentPath = "scene.nff";
    const OpenResult scene = posixFileSystem.openForReading(path.c_str());
    run.currentFile = scene.fd;
    memory_ = std::make_unique<WorkingMemory>(arenaBytes, capacity);
    arena_ = std::make_unique<SceneArena>(memory_->arenaBottom(), memory_->arenaTop());
    // The file buffer begins where the arena ends; both lie in memory_, which therefore has to be
    // allocated first.
    IoBuffer buffer(memory_->arenaTop(), capacity, run.files, run.currentFile, diskFullSeam(run));
    buffer.setUpInput();
    LineReader reader(buffer, syntaxErrorSeam(run), sceneWarningSeam(run));
    try {
        outcome_ = parseScene(reader, *arena_, scene_, options);
        diagnostics.writeHeld();
    } catch (const RunEnded& ended) {
        endedRun_ = true;
        status_ = ended.status;
    }
    // Reached after a refusal too, since the catch above does not rethrow.
    if (run.currentFile >= 0)
        posixFileSystem.close(run.currentFile);
}

ParsedScene::~ParsedScene() = default;

}  // namespace morvante::testing
