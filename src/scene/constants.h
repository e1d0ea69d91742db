// Constants shared by the primitives, the bounding volumes and shading.
#pragma once

namespace morvante {

// The constants were single-precision numbers; they keep that value, compared in double.
inline constexpr double kDistanceEpsilon = double(1e-7f);      // 1.0000000116860974e-7
inline constexpr double kReflectionThreshold = double(1e-4f);  // least specular that reflects
inline constexpr double kAmbientFactor = double(0.1f);         // 0.100000001490116
inline constexpr double kHalfDegree = double(0.0087266462f);   // pi / 360

}  // namespace morvante
