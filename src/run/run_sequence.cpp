// The run: banner, command line, parsing, bounding, tracing, and every way a run ends.
#include "run/run_sequence.h"

#include <algorithm>
#include <cfenv>
#include <memory>
#include <new>

#include "accel/accelerated_walks.h"
#include "accel/bounding_builder.h"
#include "input/line_reader.h"
#include "input/scene_parser.h"
#include "io/available_cpus.h"
#include "render/threaded_render.h"
#include "run/band_run.h"
#include "run/clock.h"
#include "run/picture_files.h"
#include "run/pixel_switches.h"
#include "run/progress.h"
#include "run/reports.h"
#include "run/run_request.h"
#include "run/run_seams.h"
#include "run/run_statistics.h"
#include "run/scene_census.h"
#include "run/vendor.h"

namespace morvante {

namespace {

constexpr std::string_view kNotEnoughMemory = "\rNot enough memory!\r\n\a";
constexpr std::uint8_t kEndOfFile = 0x1A;

int statusOf(DosError error) {
    return static_cast<int>(error);
}

std::string mebibytes(std::size_t bytes) {
    if (bytes < (std::size_t{1} << 20))
        return std::to_string(bytes) + " bytes";
    return std::to_string(bytes >> 20) + " MiB";
}

// The working memory, and what lives in it from parsing to the end of the run.
struct Workspace {
    Workspace(RunServices& run, const RunRequest& request, const RunSettings& settings);
    std::size_t arenaBytes() const {
        return static_cast<std::size_t>(memory.arenaTop() - memory.arenaBottom());
    }

