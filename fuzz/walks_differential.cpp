// The accelerated walks against the plain walks over the chain, on a scene made of any bytes.
#include "walks_differential.h"

#include <algorithm>
#include <span>
#include <vector>

#include "accel/accelerated_walks.h"
#include "accel/bounding_builder.h"
#include "fuzz_scene.h"
#include "render/camera.h"
#include "render/shading.h"
#include "scene/walks.h"
#include "support/walk_comparison.h"

namespace morvante::fuzzing {

namespace {

constexpr std::uint32_t kPictureSide = 4;
constexpr int kRayGrid = 5;

using testing::AcceleratedComparison;

// The probes from every light to a ray's hit, as shading makes them.
void compareProbes(AcceleratedComparison& compare, const Scene& scene, const WalkState& hit,
                   const Vec3& point) {
    for (const LightRecord& light : scene.lights) {
        const Vec3 v = point - light.position;
        const double distance = length(v);
        WalkState probe = hit;
        probe.probe = {light.position, v / distance, distance, 1.0};
        compare.probe(probe);
    }
}

std::string differencesInMode(std::span<const std::uint8_t> bytes, BoundingMode mode, bool cones) {
    FuzzScene fuzz(bytes, std::size_t{1} << 16, {.drawCones = cones});
    if (!fuzz.parsed())
        return {};
    Scene& scene = fuzz.scene();
    buildBoundingVolumes(fuzz.arena(), scene.chainHead, mode);
    AcceleratedComparison compare(fuzz.arena(), scene.chainHead, 1);
    if (!compare.built())
        return {};

    const CameraFrame camera = makeCameraFrame(scene.view);
    // The same rays walked together, as the picture walks neighbouring pixels' primary rays:
    // the grid's by row, and the rays on from its hits, whose origins differ.
    std::vector<WalkState> together[2];
    for (int i = 0; i < kRayGrid; ++i) {
        for (int j = 0; j < kRayGrid; ++j) {
            const double x = -1.0 + 2.0 * i / (kRayGrid - 1);
            const double y = -1.0 + 2.0 * j / (kRayGrid - 1);
            const Vec3 direction = sampleDirection(camera, x, y);
            const WalkState hit = compare.ray(scene.view.from, direction);
            together[0].emplace_back();
            together[0].back().ray.origin = scene.view.from;
            together[0].back().ray.direction = direction;
            if (hit.ray.hitObject != nullptr) {
                // From the hit point: its probes, the ray on through it, and its mirror ray;
                // mirror rays of deep reflections off tiny spheres grow far longer than unit.
                const Vec3 point = hit.ray.origin + direction * hit.ray.nearestT;
                compareProbes(compare, scene, hit, point);
                RayState atHit = hit.ray;
                atHit.origin = point;
                const Vec3 normal = hit.ray.hitObject->ops->normal(*hit.ray.hitObject, atHit);
                const Vec3 mirror = direction + (2.0 * -dot(normal, direction)) * normal;
                for (const Vec3& along :
                     {direction, mirror, mirror * 7.0, mirror * 3e5, mirror * 1e9, mirror * 3e13})
                    compare.ray(point, along);
                for (const Vec3& along : {direction, mirror}) {
                    together[1].emplace_back();
                    together[1].back().ray.origin = point;
                    together[1].back().ray.direction = along;
                }
            }
            if (compare.differences() != 0)
                return compare.described().front();
        }
    }

    for (const std::vector<WalkState>& rays : together) {
        for (std::size_t first = 0; first < rays.size(); first += WalkRoutes::kMostBundled) {
            const std::size_t count =
                std::min<std::size_t>(WalkRoutes::kMostBundled, rays.size() - first);
            compare.rays(std::span<const WalkState>(rays).subspan(first, count));
        }
        if (compare.differences() != 0)
            return compare.described().front();
    }

    std::string chainImage;
    scene.routes = {};
    const bool chainEnded = !fuzz.render(kPictureSide, chainImage);
    for (const auto& walks : compare.kernels()) {
        std::string fastImage;
        scene.routes = walks->routes();
        const bool fastEnded = !fuzz.render(kPictureSide, fastImage);
        if (chainEnded != fastEnded || chainImage != fastImage)
            return std::string(kernelName(walks->kernel())) + ": the pictures differ";
    }
    scene.routes = {};
    return {};
}

}  // namespace

std::string walkDifferences(std::span<const std::uint8_t> bytes) {
    constexpr const char* kModeNames[] = {"-bn", "-bs", "-bb", "default"};
    // With -c too where a "c" could begin a line; other inputs parse the same either way.
    const bool mayHoldCones = std::find(bytes.begin(), bytes.end(), 'c') != bytes.end();
    for (const bool cones : {false, true}) {
        if (cones && !mayHoldCones)
            break;
        for (unsigned mode = 0; mode < 4; ++mode) {
            const std::string difference =
                differencesInMode(bytes, static_cast<BoundingMode>(mode), cones);
            if (!difference.empty())
                return std::string(cones ? "-c " : "") + kModeNames[mode] + ": " + difference;
        }
    }
    return {};
}

}  // namespace morvante::fuzzing
