// The secondary-ray step: mirror reflection, then refraction through the medium stack.
#include "render/secondary_rays.h"

#include <cmath>

#include "scene/constants.h"

namespace morvante {

namespace {

constexpr unsigned kDeepestLevel = 5;  // traces nothing further: at most 31 shadings a pixel
constexpr double kTransmissionThreshold = kDistanceEpsilon;

}  // namespace

Vec3 refractedDirection(MediumStack& media, const ShadingLevel& level) noexcept {
    const MaterialRecord* const m = level.material;
    double indexRatio;
    if (!level.hitInside) {
        indexRatio = media.topIndex() / m->refractionIndex;
        media.push(m);
    } else if (media.top() == m) {
        --media.depth;
        indexRatio = m->refractionIndex / media.topIndex();
    } else {
        // Leaving an object that is not the innermost: no bend.
        media.remove(m);
        return level.direction;
    }
    if (indexRatio == 1.0)
        return level.direction;
    const double cos = level.cosIncidence;
    const double k = (indexRatio * indexRatio) * (1.0 - cos * cos);
    if (k > 1.0) {
        // Total internal reflection: the push or pop is undone.
        if (level.hitInside)
            ++media.depth;
        else
            --media.depth;
        return mirrorDirection(level);
    }
    return indexRatio * level.direction + (indexRatio * cos - std::sqrt(1.0 - k)) * level.hitNormal;
}

Color addSecondaryRays(const Scene& scene, TraceContext& context, ShadingLevel& level) noexcept {
    if (level.rayLevel >= kDeepestLevel)
        return level.colorSum;
    const MaterialRecord& m = *level.material;
    RayState& ray = context.walk.ray;
    if (m.specular > kReflectionThreshold) {
        // Of the medium stack only the depth is put back: entries below it that nested
        // shading rewrote stay as it left them.
        // The rest of what the level needs afterwards lives in `level`, out of reach of the
        // nested shading.
        const std::uint32_t depth = context.media.depth;
        ray.origin = level.hitPoint;
        ++context.rays.reflected;
        const Color reflected =
            shadeRay(scene, context, mirrorDirection(level), level.rayLevel + 1);
        context.media.depth = depth;
        level.colorSum = level.colorSum + reflected * m.specular;
    }
    if (!(m.transmission > kTransmissionThreshold))
        return level.colorSum;
    const Vec3 direction = refractedDirection(context.media, level);
    ray.origin = level.hitPoint;
    ++context.rays.refracted;
    const Color transmitted = shadeRay(scene, context, direction, level.rayLevel + 1);
    return level.colorSum + transmitted * m.transmission;
}

}  // namespace morvante
