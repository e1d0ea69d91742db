// Replayable random numbers for generated test scenes and rays.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <random>

#include "scene/vec3.h"

namespace morvante::testing {

// mt19937_64 is fixed by the standard, and the conversion to doubles is ours, so a seed gives
// the same numbers everywhere.
class Random {
   public:
    explicit Random(std::uint64_t seed) : engine_(seed) {}
    double uniform() { return static_cast<double>(engine_() >> 11) * 0x1p-53; }
    double between(double low, double high) { return low + (high - low) * uniform(); }
    std::size_t below(std::size_t count) {
        return static_cast<std::size_t>(uniform() * static_cast<double>(count));
    }
    bool chance(double p) { return uniform() < p; }
    Vec3 inBox(const Vec3& low, const Vec3& high) {
        return {between(low.x, high.x), between(low.y, high.y), between(low.z, high.z)};
    }
    Vec3 unit() {
        for (;;) {
            const Vec3 v{between(-1, 1), between(-1, 1), between(-1, 1)};
            const double ll = dot(v, v);
            if (ll > 1e-6 && ll <= 1.0)
                return v / std::sqrt(ll);
        }
    }

   private:
    std::mt19937_64 engine_;
};

}  // namespace morvante::testing
