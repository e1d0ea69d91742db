// Culling boxes as the hierarchies take them: widened for rounding, in floats rounded outward.
#include "accel/culling_items.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "scene/culling_allowances.h"

namespace morvante {

namespace {

// The float next to f toward -inf or +inf, for finite f: a step of the bit pattern.
float stepDown(float f) {
    const auto bits = std::bit_cast<std::uint32_t>(f);
    if (f == 0.0f)
        return -std::numeric_limits<float>::denorm_min();
    return std::bit_cast<float>(f > 0.0f ? bits - 1 : bits + 1);
}

float stepUp(float f) {
    return -stepDown(-f);
}

// x is finite and below 2^101 in magnitude, so its nearest float is finite.
float roundDown(double x) {
    const auto f = static_cast<float>(x);
    return static_cast<double>(f) > x ? stepDown(f) : f;
}

float roundUp(double x) {
    const auto f = static_cast<float>(x);
    return static_cast<double>(f) < x ? stepUp(f) : f;
}

}  // namespace

std::uint8_t flagsOf(const CullingBox& culling) {
    std::uint8_t flags = 0;
    flags |= culling.assumesUnitDirection ? kHoldsUnitDirectionTests : kHoldsGeneralTests;
    if (culling.unboundedAlongStillAxes)
        flags |= kHoldsStillAxisTests;
    return flags;
}

bool cullingItemBox(const CullingBox& culling, FloatBox& box) {
    if (culling.everywhere)
        return false;
    double magnitude = 0.0;
    double low[3];
    double high[3];
    for (unsigned a = 0; a < 3; ++a) {
        low[a] = std::min(culling.low[a], culling.high[a]);
        high[a] = std::max(culling.low[a], culling.high[a]);
        magnitude = std::max({magnitude, std::fabs(low[a]), std::fabs(high[a])});
    }
    if (!(magnitude <= allowance::kTameMagnitude))
        return false;  // also NaN
    const double pad = allowance::kBoxRelative * magnitude + allowance::kBoxAbsolute;
    for (unsigned a = 0; a < 3; ++a) {
        box.low(a) = roundDown(low[a] - pad);
        box.high(a) = roundUp(high[a] + pad);
    }
    return true;
}

}  // namespace morvante
