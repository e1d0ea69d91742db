// A scene as the renderer loads and bounds it, and the rays a picture of it traces first: the
// primary ray of every pixel and the shadow probe of each light from each hit.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "accel/accelerated_walks.h"
#include "accel/bounding_mode.h"
#include "scene/scene.h"
#include "scene/scene_arena.h"
#include "scene/working_memory.h"

namespace morvante {

class LoadedScene {
   public:
    // Parsed with our parser, bounded in `mode`, at `size` × `size` pixels (0: the file's).
    LoadedScene(const std::string& path, BoundingMode mode, std::uint32_t size);

    const Scene& scene() const { return scene_; }
    Scene& scene() { return scene_; }
    const SceneArena& arena() const { return *arena_; }
    std::uint32_t objects() const { return objects_; }
    std::uint32_t volumes() const { return volumes_; }

   private:
    std::unique_ptr<WorkingMemory> memory_;
    std::unique_ptr<SceneArena> arena_;
    Scene scene_;
    std::uint32_t objects_ = 0;
    std::uint32_t volumes_ = 0;
};

struct Probe {
    Vec3 direction;
    double distance;
    const RecordHead* lit;
    const MaterialRecord* litMaterial;
    std::uint32_t light;
};

struct RaySet {
    std::vector<Vec3> primary;  // every pixel's direction, from the eye, row by row
    std::vector<Probe> probes;  // in pixel order, each pixel's lights in the scene's order
};

// The rays as the renderer makes them (camera, row starts, shading's probes), the hits that
// the probes start from found by `walks` on `threads` threads.
RaySet makeRaySet(const Scene& scene, const AcceleratedWalks& walks, unsigned threads);

// Runs body(first, end, thread) over [0, count) in chunks of kRayChunk on `threads` threads.
inline constexpr std::size_t kRayChunk = 1024;
template <class Body>
void parallelChunks(std::size_t count, unsigned threads, Body&& body);

}  // namespace morvante

#include <atomic>
#include <thread>

namespace morvante {

template <class Body>
void parallelChunks(std::size_t count, unsigned threads, Body&& body) {
    std::atomic<std::size_t> next{0};
    const auto work = [&](unsigned thread) {
        for (;;) {
            const std::size_t first = next.fetch_add(kRayChunk);
            if (first >= count)
                return;
            body(first, std::min(count, first + kRayChunk), thread);
        }
    };
    if (threads <= 1) {
        work(0);
        return;
    }
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; ++t) pool.emplace_back(work, t);
    work(0);
    for (std::thread& thread : pool) thread.join();
}

}  // namespace morvante
