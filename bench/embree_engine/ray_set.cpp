// The scene loaded as the renderer loads it, and the rays of its picture.
#include "ray_set.h"

#include <cstdio>
#include <cstdlib>

#include "accel/bounding_builder.h"
#include "input/line_reader.h"
#include "input/scene_parser.h"
#include "io/io_buffer.h"
#include "io/platform_files.h"
#include "render/camera.h"
#include "render/row_starts.h"
#include "run/console.h"
#include "run/finish_run.h"
#include "run/run_seams.h"

namespace morvante {

namespace {

// Collects what loadConsole is given, so that failLoad can print it when a scene does not load.
std::string consoleBytes;
Console loadConsole(&consoleBytes);

// The process exits with 1 whatever `status` is; the status itself (2 for a file that cannot be
// opened, 1 for too little memory) shows only in the printed line.
[[noreturn]] void failLoad(int status) {
    std::fprintf(stderr, "scene failed to load (status %d): %s\n", status, consoleBytes.c_str());
    std::exit(1);
}

}  // namespace

LoadedScene::LoadedScene(const std::string& path, BoundingMode mode, std::uint32_t size) {
    RunServices run{loadConsole, posixFileSystem, &failLoad};
    const OpenResult file = posixFileSystem.openForReading(path.c_str());
    if (file.fd < 0)
        failRun(run, "cannot open " + path, 2);
    run.currentFile = file.fd;
    const std::uint32_t capacity = bufferCapacityFor(posixFileSystem.transferSize(file.fd));
    // One block serves both uses: the arena runs from its bottom to its top, and the input buffer
    // of `capacity` bytes starts at that top. The capacity must therefore be known before the
    // block is made.
    memory_ = std::make_unique<WorkingMemory>(WorkingMemory::kDefaultArenaBytes, capacity);
    arena_ = std::make_unique<SceneArena>(memory_->arenaBottom(), memory_->arenaTop());
    IoBuffer buffer(memory_->arenaTop(), capacity, run.files, run.currentFile, diskFullSeam(run));
    buffer.setUpInput();
    LineReader reader(buffer, syntaxErrorSeam(run));
    if (parseScene(reader, *arena_, scene_, {}) != ParseOutcome::success)
        failRun(run, "not enough memory for " + path, 1);
    posixFileSystem.close(run.currentFile);
    if (size != 0) {
        ViewSetup& view = scene_.view;
        view.columns = view.rows = size;
        view.width = view.height = size;
    }
    const BoundingCounts counts = buildBoundingVolumes(*arena_, scene_.chainHead, mode);
    volumes_ = counts.spheres + counts.boxes;
}

// Works in two passes: the directions are made serially, then chunks of them are walked in
// parallel to find the hits and their probes.
RaySet makeRaySet(const Scene& scene, const AcceleratedWalks& walks, unsigned threads) {
    const ViewSetup& view = scene.view;
    const CameraFrame camera = makeCameraFrame(view);
    RaySet set;
    set.primary.reserve(std::size_t{view.rows} * view.columns);
    RowStarts starts(camera, view.columns);
    for (std::uint32_t row = 0; row < view.rows; ++row) {
        // x grows by repeated addition, and its value after the last column feeds the next row's
        // start. Rows therefore depend on each other, and computing x as column · stepX could
        // round differently.
        double x = starts.sampleX();
        for (std::uint32_t column = 0; column < view.columns; ++column) {
            set.primary.push_back(sampleDirection(camera, x, starts.sampleY()));
            x = x + camera.stepX;
        }
        starts.advanceFrom(x);
    }
    // Each chunk's probes apart, then joined in pixel order.
    std::vector<std::vector<Probe>> parts((set.primary.size() + kRayChunk - 1) / kRayChunk);
    // One state per thread, so walks share none. The calling thread works as number 0, so
    // `threads` must be at least 1.
    std::vector<WalkState> states(threads);
    parallelChunks(
        set.primary.size(), threads, [&](std::size_t first, std::size_t end, unsigned thread) {
            WalkState& walk = states[thread];
            // `first` is a multiple of kRayChunk, so each part has one writer and needs no lock:
            // 2500 directions make 3 parts, and first = 2048 fills part 2.
            std::vector<Probe>& part = parts[first / kRayChunk];
            for (std::size_t i = first; i < end; ++i) {
                RayState& ray = walk.ray;
                ray.origin = view.from;
                ray.direction = set.primary[i];
                walks.nearest(walk);
                if (ray.hitObject == nullptr)
                    continue;
                // As shading makes them: from the hit point, the normal turned toward the ray.
                const Vec3 point = ray.origin + ray.direction * ray.nearestT;
                ray.origin = point;
                Vec3 normal = ray.hitObject->ops->normal(*ray.hitObject, ray);
                if (dot(normal, -ray.direction) < 0.0)
                    normal = -normal;
                for (std::uint32_t l = 0; l < scene.lights.size(); ++l) {
                    const Vec3 v = point - scene.lights[l].position;
                    // v runs from the light to the point, so a negative product means the light is
                    // on the normal's side. With normal (0,0,1), the point at 0 and a light at
                    // (0,0,5), v = (0,0,-5) gives -5: a probe of direction (0,0,-1) and distance
                    // 5. A light at the point itself gives 0 and is skipped before the division.
                    if (dot(v, normal) >= 0.0)
                        continue;
                    const double distance = length(v);
                    part.push_back({v / distance, distance, ray.hitObject, ray.hitMaterial, l});
                }
            }
        });
    // Joining by chunk number keeps the order independent of which thread finished first.
    for (const std::vector<Probe>& part : parts)
        set.probes.insert(set.probes.end(), part.begin(), part.end());
    return set;
}

}  // namespace morvante
