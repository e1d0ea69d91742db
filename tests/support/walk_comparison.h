// Walks compared to the bit: nearest hits as shading reads them, shadow transmissions, and the
// chain walks against the accelerated walks of every kernel this processor runs. Used by the
// differential tests and the walks fuzz target alike, so it needs no test framework.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "accel/accelerated_walks.h"
#include "scene/walk_state.h"

namespace morvante::testing {

// What a nearest-hit walk leaves that shading reads: the object, and where there is one its
// distance (as bits), material, side, and for a patch the fan triangle and weights. Records
// count from `base`, so that walks over different arenas compare.
struct HitSummary {
    std::ptrdiff_t object = -1;  // -1: nothing hit
    std::uint64_t nearestT = 0;
    std::ptrdiff_t material = -1;
    std::uint32_t inside = 0;
    std::uint32_t triangle = 0;
    std::uint64_t alpha = 0;
    std::uint64_t beta = 0;
    bool operator==(const HitSummary&) const = default;
};

HitSummary summarize(const RayState& ray, const std::byte* base);

std::string describe(const HitSummary& hit);
std::string describe(const Vec3& v);  // hexadecimal, exact
std::string describe(double value);

// Counts the walks compared and their differences, describing the first few.
class WalkComparison {
   public:
    explicit WalkComparison(std::size_t described = 10) : most_(described) {}

    // Whether they agree; `what` names the walk, for a difference.
    bool hits(const HitSummary& expected, const HitSummary& got, const std::string& what);
    bool shadows(double expected, double got, const std::string& what);

    std::size_t walks() const { return walks_; }
    std::size_t differences() const { return differences_; }
    // The first differences, each a line.
    const std::vector<std::string>& described() const { return described_; }

   private:
    void differ(std::string text);

    std::size_t most_;
    std::size_t walks_ = 0;
    std::size_t differences_ = 0;
    std::vector<std::string> described_;
};

// The plain walks over a chain against the accelerated walks, built for each kernel.
class AcceleratedComparison : public WalkComparison {
   public:
    AcceleratedComparison(const SceneArena& arena, const RecordHead* chainHead,
                          std::size_t described = 10);

    // Whether the accelerated walks take this chain at all.
    bool built() const { return !kernels_.empty(); }
    const std::vector<std::unique_ptr<AcceleratedWalks>>& kernels() const { return kernels_; }

    // The walk state the chain walk leaves, for rays that go on from its hit; each kernel's
    // walk compared with it.
    WalkState ray(const Vec3& origin, const Vec3& direction);
    WalkState ray(const WalkState& start);
    // The rays walked together (at most WalkRoutes::kMostBundled), each kernel's answer to
    // each compared with the chain walk's.
    void rays(std::span<const WalkState> starts);
    // The transmission the chain walk finds for the probe in `state` (whose ray says what is
    // lit), each kernel's compared with it. Each kernel's probes remember their blockers from
    // one to the next, as a thread's do in a picture.
    double probe(const WalkState& state);

    std::uint64_t acceleratedObjectTests() const { return objectTests_; }

   private:
    const RecordHead* chainHead_;
    const std::byte* base_;
    std::vector<std::unique_ptr<AcceleratedWalks>> kernels_;
    std::vector<LastBlockers> blockers_;  // by kernel
    std::uint64_t objectTests_ = 0;
};

}  // namespace morvante::testing
