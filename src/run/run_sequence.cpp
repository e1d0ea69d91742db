// The run: banner, command line, parsing, bounding, tracing, and every way a run ends.
#include "run/run_sequence.h"

#include <algorithm>
#include <cfenv>
#include <chrono>
#include <memory>
#include <new>

#include "accel/accelerated_walks.h"
#include "accel/bounding_builder.h"
#include "input/line_reader.h"
#include "input/scene_parser.h"
#include "render/threaded_render.h"
#include "run/available_cpus.h"
#include "run/band_run.h"
#include "run/clock.h"
#include "run/command_line.h"
#include "run/image_output.h"
#include "run/pixel_switches.h"
#include "run/progress.h"
#include "run/reports.h"
#include "run/run_seams.h"
#include "run/run_statistics.h"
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

void printVendorLine(Console& console, const RunSettings& settings) {
    const std::string vendor = settings.vendor != nullptr ? settings.vendor() : processorVendor();
    if (vendor.empty())
        return;
    console.write(vendor);
    console.line(" processor detected");
    console.rule(kDotRule);
}

}  // namespace

void runMorvante(std::string_view commandLine, RunServices& run, const RunSettings& settings) {
    Console& console = run.console;
    printBanner(console);
    std::fesetenv(FE_DFL_ENV);  // round to nearest, nothing traps: 1/0 is an infinity

    const CommandLine command = parseCommandLine(commandLine, settings.quotedUpTo);
    if (command.showUsage) {
        printUsage(console);
        finishRun(run, kExitSuccess);
    }
    const OpenResult scene = run.files.openForReading(command.sceneName.c_str());
    if (scene.fd < 0)
        failRun(run, "File not found\r\n", statusOf(scene.error), command.sceneName,
                reasonFor(scene));
    run.currentFile = scene.fd;
    run.currentPath = command.sceneName;
    printVendorLine(console, settings);

    console.write("Parsing ");
    const std::uint32_t startTime = readClock();
    const std::uint32_t capacity = settings.bufferCapacity != 0
                                       ? settings.bufferCapacity
                                       : bufferCapacityFor(run.files.transferSize(scene.fd));
    WorkingMemory memory(settings.arenaBytes, capacity,
                         std::min(settings.arenaBytes, WorkingMemory::kLeastArenaBytes));
    if (!memory.valid())
        failRun(run, kNotEnoughMemory, kExitFailure, command.sceneName,
                "no working memory: not even " + mebibytes(WorkingMemory::kLeastArenaBytes) +
                    " of address space could be reserved");
    SceneArena arena(memory.arenaBottom(), memory.arenaTop());
    IoBuffer buffer(memory.arenaTop(), capacity, run.files, run.currentFile, diskFullSeam(run));
    buffer.setUpInput();
    const RowBand band = settings.options.band;
    // A band's header names the scene by a digest of its bytes, taken as the buffer loads them:
    // the very bytes parsed, with no second open of the file that could see it changed.
    ByteDigest sceneDigest;
    if (band.count != 0)
        buffer.setInputDigest(&sceneDigest);
    LineReader reader(buffer, syntaxErrorSeam(run), sceneWarningSeam(run));
    Scene sceneModel;
    // Every placement leaves room for the ChainEnd, so a full arena after a whole parse is
    // one too small to close even an empty chain.
    // -jN, or the CPUs this process may run on: for a large scene's parse, the hierarchy's
    // build and tracing.
    const std::uint32_t threads =
        settings.options.threads != 0 ? settings.options.threads : defaultThreadCount();
    const ParseOptions parseOptions{.drawCones = settings.options.cones,
                                    .strict = settings.options.strict,
                                    .threads = threads};
    const bool fits = parseScene(reader, arena, sceneModel, parseOptions) == ParseOutcome::success;
    if (reader.ended() && reader.endingByte() != kEndOfFile)
        warnOfCutInput(run, reader.lineNumber() + 1, reader.endingByte());
    if (!fits || arena.isFull())
        failRun(run, kNotEnoughMemory, kExitFailure, command.sceneName,
                "line " + std::to_string(reader.lineNumber()) +
                    ": the scene does not fit the working memory of " +
                    mebibytes(static_cast<std::size_t>(memory.arenaTop() - memory.arenaBottom())));
    if (band.count != 0) {
        buffer.readToEnd();
        buffer.setInputDigest(nullptr);
        refuseBandPastLastRow(run, band, sceneModel.view.rows);
    }

    ImageOutput image(run, command.sceneName, settings.options, settings.makePng);
    const BoundingCounts counts = buildBoundingVolumes(arena, sceneModel.chainHead, command.mode);
    // Built in the bounding phase, so "Parsing time" covers it. A chain it does not follow,
    // or no memory for it, leaves the plain walks, which give the same picture.
    std::unique_ptr<AcceleratedWalks> accelerated;
    if (!settings.options.chainWalk) {
        try {
            accelerated = AcceleratedWalks::build(arena, sceneModel.chainHead, threads);
        } catch (const std::bad_alloc&) {
            accelerated = nullptr;
        }
        if (accelerated != nullptr)
            sceneModel.routes = accelerated->routes();
    }
    const std::uint32_t boundedTime = printBoundingReport(console, startTime, command.mode, counts);

    console.write("\r\nTracing ");
    buffer.setUpOutput();
    image.attach(buffer);
    const TraceSettings tracing{threads, settings.options.statistics,
                                settings.options.samplesPerSide};
    const auto tracingStart = std::chrono::steady_clock::now();
    ProgressLine progress(settings.showProgress);
    const RenderResult traced =
        band.count == 0 ? renderPicture(sceneModel, buffer, tracing, progress.observer())
                        : renderBand(sceneModel, buffer, tracing, band, sceneDigest.value(),
                                     pixelSwitchesChecksum(command.mode, settings.options),
                                     progress.observer());
    progress.erase();
    buffer.flushRest(traced.pending);
    image.finish();
    const std::chrono::duration<double> tracingTime =
        std::chrono::steady_clock::now() - tracingStart;

    printClosingReport(console, startTime, boundedTime);
    console.line("Thanks for using MORVANTE. Bye.");
    if (settings.options.statistics) {
        const std::string block = formatStatistics(
            {traced.threads, traced.counts, tracingTime.count(), peakResidentKiB()});
        (settings.statisticsOutput != nullptr ? settings.statisticsOutput
                                              : writeToStandardError)(block);
    }
    finishRun(run, kExitSuccess);
}

}  // namespace morvante
