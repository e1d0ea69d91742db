// Every allowance the accelerated walks give rounding, and every constant their bounds are
// built from, named once. docs/exact-walks.md derives each of them; a change here needs the
// derivation there to hold again.
#pragma once

namespace morvante::allowance {

// u: the unit roundoff of double, half an ulp of 1. A correctly rounded operation's result
// lies within a factor 1 ± u of the exact one.
inline constexpr double kUnitRoundoff = 0x1p-53;

// Magnitudes the walks' own arithmetic follows: no square of a distance or product of a
// coordinate and a direction overflows. Records beyond it are tested on every walk, rays
// beyond it take the plain walks.
inline constexpr double kTameMagnitude = 0x1p100;

// ---- A record's box -----------------------------------------------------------------------

// Widening of every culling box: relative to its largest coordinate, for the rounding of the
// tests it stands for, and absolute, for tests that take a point 1e-7 short of a surface as on
// it. The widened box is then rounded outward to floats.
inline constexpr double kBoxRelative = 0x1p-18;
inline constexpr double kBoxAbsolute = 1e-6;

// A sphere's (and a bounding sphere's) box reaches r·(1 + kSquareRootReach) from its centre:
// r is sqrt(radiusSquared) rounded, and some.
inline constexpr double kSquareRootReach = 0x1p-40;

// A cone's box is widened by this share of its largest coordinate, and its sphere's radius by
// kConeSphereMargin: the cone's own tests take a hit only inside the box and turn away a line
// that passes the sphere, so both bound its hits exactly; the margins keep true crossings at
// the very rim inside.
inline constexpr double kConeBoxMargin = 0x1p-40;
inline constexpr double kConeSphereMargin = 0x1p-20;

// ---- A ray's widening ---------------------------------------------------------------------

// Widening of every box for one ray: relative to the origin's largest coordinate (the tests
// round relative to the distances they take from the origin), and per unit of |D| for tests
// that take a point 1e-7 short of a surface as on it.
inline constexpr double kOriginRelative = 0x1p-18;
inline constexpr double kShortOfSurfacePerLength = 2e-7;

// |D|² − 1 (less its own rounding) at most this: the sphere tests' crossings stray from the
// sphere by under 2^-20·t, which the relative allowances cover. Above it the direction is
// stretched, and boxes of unit-length tests widen by how far the crossings can stray.
inline constexpr double kUnitExcess = 0x1p-40;
// |D|² − 1 above this (|D| above about 1.008): the widening, a share of the distance that
// grows as sqrt(|D|² − 1), would leave boxes of small items little to cull, and a node bounds
// the least distance the tests can report instead.
inline constexpr double kLongExcess = 0x1p-6;
// |D|² above this (|D| above 2^24.5): a shadow probe (never so long in a picture) takes the
// plain walk, the simplest exact answer where the bound's slack may pass c in most boxes.
inline constexpr double kHopelessSquare = 0x1p49;

// Factors that round computed bounds the safe way: up for a reach, a stretch or a distance
// bound (1 + kBoundSlack), up for a length taken with a square root (1 + kLengthSlack).
inline constexpr double kBoundSlack = 0x1p-20;
inline constexpr double kLengthSlack = 0x1p-40;

// The segment's end: a limit L stands for L·(1 + kLimitSlack), which holds the next double
// above a nearest hit (offered to objects earlier in the chain) and the limit's own rounding.
inline constexpr double kLimitSlack = 0x1p-30;
// A box is met when its entry is at most its exit·(1 + kSlabSlack): the slab test's own
// rounding.
inline constexpr double kSlabSlack = 0x1p-40;

// The relative error bound the least-distance bound of long directions allows the rounding of
// b, l·l and d, and of the square root: 16u, over five times the few units of u they take.
inline constexpr double kLongBoundSlack = 0x1p-49;
// Below this a bounding sphere's test enters whatever the limit: 1e-7, rounded up.
inline constexpr double kNoCrossingBelow = 1e-7 * (1.0 + kBoundSlack);

// ---- A wide node's float test --------------------------------------------------------------

// The slab test in float arithmetic, which meets every box the double one meets. The shifts
// move away from the box by kFloatShiftNudge of themselves and kFloatShiftFloor before they
// are rounded to floats, which then only moves the box's planes outward. A distance then errs
// by the rounding of the sum, the inverse and the product, under 4 units of float (2^-24) with
// the double test's own, and by 2^-150 where the product falls below the floats' normal range:
// the entry moves down by kFloatWidening of itself and kFloatTiny, the exit up by as much.
inline constexpr double kFloatShiftNudge = 0x1p-23;
inline constexpr double kFloatShiftFloor = 0x1p-140;
inline constexpr float kFloatWidening = 0x1p-20f;
inline constexpr float kFloatTiny = 0x1p-125f;
// Entries are taken at most this, so that one past the floats' range (a sum or a product
// rounded to +inf) still lies below the double test's, which is then beyond 2^106.
inline constexpr float kFloatEntryCap = 0x1p100f;
// A ray takes the float test only with inverses of magnitude from kFloatInverseLeast to
// kFloatInverseMost and its origin within kTameMagnitude: every inverse is then a normal float,
// every shift below 2^101, and a sum past the floats' range is one of a side past 2^127.
inline constexpr double kFloatInverseLeast = 0x1p-20;
inline constexpr double kFloatInverseMost = 0x1p120;

// ---- A fan's index ------------------------------------------------------------------------

// Points nearer the first vertex than this many times the largest slack of a fan's triangles
// try every triangle; beyond it a sector widens by at most 2^-19 in angle.
inline constexpr double kFanNearRadiusOverSlack = 0x1p20;
// The rounding of a pseudo-angle, as a share of the whole range of 4: well above its few
// operations.
inline constexpr double kPseudoAngleRounding = 64.0 * kUnitRoundoff;
// A sector within this of half a turn is taken whole: which way round it runs could hang on
// rounding.
inline constexpr double kHalfTurnMargin = 0x1p-10;
// What a fan triangle's reach (its largest vertex coordinate plus its slack) is raised by,
// above the rounding of that one sum.
inline constexpr double kFanReachRounding = 0x1p-50;

// The fan test's slack for a triangle: the first-order bound of its divisions' rounding times
// this margin, and no bound at all when that exceeds half the triangle's scale.
inline constexpr double kFanSlackMargin = 4.0;
inline constexpr double kFanSlackLargest = 0.5;

}  // namespace morvante::allowance
