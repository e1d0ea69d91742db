// A leaf's spheres tested side by side, four lanes at once, before each sphere's own test:
// which of them may take the ray's hit or cross the probe. A lane takes the arithmetic of
// sphere_arithmetic.h, the sphere test's own, on the very numbers of the record
// (LeafSpheres), so its b, d and crossings are the test's to the bit; a lane is left out only
// where the test itself, with those numbers, would find nothing (docs/exact-walks.md,
// section 10). Lanes whose numbers are NaN, the items that are not spheres among them, fail
// every comparison and are kept.
//
// Included only by a kernel's translation unit, after every header it needs and after its
// target pragma (this one includes none).
#pragma once

namespace morvante {

namespace {

// Where the ray's line meets each lane's sphere: b ∓ sqrt(d), and the bits of the lanes with
// d ≤ 0 (d < 0 for `touchingMeets`), of which the tests take no hit and count no crossing.
template <class Four>
struct SphereLanes {
    typename Four::Doubles nearT;
    typename Four::Doubles farT;
    unsigned missed;
};

template <class Four, bool touchingMeets>
[[gnu::always_inline]] inline SphereLanes<Four> sphereLanes(const LeafSpheres& spheres,
                                                            std::uint32_t first, const Vec3& origin,
                                                            const Vec3& direction) {
    const SphereReach<Four> reach = sphereReach<Four>(
        Four::loadDoubles(spheres.x.data() + first), Four::loadDoubles(spheres.y.data() + first),
        Four::loadDoubles(spheres.z.data() + first),
        Four::loadDoubles(spheres.radiusSquared.data() + first), Four::broadcast(origin.x),
        Four::broadcast(origin.y), Four::broadcast(origin.z), Four::broadcast(direction.x),
        Four::broadcast(direction.y), Four::broadcast(direction.z));
    const auto zero = Four::broadcast(0.0);
    const auto s = Four::sqrt(reach.d);  // NaN where d < 0: those lanes are missed already
    return {Four::sub(reach.b, s), Four::add(reach.b, s),
            touchingMeets ? Four::less(reach.d, zero) : Four::lessEqual(reach.d, zero)};
}

// Of the `count` items (at most four) from place `first`, the bits of those that may answer.
// For a nearest hit (`forProbe` false), those that may take one below `limit`: the sphere test
// takes t = nearT, or farT from inside (nearT ≤ the epsilon), when farT is above the epsilon
// and t below the ray's nearest distance; no distance it is handed is above `limit`. For a
// probe, whose light lies at `limit`, those that may cross its segment: whose stretch inside
// the sphere overlaps the open interval from the epsilon to the light.
template <class Four, bool forProbe>
[[gnu::always_inline]] inline unsigned spheresMayAnswer(const LeafSpheres& spheres,
                                                        std::uint32_t first, std::uint32_t count,
                                                        const Vec3& origin, const Vec3& direction,
                                                        double limit) {
    const SphereLanes<Four> lanes = sphereLanes<Four, forProbe>(spheres, first, origin, direction);
    const auto most = Four::broadcast(limit);
    const unsigned behind = Four::lessEqual(lanes.farT, Four::broadcast(kDistanceEpsilon));
    unsigned beyond;
    if constexpr (forProbe) {
        beyond = Four::lessEqual(most, lanes.nearT);
    } else {
        const unsigned fromInside = Four::lessEqual(lanes.nearT, Four::broadcast(kDistanceEpsilon));
        beyond = (fromInside & Four::lessEqual(most, lanes.farT)) |
                 (~fromInside & Four::lessEqual(most, lanes.nearT));
    }
    return ((1u << count) - 1u) & ~(lanes.missed | behind | beyond);
}

// The kernel's entries for the tests that hold the lanes to each sphere's own test.
template <class Lanes, bool forProbe>
unsigned spheresMayAnswerOf(const LeafSpheres& spheres, std::uint32_t first, std::uint32_t count,
                            const Vec3& origin, const Vec3& direction, double limit) noexcept {
    return spheresMayAnswer<typename Lanes::Four, forProbe>(spheres, first, count, origin,
                                                            direction, limit);
}

}  // namespace

}  // namespace morvante