    std::uint32_t capacity;  // the file buffer's
    WorkingMemory memory;
    SceneArena arena;
    IoBuffer buffer;
    Scene scene;
};

// A host that will not reserve even the least arena ends the run before the scene is read.
const WorkingMemory& usable(RunServices& run, const RunRequest& request,
                            const WorkingMemory& memory) {
    if (!memory.valid())
        failRun(run, kNotEnoughMemory, kExitFailure, request.sceneName,
                "no working memory: not even " + mebibytes(WorkingMemory::kLeastArenaBytes) +
                    " of address space could be reserved");
    return memory;
}

std::uint32_t bufferCapacityOf(RunServices& run, const RunSettings& settings) {
    return settings.bufferCapacity != 0
               ? settings.bufferCapacity
               : bufferCapacityFor(run.files.transferSize(run.currentFile));
}

Workspace::Workspace(RunServices& run, const RunRequest& request, const RunSettings& settings)
    : capacity(bufferCapacityOf(run, settings)),
      memory(settings.arenaBytes, capacity,
             std::min(settings.arenaBytes, WorkingMemory::kLeastArenaBytes)),
      arena(usable(run, request, memory).arenaBottom(), memory.arenaTop()),
      buffer(memory.arenaTop(), capacity, run.files, run.currentFile, diskFullSeam(run)) {}

// What the bounding phase leaves for tracing.
struct Bounded {
    std::uint32_t boundedTime = 0;
    std::uint32_t threads = 1;  // -jN, or the CPUs this process may run on
    std::unique_ptr<AcceleratedWalks> accelerated;
};

// What tracing leaves for the end of the run.
struct Traced {
    RenderResult result;
    double seconds = 0.0;  // the tracing phase's wall time, the image's last write included
};

// -jN, or the CPUs this process may run on: for a large scene's parse, the hierarchy's build
// and tracing.
std::uint32_t threadsOf(const RunRequest& request) {
    return request.options.threads != 0 ? request.options.threads : defaultThreadCount();
}

// The banner, and the command line read; the usage text ends the run there.
RunRequest startRun(const Arguments& arguments, RunServices& run) {
    printBanner(run.console);
    std::fesetenv(FE_DFL_ENV);  // round to nearest, nothing traps: 1/0 is an infinity
    std::optional<RunRequest> request = requestOf(arguments);
    if (!request) {
        printUsage(run.console);
        finishRun(run, kExitSuccess);
    }
    return std::move(*request);
}

void openScene(RunServices& run, const RunRequest& request, const RunSettings& settings) {
    const OpenResult scene = run.files.openForReading(request.sceneName.c_str());
    // A switch typed first is taken for the scene's name, as the system's rules read it.
    if (scene.fd < 0)
        failRun(
            run, "File not found\r\n", statusOf(scene.error), request.sceneName,
            reasonFor(scene) +
                (request.sceneName.starts_with('-') ? "; switches go after the scene name" : ""));
    run.currentFile = scene.fd;
    run.currentPath = request.sceneName;
    const std::string vendor = settings.vendor != nullptr ? settings.vendor() : processorVendor();
    if (vendor.empty())
        return;
    run.console.write(vendor);
    run.console.line(" processor detected");
    run.console.rule(kDotRule);
}

// -s: the picture takes that size in place of the "resolution" line's, and the picture plane
// is divided by it as by the line's numbers.
void resize(ViewSetup& view, PictureSize size) {
    if (size.width == 0)
        return;
    view.columns = size.width;
    view.rows = size.height;
    view.width = size.width;
    view.height = size.height;
}

// For -v: what the parsed scene holds, before the bounding phase adds records of its own.
void noteScene(SceneStatistics& figures, const RunRequest& request, const Workspace& work) {
    figures.columns = work.scene.view.columns;
    figures.rows = work.scene.view.rows;
    figures.samplesPerPixel = request.options.samplesPerSide * request.options.samplesPerSide;
    figures.objects = countObjects(work.arena);
    figures.lights = static_cast<std::uint32_t>(work.scene.lights.size());
}

// The scene into the arena. A band's header names the scene by a digest of its bytes, taken
// as the buffer loads them: the very bytes parsed, with no second open of the file that could
// see it changed. Returns that digest (0 for the whole picture).
std::uint64_t parsePhase(RunServices& run, const RunRequest& request, Workspace& work,
                         SceneStatistics& figures) {
    const Stopwatch stopwatch;
    const RowBand band = request.options.band;
    work.buffer.setUpInput();
    ByteDigest sceneDigest;
    if (band.count != 0)
        work.buffer.setInputDigest(&sceneDigest);
    LineReader reader(work.buffer, syntaxErrorSeam(run), sceneWarningSeam(run));
    const ParseOptions parseOptions{.drawCones = request.options.cones,
                                    .strict = request.options.strict,
                                    .threads = threadsOf(request)};
    const bool fits =
        parseScene(reader, work.arena, work.scene, parseOptions) == ParseOutcome::success;
    if (reader.ended() && reader.endingByte() != kEndOfFile)
        warnOfCutInput(run, reader.lineNumber() + 1, reader.endingByte());
    // Every placement leaves room for the ChainEnd, so a full arena after a whole parse is
    // one too small to close even an empty chain.
    if (!fits || work.arena.isFull())
        failRun(run, kNotEnoughMemory, kExitFailure, request.sceneName,
                "line " + std::to_string(reader.lineNumber()) +
                    ": the scene does not fit the working memory of " +
                    mebibytes(work.arenaBytes()));
    resize(work.scene.view, request.options.size);
    if (band.count != 0) {
        work.buffer.readToEnd();
        work.buffer.setInputDigest(nullptr);
        refuseBandPastLastRow(run, band, work.scene.view.rows);
    }
    figures.parseSeconds = stopwatch.seconds();
    noteScene(figures, request, work);
    return band.count != 0 ? sceneDigest.value() : 0;
}

// Bounding volumes in front of costly groups, then the hierarchy of the accelerated walks,
// built here so that "Parsing time" covers it. A chain it does not follow, or no memory for
// it, leaves the plain walks, which give the same picture.
Bounded boundPhase(RunServices& run, const RunRequest& request, Workspace& work,
                   std::uint32_t startTime, SceneStatistics& figures) {
    const Stopwatch bounding;
    figures.volumes = buildBoundingVolumes(work.arena, work.scene.chainHead, request.mode);
    figures.boundingSeconds = bounding.seconds();
    Bounded bounded;
    bounded.threads = threadsOf(request);
    if (!request.options.chainWalk) {
        const Stopwatch building;
        try {
            bounded.accelerated =
                AcceleratedWalks::build(work.arena, work.scene.chainHead, bounded.threads);
        } catch (const std::bad_alloc&) {
            bounded.accelerated = nullptr;
        }
        figures.hierarchySeconds = building.seconds();
        figures.hierarchyBuilt = bounded.accelerated != nullptr;
        if (bounded.accelerated != nullptr)
            work.scene.routes = bounded.accelerated->routes();
    }
    bounded.boundedTime =
        printBoundingReport(run.console, startTime, request.mode, figures.volumes);
    return bounded;
}

// The picture, or the band, through the buffer into the image's file, its last write included.
Traced tracePhase(RunServices& run, const RunRequest& request, const RunSettings& settings,
                  Workspace& work, PictureFiles& outputs, std::uint64_t sceneDigest,
                  std::uint32_t threads) {
    run.console.write("\r\nTracing ");
    work.buffer.setUpOutput();
    outputs.image.attach(work.buffer);
    const Options& options = request.options;
    const TraceSettings tracing{threads, options.statistics, options.samplesPerSide,
                                options.costPath.empty() ? nullptr : outputs.costs.costs()};
    const Stopwatch tracingTime;
    ProgressLine progress(settings.showProgress);
    Traced traced;
    traced.result =
        options.band.count == 0
            ? renderPicture(work.scene, work.buffer, tracing, progress.observer())
            : renderBand(work.scene, work.buffer, tracing, options.band, sceneDigest,
                         pixelSwitchesChecksum(request.mode, options), progress.observer());
    progress.erase();
    work.buffer.flushRest(traced.result.pending);
    outputs.image.finish();
    traced.seconds = tracingTime.seconds();
    writeCostPicture(run, request, outputs, settings.writeCostPng);
    return traced;
}

// The closing report, the farewell, and -v's block on standard error.
[[noreturn]] void endRun(RunServices& run, const RunRequest& request, std::uint32_t startTime,
                         std::uint32_t boundedTime, const SceneStatistics& figures,
                         const Traced& traced) {
    printClosingReport(run.console, startTime, boundedTime);
    run.console.line("Thanks for using MORVANTE. Bye.");
    if (request.options.statistics && run.diagnostics != nullptr)
        run.diagnostics->write(
            formatStatistics({figures, traced.result.threads, traced.result.counts, traced.seconds,
                              peakResidentKiB()}));
    finishRun(run, kExitSuccess);
}

// The run up to the last refusal it could give before tracing, with nothing on the console.
[[noreturn]] void checkRun(const Arguments& arguments, RunServices& run,
                           const RunSettings& settings) {
    Console silent = Console::discarding();
    RunServices quiet{silent,          run.files,       run.exitHook,
                      run.currentFile, run.diagnostics, run.currentPath};
    const RunRequest request = startRun(arguments, quiet);
    openScene(quiet, request, settings);
    Workspace work(quiet, request, settings);
    SceneStatistics figures;
    parsePhase(quiet, request, work, figures);
    PictureFiles outputs(quiet);
    createPictureFiles(quiet, outputs, request, work.scene.view,
                       {settings.makePng, settings.writeCostPng});
    finishRun(quiet, kExitSuccess);
}

}  // namespace

void runMorvante(const Arguments& arguments, RunServices& run, const RunSettings& settings) {
    if (arguments.options.check)
        checkRun(arguments, run, settings);
    const RunRequest request = startRun(arguments, run);
    openScene(run, request, settings);

    run.console.write("Parsing ");
    const std::uint32_t startTime = readClock();
    Workspace work(run, request, settings);
    SceneStatistics figures;
    const std::uint64_t sceneDigest = parsePhase(run, request, work, figures);

    PictureFiles outputs(run);
    createPictureFiles(run, outputs, request, work.scene.view,
                       {settings.makePng, settings.writeCostPng});
    const Bounded bounded = boundPhase(run, request, work, startTime, figures);

    const Traced traced =
        tracePhase(run, request, settings, work, outputs, sceneDigest, bounded.threads);
    endRun(run, request, startTime, bounded.boundedTime, figures, traced);
}

}  // namespace morvante
