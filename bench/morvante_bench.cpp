// Benchmarks of the hot paths: each object kind's test, and on SPD scenes the nearest-hit walk,
// shading, and the parser.
//
// usage: morvante_bench [--scenes=DIR] [Google Benchmark flags, e.g. --benchmark_filter=Walk]
// DIR defaults to the shared SPD folder beside the repository; scenes missing there are left out.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "accel/bounding_builder.h"
#include "input/line_reader.h"
#include "input/scene_parser.h"
#include "io/io_buffer.h"
#include "io/platform_files.h"
#include "primitives/cone.h"
#include "primitives/polygon.h"
#include "primitives/sphere.h"
#include "render/camera.h"
#include "render/shading.h"
#include "render/trace_context.h"
#include "run/console.h"
#include "run/finish_run.h"
#include "run/run_seams.h"
#include "scene/walks.h"
#include "scene/working_memory.h"

namespace morvante {
namespace {

// The console of a benchmark run is kept here, so that a scene that fails to load can show why.
std::string consoleBytes;
Console benchConsole(&consoleBytes);

[[noreturn]] void failLoad(int status) {
    std::fprintf(stderr, "scene failed to load (status %d): %s\n", status, consoleBytes.c_str());
    std::exit(1);
}

// Rays per pass: a square grid over the picture plane, as the pixel loop samples it.
constexpr std::uint32_t kGridSide = 64;

// One scene read through the real file buffer and parser, then bounded in the given mode.
class LoadedScene {
   public:
    LoadedScene(const std::string& path, BoundingMode mode, bool cones = false)
        : run_{benchConsole, posixFileSystem, &failLoad} {
        const OpenResult file = posixFileSystem.openForReading(path.c_str());
        if (file.fd < 0)
            failRun(run_, "cannot open " + path, 2);
        run_.currentFile = file.fd;
        const std::uint32_t capacity = bufferCapacityFor(posixFileSystem.transferSize(file.fd));
        memory_ = std::make_unique<WorkingMemory>(WorkingMemory::kDefaultArenaBytes, capacity);
        arena_ = std::make_unique<SceneArena>(memory_->arenaBottom(), memory_->arenaTop());
        IoBuffer buffer(memory_->arenaTop(), capacity, run_.files, run_.currentFile,
                        diskFullSeam(run_));
        buffer.setUpInput();
        LineReader reader(buffer, syntaxErrorSeam(run_));
        if (parseScene(reader, *arena_, scene_, {.drawCones = cones}) != ParseOutcome::success) {
            failRun(run_, "not enough memory for " + path, 1);
        }
        posixFileSystem.close(run_.currentFile);
        run_.currentFile = -1;
        buildBoundingVolumes(*arena_, scene_.chainHead, mode);
    }

    const Scene& scene() const { return scene_; }

    // The primary ray directions of a kGridSide × kGridSide picture of the scene's view.
    std::vector<Vec3> primaryDirections() const {
        ViewSetup view = scene_.view;
        view.width = kGridSide;
        view.height = kGridSide;
        const CameraFrame camera = makeCameraFrame(view);
        std::vector<Vec3> directions;
        directions.reserve(std::size_t{kGridSide} * kGridSide);
        for (std::uint32_t row = 0; row < kGridSide; ++row) {
            for (std::uint32_t column = 0; column < kGridSide; ++column) {
                directions.push_back(sampleDirection(camera, -1.0 + column * camera.stepX,
                                                     -1.0 + row * camera.stepY));
            }
        }
        return directions;
    }

