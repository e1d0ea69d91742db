// The arithmetic of the sphere tests, written once: for one sphere at a time (Math = one
// double, in sphere.cpp) and for spheres side by side in the lanes of a vector (the
// accelerated walks' kernels). Each lane then takes the very operations of its sphere's own
// test, in the same order, so its numbers are that test's to the bit.
//
// Math gives Doubles and the IEEE operations add, sub, mul on them. Included by a kernel's
// translation unit after its target pragma, so it includes nothing; everything here has
// internal linkage, so that no copy compiled for one instruction set stands in for another's.
#pragma once

namespace morvante {

namespace {

// For a ray from O along a unit direction D and a sphere of centre C and squared radius r²:
// b = D·(C − O) and d = b² − |C − O|² + r². The ray meets the surface at b ± sqrt(d) when
// d ≥ 0.
template <class Math>
struct SphereReach {
    typename Math::Doubles b;
    typename Math::Doubles d;
};

template <class Math, class D = typename Math::Doubles>
[[gnu::always_inline]] inline SphereReach<Math> sphereReach(D centerX, D centerY, D centerZ,
                                                            D radiusSquared, D originX, D originY,
                                                            D originZ, D directionX, D directionY,
                                                            D directionZ) {
    const D lx = Math::sub(centerX, originX);
    const D ly = Math::sub(centerY, originY);
    const D lz = Math::sub(centerZ, originZ);
    // Left to right, as dot() rounds: (x·x' + y·y') + z·z'.
    const D b = Math::add(Math::add(Math::mul(directionX, lx), Math::mul(directionY, ly)),
                          Math::mul(directionZ, lz));
    const D ll = Math::add(Math::add(Math::mul(lx, lx), Math::mul(ly, ly)), Math::mul(lz, lz));
    return {b, Math::add(Math::sub(Math::mul(b, b), ll), radiusSquared)};
}

}  // namespace

}  // namespace morvante
