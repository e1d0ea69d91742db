// The accelerated walks against the plain walks over the chain, on a scene made of any bytes.
#include "walks_differential.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <memory>

#include "accel/accelerated_walks.h"
#include "accel/bounding_builder.h"
#include "fuzz_scene.h"
#include "primitives/patch.h"
#include "render/camera.h"
#include "render/shading.h"
#include "scene/walks.h"

namespace morvante::fuzzing {

namespace {

constexpr std::uint32_t kPictureSide = 4;
constexpr int kRayGrid = 5;

std::string hex(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%a", value);
    return text;
}

std::string describe(const Vec3& v) {
    return "(" + hex(v.x) + ", " + hex(v.y) + ", " + hex(v.z) + ")";
}

// What shading reads of a nearest hit; the patch fields only for a patch.
bool sameHit(const RayState& a, const RayState& b) {
    if (a.hitObject != b.hitObject)
        return false;
    if (a.hitObject == nullptr)
        return true;
    const bool same =
        std::bit_cast<std::uint64_t>(a.nearestT) == std::bit_cast<std::uint64_t>(b.nearestT) &&
        a.hitMaterial == b.hitMaterial && a.hitInside == b.hitInside;
    if (!same || a.hitObject->ops != &patchOps)
        return same;
    return a.hitTriangle == b.hitTriangle &&
           std::bit_cast<std::uint64_t>(a.hitAlpha) == std::bit_cast<std::uint64_t>(b.hitAlpha) &&
           std::bit_cast<std::uint64_t>(a.hitBeta) == std::bit_cast<std::uint64_t>(b.hitBeta);
}

class Comparer {
   public:
    Comparer(const Scene& scene, const AcceleratedWalks& fast) : scene_(scene), fast_(fast) {}

    // The ray's nearest hit both ways; the walk state the chain walk left, for more rays.
    bool ray(const Vec3& origin, const Vec3& direction, WalkState& chain) {
        chain = WalkState{};
        chain.ray.origin = origin;
        chain.ray.direction = direction;
        WalkState quick = chain;
        intersectWalk(scene_.chainHead, chain);
        fast_.nearest(quick);
        if (sameHit(chain.ray, quick.ray))
            return true;
        difference_ = "ray from " + describe(origin) + " along " + describe(direction);
        return false;
    }

    // The probes from every light to the ray's hit, as shading makes them.
    bool probes(const WalkState& hit, const Vec3& point) {
        for (const LightRecord& light : scene_.lights) {
            const Vec3 v = point - light.position;
            const double distance = length(v);
            WalkState chain = hit;
            chain.probe = {light.position, v / distance, distance, 1.0};
            WalkState quick = chain;
            const double expected = shadowWalk(scene_.chainHead, chain);
            const double got = fast_.shadow(quick);
            if (std::bit_cast<std::uint64_t>(expected) != std::bit_cast<std::uint64_t>(got)) {
                difference_ = "probe from " + describe(light.position) + " to " + describe(point) +
                              ": " + hex(expected) + " against " + hex(got);
                return false;
            }
        }
        return true;
    }

    const std::string& difference() const { return difference_; }

   private:
    const Scene& scene_;
    const AcceleratedWalks& fast_;
    std::string difference_;
};

std::string differencesInMode(std::span<const std::uint8_t> bytes, BoundingMode mode, bool cones) {
    FuzzScene fuzz(bytes, std::size_t{1} << 16, {.drawCones = cones});
    if (!fuzz.parsed())
        return {};
    Scene& scene = fuzz.scene();
    buildBoundingVolumes(fuzz.arena(), scene.chainHead, mode);
    const std::unique_ptr<AcceleratedWalks> fast =
        AcceleratedWalks::build(fuzz.arena(), scene.chainHead);
    if (fast == nullptr)
        return {};

    Comparer compare(scene, *fast);
    const CameraFrame camera = makeCameraFrame(scene.view);
    for (int i = 0; i < kRayGrid; ++i) {
        for (int j = 0; j < kRayGrid; ++j) {
            const double x = -1.0 + 2.0 * i / (kRayGrid - 1);
            const double y = -1.0 + 2.0 * j / (kRayGrid - 1);
            const Vec3 direction = sampleDirection(camera, x, y);
            WalkState hit;
            if (!compare.ray(scene.view.from, direction, hit))
                return compare.difference();
            if (hit.ray.hitObject == nullptr)
                continue;
            // From the hit point: its probes, the ray on through it, and its mirror ray.
            const Vec3 point = hit.ray.origin + direction * hit.ray.nearestT;
            if (!compare.probes(hit, point))
                return compare.difference();
            RayState atHit = hit.ray;
            atHit.origin = point;
            const Vec3 normal = hit.ray.hitObject->ops->normal(*hit.ray.hitObject, atHit);
            const Vec3 mirror = direction + (2.0 * -dot(normal, direction)) * normal;
            WalkState next;
            if (!compare.ray(point, direction, next) || !compare.ray(point, mirror, next))
                return compare.difference();
            // Mirror rays of deep reflections off tiny spheres grow far longer than unit.
            if (!compare.ray(point, mirror * 7.0, next) || !compare.ray(point, mirror * 3e5, next))
                return compare.difference();
        }
    }

    std::string chainImage;
    std::string fastImage;
    const WalkRoutes routes = fast->routes();
    scene.routes = {};
    const bool chainEnded = !fuzz.render(kPictureSide, chainImage);
    scene.routes = routes;
    const bool fastEnded = !fuzz.render(kPictureSide, fastImage);
    if (chainEnded != fastEnded || chainImage != fastImage)
        return "the pictures differ";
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
