// Shading: ambient, then per light a diffuse term and a white highlight weighted by the
// light that gets through; then the secondary rays.
#include "render/shading.h"

#include <cmath>

#include "render/secondary_rays.h"
#include "scene/constants.h"
#include "scene/walks.h"

namespace morvante {

namespace {

// Adds one light's diffuse term and highlight to the level's colour.
void addLight(const Scene& scene, TraceContext& context, ShadingLevel& level,
              const LightRecord& light) {
    const Vec3 v = level.hitPoint - light.position;
    if (dot(v, level.hitNormal) >= 0.0)
        return;  // behind the surface or in its plane
    ShadowProbe& probe = context.walk.probe;
    const double distance = length(v);
    probe.origin = light.position;
    probe.transmission = 1.0;
    probe.lightDistance = distance;
    probe.direction = v / distance;
    ++context.rays.shadow;
    const double shadowFactor = traceShadow(scene, context.walk);
    if (shadowFactor == 0.0)
        return;

    const MaterialRecord& m = *level.material;
    const double k = shadowFactor * -dot(probe.direction, level.hitNormal);
    Color& sum = level.colorSum;
    sum.red = sum.red + light.color.red * m.diffuse.red * k;
    sum.green = sum.green + light.color.green * m.diffuse.green * k;
    sum.blue = sum.blue + light.color.blue * m.diffuse.blue * k;

    if (m.shine <= kDistanceEpsilon)
        return;
    const double r = -dot(mirrorDirection(level), probe.direction);
    if (r <= kDistanceEpsilon)
        return;
    const double x = m.shine * std::log2(r);
    if (x < -2.0)
        return;  // below a quarter the highlight is dropped, not faded
    const double p = std::exp2(x);
    const double weight = m.specular == 0.0 ? 0.5 : m.specular;
    const double h = weight * p * shadowFactor;  // white: no colour enters it
    sum = {sum.red + h, sum.green + h, sum.blue + h};
}

}  // namespace

Color shadeRay(const Scene& scene, TraceContext& context, const Vec3& direction,
               unsigned rayLevel) noexcept {
    context.walk.ray.direction = direction;
    findNearestHit(scene, context.walk);
    return shadeHit(scene, context, rayLevel);
}

Color shadeHit(const Scene& scene, TraceContext& context, unsigned rayLevel) noexcept {
    RayState& ray = context.walk.ray;
    const Vec3 direction = ray.direction;
    if (ray.hitObject == nullptr)
        return scene.background;

    ShadingLevel level{};
    level.material = ray.hitMaterial;
    level.hitInside = ray.hitInside != 0;
    level.direction = direction;
    level.rayLevel = rayLevel;
    level.colorSum = level.material->ambient;
    ray.origin = ray.origin + direction * ray.nearestT;
    level.hitPoint = ray.origin;
    level.hitNormal = ray.hitObject->ops->normal(*ray.hitObject, ray);
    level.cosIncidence = dot(level.hitNormal, -direction);
    if (level.cosIncidence < 0.0) {  // the sign alone decides, not hitInside
        level.hitNormal = -level.hitNormal;
        level.cosIncidence = -level.cosIncidence;
    }
    for (const LightRecord& light : scene.lights) addLight(scene, context, level, light);
    if (level.hitInside)
        level.colorSum = level.colorSum * level.material->transmission;
    return addSecondaryRays(scene, context, level);
}

}  // namespace morvante
