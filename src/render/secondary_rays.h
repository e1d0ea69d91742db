// The secondary-ray step: mirror reflection, then refraction through the medium stack.
#pragma once

#include "render/shading.h"

namespace morvante {

// The level's final colour: its colorSum plus what the reflected and transmitted rays bring.
Color addSecondaryRays(const Scene& scene, TraceContext& context, ShadingLevel& level) noexcept;

// The transmitted direction, with the medium stack changed as the ray enters or leaves.
Vec3 refractedDirection(MediumStack& media, const ShadingLevel& level) noexcept;

}  // namespace morvante
