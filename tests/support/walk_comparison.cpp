// Walks compared to the bit.
#include "support/walk_comparison.h"

#include <bit>
#include <cstdio>

#include "primitives/patch.h"
#include "scene/walks.h"

namespace morvante::testing {

namespace {

// Comparing bit patterns is stricter than ==: 0.0 and -0.0 differ, while a NaN equals a NaN of the
// same bits.
std::uint64_t bits(double value) {
    return std::bit_cast<std::uint64_t>(value);
}

// Bytes from `base`, so the record at the base is 0 and -1 stays free to mean no record.
std::ptrdiff_t offset(const void* record, const std::byte* base) {
    return record == nullptr ? -1 : static_cast<const std::byte*>(record) - base;
}

}  // namespace

// A miss gives the default summary, whatever distance or material the walk left in the ray, so two
// misses compare equal.
HitSummary summarize(const RayState& ray, const std::byte* base) {
    HitSummary hit;
    if (ray.hitObject == nullptr)
        return hit;
    hit.object = offset(ray.hitObject, base);
    hit.nearestT = bits(ray.nearestT);
    hit.material = offset(ray.hitMaterial, base);
    hit.inside = ray.hitInside;
    // For other objects these three stay 0, so values left over in the ray do not count as a
    // difference.
    if (ray.hitObject->ops == &patchOps) {
        hit.triangle = ray.hitTriangle;
        hit.alpha = bits(ray.hitAlpha);
        hit.beta = bits(ray.hitBeta);
    }
    return hit;
}

std::string describe(double value) {
    // Room to spare: the longest finite double in this form, such as -0x1.fffffffffffffp-1022,
    // takes 24 characters and the final zero.
    char text[40];
    std::snprintf(text, sizeof text, "%a", value);
    return text;
}

std::string describe(const Vec3& v) {
    return "(" + describe(v.x) + ", " + describe(v.y) + ", " + describe(v.z) + ")";
}

std::string describe(const HitSummary& hit) {
    if (hit.object < 0)
        return "nothing";
    return "object " + std::to_string(hit.object) + " t " +
           describe(std::bit_cast<double>(hit.nearestT)) + " material " +
           std::to_string(hit.material) + " inside " + std::to_string(hit.inside) + " triangle " +
           std::to_string(hit.triangle) + " alpha " + describe(std::bit_cast<double>(hit.alpha)) +
           " beta " + describe(std::bit_cast<double>(hit.beta));
}

// Counts the walk whether or not it agrees, so that a test can also tell that walks were compared
// at all.
bool WalkComparison::hits(const HitSummary& expected, const HitSummary& got,
                          const std::string& what) {
    ++walks_;
    if (expected == got)
        return true;
    differ(what + "\n  expected " + describe(expected) + "\n  got      " + describe(got));
    return false;
}

bool WalkComparison::shadows(double expected, double got, const std::string& what) {
    ++walks_;
    if (bits(expected) == bits(got))
        return true;
    differ(what + ": expected " + describe(expected) + ", got " + describe(got));
    return false;
}

// The count goes on after the descriptions stop: with most_ 10, the eleventh difference is counted
// but its text dropped.
void WalkComparison::differ(std::string text) {
    if (differences_++ < most_)
        described_.push_back(std::move(text));
}

// It is all kernels or none: when one of them cannot be built for this chain, those already built
// are dropped too, and built() is false. The arena must outlive this object, which keeps pointers
// into it.
AcceleratedComparison::AcceleratedComparison(const SceneArena& arena, const RecordHead* chainHead,
                                             std::size_t described)
    : WalkComparison(described), chainHead_(chainHead), base_(arena.bottom()) {
    for (const WalkKernel kernel : runnableKernels()) {
        std::unique_ptr<AcceleratedWalks> walks =
            AcceleratedWalks::build(arena, chainHead, 1, kernel);
        if (walks == nullptr) {
            kernels_.clear();
            return;
        }
        kernels_.push_back(std::move(walks));
    }
    // One entry per kernel under the same index as in kernels_; probe() relies on this.
    blockers_.resize(kernels_.size());
}

WalkState AcceleratedComparison::ray(const Vec3& origin, const Vec3& direction) {
    WalkState start;
    start.ray.origin = origin;
    start.ray.direction = direction;
    return ray(start);
}

// The chain walk's answer is the reference. Every kernel begins from a fresh copy of `start`, so
// no walk sees what another one found, and the state returned is the chain walk's even where a
// kernel differs.
WalkState AcceleratedComparison::ray(const WalkState& start) {
    WalkState chain = start;
    intersectWalk(chainHead_, chain);
    const HitSummary expected = summarize(chain.ray, base_);
    for (const auto& walks : kernels_) {
        WalkState fast = start;
        walks->nearest(fast);
        objectTests_ += fast.counters.objectTests;
        hits(expected, summarize(fast.ray, base_),
             std::string(kernelName(walks->kernel())) + ": ray from " + describe(start.ray.origin) +
                 " along " + describe(start.ray.direction));
    }
    return chain;
}

// The reference comes from walking the rays one at a time, while a kernel gets them as one bundle;
// a ray whose answer changes with its company shows up as a difference. The expected answers are
// worked out once for all kernels.
void AcceleratedComparison::rays(std::span<const WalkState> starts) {
    std::vector<HitSummary> expected;
    for (const WalkState& start : starts) {
        WalkState chain = start;
        intersectWalk(chainHead_, chain);
        expected.push_back(summarize(chain.ray, base_));
    }
    for (const auto& walks : kernels_) {
        std::vector<WalkState> fast(starts.begin(), starts.end());
        walks->nearestBundle(fast.data(), static_cast<unsigned>(fast.size()));
        for (std::size_t k = 0; k < fast.size(); ++k) {
            objectTests_ += fast[k].counters.objectTests;
            const RayState& start = starts[k].ray;
            hits(expected[k], summarize(fast[k].ray, base_),
                 std::string(kernelName(walks->kernel())) + ": ray " + std::to_string(k) + " of " +
                     std::to_string(fast.size()) + " together, from " + describe(start.origin) +
                     " along " + describe(start.direction));
        }
    }
}

// The blockers a kernel found last are put into its copy of the state before the walk and saved
// after it. Probes therefore depend on the ones before them, and the transmission must still match
// that of the chain walk, which starts from `state` as given.
double AcceleratedComparison::probe(const WalkState& state) {
    WalkState chain = state;
    const double expected = shadowWalk(chainHead_, chain);
    for (std::size_t k = 0; k < kernels_.size(); ++k) {
        const auto& walks = kernels_[k];
        WalkState fast = state;
        fast.blockers = blockers_[k];
        const double got = walks->shadow(fast);
        blockers_[k] = fast.blockers;
        objectTests_ += fast.counters.objectTests;
        const ShadowProbe& p = state.probe;
        shadows(expected, got,
                std::string(kernelName(walks->kernel())) + ": probe from " + describe(p.origin) +
                    " along " + describe(p.direction) + " for " + describe(p.lightDistance) +
                    " lit " + std::to_string(offset(state.ray.hitObject, base_)));
    }
    return expected;
}

}  // namespace morvante::testing