   private:
    RunServices run_;
    std::unique_ptr<WorkingMemory> memory_;
    std::unique_ptr<SceneArena> arena_;
    Scene scene_;
};

std::string scenesDirectory = MORVANTE_SHARED_SCENES;

std::string scenePath(std::string_view name) {
    return scenesDirectory + "/" + std::string(name) + ".nff";
}

bool sceneExists(std::string_view name) {
    struct stat info {};
    return stat(scenePath(name).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// intersectWalk from the eye along every primary ray: the cost of finding the nearest hit.
void walkBenchmark(benchmark::State& state, std::string name, BoundingMode mode, bool cones) {
    const LoadedScene loaded(scenePath(name), mode, cones);
    const std::vector<Vec3> directions = loaded.primaryDirections();
    WalkState walk;
    std::uint64_t hits = 0;
    for (auto _ : state) {
        for (const Vec3& direction : directions) {
            walk.ray.origin = loaded.scene().view.from;
            walk.ray.direction = direction;
            walk.ray.nearestT = std::numeric_limits<double>::infinity();
            walk.ray.hitObject = nullptr;
            intersectWalk(loaded.scene().chainHead, walk);
            hits += walk.ray.hitObject != nullptr;
        }
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(directions.size()));
    state.counters["hit_share"] =
        static_cast<double>(hits) / static_cast<double>(state.iterations() * directions.size());
}

// shadeRay per primary ray: walk, normal, shadow walks and every secondary ray it spawns.
void shadeBenchmark(benchmark::State& state, std::string name, BoundingMode mode, bool cones) {
    const LoadedScene loaded(scenePath(name), mode, cones);
    const std::vector<Vec3> directions = loaded.primaryDirections();
    TraceContext context;
    double sum = 0.0;
    for (auto _ : state) {
        for (const Vec3& direction : directions) {
            context.walk.ray.origin = loaded.scene().view.from;
            context.media.depth = 0;
            const Color color = shadeRay(loaded.scene(), context, direction, 1);
            sum += color.red;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(directions.size()));
}

// The whole parse of one file: open, read through the buffer, place every record.
void parseBenchmark(benchmark::State& state, std::string name) {
    const std::string path = scenePath(name);
    struct stat info {};
    stat(path.c_str(), &info);
    for (auto _ : state) {
        const LoadedScene loaded(path, BoundingMode::none);
        benchmark::DoNotOptimize(loaded.scene().chainHead);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(info.st_size));
}

enum class ObjectKind { sphere, polygon, cone, cylinder };

// One kind's nearest-hit operation: a chain of kObjectCount objects of the kind in one group,
// with no volume, crossed by rays from all around it toward points among the objects. An item is
// one object test; the ratios between kinds are what the bounding builder's costs stand for.
constexpr int kObjectCount = 512;
constexpr int kObjectRays = 256;

void objectTestBenchmark(benchmark::State& state, ObjectKind kind) {
    WorkingMemory memory(std::size_t{1} << 20, 512);
    SceneArena arena(memory.arenaBottom(), memory.arenaTop());
    const RecordHead* chainHead = reinterpret_cast<const RecordHead*>(arena.bottom());
    new (arena.placeChainRecord(sizeof(MaterialRecord)))
        MaterialRecord{{&materialOps}, {1, 1, 1}, {}, 0.0, 0.0, 0.0, 1.0};
    std::mt19937_64 engine(1);
    const auto between = [&engine](double low, double high) {
        return low + (high - low) * (static_cast<double>(engine() >> 11) * 0x1p-53);
    };
    const auto inCube = [&between](double half) {
        return Vec3{between(-half, half), between(-half, half), between(-half, half)};
    };
    for (int i = 0; i < kObjectCount; ++i) {
        const Vec3 at = inCube(10);
        switch (kind) {
            case ObjectKind::sphere:
                placeSphere(arena.placeChainRecord(sizeof(SphereRecord)), at, 0.5);
                break;
            case ObjectKind::polygon: {
                auto& polygon = placeFlat<Vec3>(arena.placeChainRecord(PolygonRecord::bytesFor(4)),
                                                polygonOps, 4);
                const Vec3 u = inCube(0.5);
                const Vec3 v = inCube(0.5);
                const std::span<Vec3> corners = polygon.vertices();
                corners[0] = at - u - v;
                corners[1] = at + u - v;
                corners[2] = at + u + v;
                corners[3] = at - u + v;
                finishFlat(polygon);
                break;
            }
            case ObjectKind::cone:
            case ObjectKind::cylinder:
                placeCone(arena.placeChainRecord(sizeof(ConeRecord)), at, 0.5,
                          at + normalized(inCube(1)) * 1.5, kind == ObjectKind::cone ? 0.2 : 0.5);
                break;
        }
    }
    buildBoundingVolumes(arena, chainHead, BoundingMode::none);
    std::vector<Vec3> origins;
    std::vector<Vec3> directions;
    for (int i = 0; i < kObjectRays; ++i) {
        origins.push_back(normalized(inCube(1)) * 30.0);
        directions.push_back(normalized(inCube(10) - origins.back()));
    }
    WalkState walk;
    std::uint64_t hits = 0;
    for (auto _ : state) {
        for (int i = 0; i < kObjectRays; ++i) {
            walk.ray.origin = origins[i];
            walk.ray.direction = directions[i];
            intersectWalk(chainHead, walk);
            hits += walk.ray.hitObject != nullptr;
        }
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * kObjectRays * kObjectCount);
}

struct ModeName {
    BoundingMode mode;
    const char* name;
};
constexpr ModeName kModes[] = {{BoundingMode::none, "bn"},
                               {BoundingMode::spheres, "bs"},
                               {BoundingMode::boxes, "bb"},
                               {BoundingMode::both, "both"}};

// Spheres, polygons and patches, each in a scene large enough for bounding to matter.
constexpr const char* kWalkScenes[] = {"balls-s3", "gears-s2", "teapot-s4", "tetra-s5"};
constexpr const char* kShadeScenes[] = {"balls-s3", "gears-s2", "teapot-s4", "rings-s3"};
// The same shading with cones drawn (-c), where the scene holds them.
constexpr const char* kConeScenes[] = {"rings-s3", "tree-s8", "jacks-s3", "lattice-s6"};
constexpr const char* kParseScenes[] = {"teapot-s12", "balls-s5", "sombrero-s2"};

int registerAll() {
    int registered = 0;
    const struct {
        ObjectKind kind;
        const char* name;
    } kinds[] = {{ObjectKind::sphere, "sphere"},
                 {ObjectKind::polygon, "polygon"},
                 {ObjectKind::cone, "cone"},
                 {ObjectKind::cylinder, "cylinder"}};
    for (const auto& k : kinds) {
        benchmark::RegisterBenchmark(("ObjectTest/" + std::string(k.name)).c_str(),
                                     objectTestBenchmark, k.kind)
            ->Unit(benchmark::kMicrosecond)
            ->MinTime(0.2);
    }
    auto missing = [](const char* name) {
        std::fprintf(stderr, "morvante_bench: %s not found, left out\n", scenePath(name).c_str());
    };
    for (const char* name : kWalkScenes) {
        if (!sceneExists(name)) {
            missing(name);
            continue;
        }
        for (const ModeName& mode : kModes) {
            benchmark::RegisterBenchmark(("Walk/" + std::string(name) + "/" + mode.name).c_str(),
                                         walkBenchmark, std::string(name), mode.mode, false)
                ->Unit(benchmark::kMillisecond)
                ->MinTime(0.2);
            ++registered;
        }
    }
    for (const char* name : kShadeScenes) {
        if (!sceneExists(name)) {
            missing(name);
            continue;
        }
        benchmark::RegisterBenchmark(("ShadeRay/" + std::string(name)).c_str(), shadeBenchmark,
                                     std::string(name), BoundingMode::both, false)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(0.2);
        ++registered;
    }
    for (const char* name : kConeScenes) {
        if (!sceneExists(name)) {
            missing(name);
            continue;
        }
        // Without volumes every ray tests every object: against the walk without cones this
        // gives a cone test's cost beside a sphere test's.
        for (const bool cones : {false, true}) {
            benchmark::RegisterBenchmark(
                ("Walk/" + std::string(name) + (cones ? "/c" : "") + "/bn").c_str(), walkBenchmark,
                std::string(name), BoundingMode::none, cones)
                ->Unit(benchmark::kMillisecond)
                ->MinTime(0.2);
            ++registered;
        }
        benchmark::RegisterBenchmark(("ShadeRay/" + std::string(name) + "/c").c_str(),
                                     shadeBenchmark, std::string(name), BoundingMode::both, true)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(0.2);
        ++registered;
    }
    for (const char* name : kParseScenes) {
        if (!sceneExists(name)) {
            missing(name);
            continue;
        }
        benchmark::RegisterBenchmark(("Parse/" + std::string(name)).c_str(), parseBenchmark,
                                     std::string(name))
            ->Unit(benchmark::kMillisecond)
            ->MinTime(0.2);
        ++registered;
    }
    return registered;
}

}  // namespace
}  // namespace morvante

int main(int argc, char** argv) {
    // Our own flag goes before Google Benchmark sees the rest.
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument.starts_with("--scenes=")) {
            morvante::scenesDirectory = std::string(argument.substr(9));
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // The object tests need no scene file; the rest do.
    if (morvante::registerAll() == 0) {
        std::fprintf(stderr, "morvante_bench: no SPD scenes in %s, nothing to measure\n",
                     morvante::scenesDirectory.c_str());
        return 0;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
