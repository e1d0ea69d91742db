// Whole runs and scene parses in the test process, with the console captured and the end of
// the run caught instead of ending the process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "input/scene_parser.h"
#include "io/platform_files.h"
#include "run/run_sequence.h"

namespace morvante::testing {

// Thrown by the tests' exit hook; carries the status finishRun was given.
struct RunEnded {
    int status;
};

struct RunOutcome {
    int status = -1;
    std::string console;  // every byte the run printed
    std::string errors;   // every line it gave standard error
};

// The whole run sequence on `commandLine` (the system's, as one string) with our switches
// `options`, in the working directory.
RunOutcome runInProcess(std::string_view commandLine, const RunSettings& settings = {},
                        const FileSystem& files = posixFileSystem, const Options& options = {});

// `text` parsed as a scene file through the real file buffer, in an arena of `arenaBytes`.
class ParsedScene {
   public:
    explicit ParsedScene(std::string_view text, std::size_t arenaBytes = std::size_t{1} << 20,
                         std::uint32_t capacity = 512, const ParseOptions& options = {});
    ~ParsedScene();

    bool endedRun() const { return endedRun_; }  // a syntax error ended the run
    int status() const { return status_; }
    const std::string& console() const { return console_; }
    // What standard error would say: warnings, then the reason of a refusal (scene.nff).
    const std::string& errors() const { return errors_; }
    ParseOutcome outcome() const { return outcome_; }
    const Scene& scene() const { return scene_; }
    SceneArena& arena() { return *arena_; }

   private:
    std::unique_ptr<WorkingMemory> memory_;
    std::unique_ptr<SceneArena> arena_;
    Scene scene_;
    std::string console_;
    std::string errors_;
    ParseOutcome outcome_ = ParseOutcome::success;
    bool endedRun_ = false;
    int status_ = -1;
};

}  // namespace morvante::testing
