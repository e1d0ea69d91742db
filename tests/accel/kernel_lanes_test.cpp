// Each kernel's test of a wide node's eight boxes against the scalar test, lane by lane, on
// rays of every kind the walks meet; and which kernel a value of MORVANTE_KERNEL picks.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "accel/culling_ray.h"
#include "accel/walk_kernel.h"
#include "accel/wide_bvh.h"
#include "scene/scene.h"
#include "support/random.h"

namespace morvante::testing {
namespace {

// A direction of one of the kinds the walks see: unit, a hair or a tenth off unit length, long,
// very long, with exact zeros, or with a subnormal component.
Vec3 direction(Random& random) {
    Vec3 d = random.unit();
    switch (random.below(7)) {
        case 0:
            return d;
        case 1:
            return d * (1.0 + random.between(-1e-12, 1e-12));
        case 2:
            return d * random.between(0.9, 1.1);
        case 3:
            return d * std::pow(10.0, random.between(0.05, 3));
        case 4:
            return d * std::pow(10.0, random.between(3, 6.5));
        case 5: {
            double c[3] = {d.x, d.y, d.z};
            c[random.below(3)] = 0.0;
            if (random.chance(0.5))
                c[random.below(3)] = 0.0;
            return {c[0], c[1], c[2]};
        }
        default: {
            double c[3] = {d.x, d.y, d.z};
            c[random.below(3)] = std::numeric_limits<double>::denorm_min() * 3.0;
            return {c[0], c[1], c[2]};
        }
    }
}

// A node of `lanes` children around `near`, some of them holding it, some flat, some far; the
// origin sits on some of their planes, where 0 × inf arises.
WideNode node(Random& random, const Vec3& origin) {
    WideNode n{};
    n.lanes = static_cast<std::uint8_t>(1 + random.below(WideNode::kLanes));
    for (unsigned lane = 0; lane < n.lanes; ++lane) {
        const double scale = std::pow(10.0, random.between(-3, 2));
        const Vec3 centre = random.chance(0.3) ? origin + random.unit() * scale * random.uniform()
                                               : random.inBox({-20, -20, -20}, {20, 20, 20});
        for (unsigned a = 0; a < 3; ++a) {
            double half = scale * random.uniform();
            if (random.chance(0.1))
                half = 0.0;
            const double c = centre[a];
            float low = static_cast<float>(c - half);
            float high = static_cast<float>(c + half);
            if (random.chance(0.05))
                low = high = static_cast<float>(origin[a]);  // a plane through the origin
            n.side[a][lane] = std::min(low, high);
            n.side[a + 3][lane] = std::max(low, high);
        }
        const auto bit = static_cast<std::uint8_t>(1u << lane);
        if (random.chance(0.5))
            n.unitLanes |= bit;
        else
            n.generalLanes |= bit;
        if (random.chance(0.2))
            n.stillLanes |= bit;
        n.items[lane] = static_cast<std::uint8_t>(random.below(3));
        n.child[lane] = lane;
    }
    return n;
}

std::string describe(const Vec3& v) {
    std::ostringstream out;
    out << std::hexfloat << "(" << v.x << ", " << v.y << ", " << v.z << ")";
    return out.str();
}

// The box grown on every side by 2^-16 of the largest magnitude of its sides and the origin:
// more than the float test's roundings move a box (docs/exact-walks.md, section 7).
FloatBox grown(const FloatBox& box, const Vec3& origin) {
    double magnitude = std::max({std::fabs(origin.x), std::fabs(origin.y), std::fabs(origin.z)});
    for (const float side : box.side) magnitude = std::max(magnitude, double(std::fabs(side)));
    const double by = 0x1p-16 * magnitude + 1e-30;
    FloatBox out{};
    for (unsigned a = 0; a < 3; ++a) {
        out.side[a] = CullingRay::floatBelow(double(box.low(a)) - by);
        out.side[a + 3] = CullingRay::floatAbove(double(box.high(a)) + by);
    }
    return out;
}

// Where a ray's test runs in doubles, every lane answers as the scalar test, entry and all.
// Where it runs in floats, every lane the scalar test meets is met, entering no farther; a lane
// met besides is one the scalar test meets once the box grows by a hair and the segment by
// 2^-16.
TEST(KernelLanes, EveryLaneAsTheScalarTestOrMetNoFarther) {
    Random random(41);
    constexpr int kCases = 100000;
    int differences = 0;
    long met = 0;
    long tested = 0;
    long inFloats = 0;
    long inDoubles = 0;
    long metBesides = 0;
    for (int i = 0; i < kCases && differences < 10; ++i) {
        const Vec3 origin = random.chance(0.8) ? random.inBox({-20, -20, -20}, {20, 20, 20})
                                               : Vec3{std::floor(random.between(-5, 5)), 0, 1};
        const WideNode box = node(random, origin);
        Vec3 along = direction(random);
        if (random.chance(0.3)) {
            // Just past a corner of one child's box widened as the ray widens it (for a unit
            // direction): the entry a share of 2^-28 to 2^-48 beyond the exit, where the slab
            // test's own slack decides.
            const FloatBox corners = box.boxOf(static_cast<unsigned>(random.below(box.lanes)));
            const double pad = 0x1p-18 * std::max({std::fabs(origin.x), std::fabs(origin.y),
                                                   std::fabs(origin.z)}) +
                               2e-7;
            Vec3 corner;
            Vec3 outward;
            for (unsigned a = 0; a < 3; ++a) {
                const bool high = random.chance(0.5);
                (a == 0   ? corner.x
                 : a == 1 ? corner.y
                          : corner.z) =
                    high ? double(corners.high(a)) + pad : double(corners.low(a)) - pad;
                (a == 0 ? outward.x : a == 1 ? outward.y : outward.z) = high ? 1.0 : -1.0;
            }
            const double distance = length(corner - origin);
            along = normalized(
                corner + outward * (distance * std::pow(2.0, random.between(-48, -28))) - origin);
        } else if (random.chance(0.4)) {
            // Past a corner of one child's box, by as much as a ray's widening or far less:
            // where the widened box's entry and exit meet, and rounding decides.
            const FloatBox corners = box.boxOf(static_cast<unsigned>(random.below(box.lanes)));
            const Vec3 corner{double(corners.side[random.chance(0.5) ? 0 : 3]),
                              double(corners.side[random.chance(0.5) ? 1 : 4]),
                              double(corners.side[random.chance(0.5) ? 2 : 5])};
            const double offset = std::pow(10.0, random.between(-9, -3.5));
            along = (corner + random.unit() * offset - origin) *
                    (random.chance(0.5) ? 1.0 : random.between(0.9, 1.1));
        }
        if (!CullingRay::tame(origin, along))
            continue;
        const double itemMagnitude = random.between(0, 30);
        CullingRay ray(origin, along, itemMagnitude);
        CullingRay longer(origin, along, itemMagnitude);
        const double pick = random.uniform();
        const double limit = pick < 0.3   ? random.between(0, 40)
                             : pick < 0.4 ? random.between(0, 1e-6)
                                          : std::numeric_limits<double>::infinity();
        ray.setLimit(limit);
        longer.setLimit(limit * (1.0 + 0x1p-16));
        const unsigned inUse = (1u << box.lanes) - 1u;
        const bool floats = ray.floatSlabs() && (ray.plainSlabs() || (box.unitLanes & inUse) == 0);
        (floats ? inFloats : inDoubles) += 1;
        for (const WalkKernel kernel : runnableKernels()) {
            double tNear[WideNode::kLanes] = {};
            const unsigned metLanes = kernelEntries(kernel).meetsLanes(ray, box, tNear);
            for (unsigned lane = 0; lane < WideNode::kLanes; ++lane) {
                double scalarNear = 0.0;
                const bool scalar =
                    lane < box.lanes && ray.meets(box.boxOf(lane), box.flagsOf(lane), scalarNear);
                const bool lanes = (metLanes >> lane & 1u) != 0;
                met += scalar ? 1 : 0;
                tested += lane < box.lanes ? 1 : 0;
                bool fine = false;
                if (lane >= box.lanes) {
                    fine = !lanes;
                } else if (!floats) {
                    // Entry distances compare as numbers: they may differ in a zero's sign.
                    fine = scalar == lanes && (!scalar || tNear[lane] == scalarNear);
                } else if (scalar) {
                    fine = lanes && tNear[lane] <= scalarNear;
                } else if (!lanes) {
                    fine = true;
                } else {
                    ++metBesides;
                    double ignored = 0.0;
                    fine = longer.meets(grown(box.boxOf(lane), origin), box.flagsOf(lane), ignored);
                }
                if (fine)
                    continue;
                ++differences;
                ADD_FAILURE() << kernelName(kernel) << " case " << i << " lane " << lane << " from "
                              << describe(origin) << " along " << describe(along) << " in "
                              << (floats ? "floats" : "doubles") << ": scalar " << scalar << " at "
                              << scalarNear << ", lanes " << lanes << " at " << tNear[lane];
            }
        }
    }
    EXPECT_EQ(differences, 0);
    // Both answers come up often, and both arithmetics: the comparison means something.
    EXPECT_GT(met, tested / 10);
    EXPECT_LT(met, tested - tested / 10);
    EXPECT_GT(inFloats, kCases / 3);
    EXPECT_GT(inDoubles, kCases / 10);
    // The rays aimed just past corners make the lanes met besides: each was checked above.
    EXPECT_GT(metBesides, 0);
}

// A lane the scalar test meets is met: checked apart on boxes that hold the origin, which every
// segment meets, so that the comparison above cannot pass with every lane missed.
TEST(KernelLanes, BoxesHoldingTheOriginAreMet) {
    Random random(43);
    for (int i = 0; i < 1000; ++i) {
        const Vec3 origin = random.inBox({-5, -5, -5}, {5, 5, 5});
        const CullingRay ray(origin, random.unit(), 10.0);
        WideNode box{};
        box.lanes = WideNode::kLanes;
        box.generalLanes = 0xFF;
        for (unsigned lane = 0; lane < WideNode::kLanes; ++lane)
            for (unsigned a = 0; a < 3; ++a) {
                box.side[a][lane] = static_cast<float>(origin[a] - 1.0 - lane);
                box.side[a + 3][lane] = static_cast<float>(origin[a] + 1.0 + lane);
            }
        for (const WalkKernel kernel : runnableKernels()) {
            double tNear[WideNode::kLanes];
            EXPECT_EQ(kernelEntries(kernel).meetsLanes(ray, box, tNear), 0xFFu)
                << kernelName(kernel);
        }
    }
}

// Rays walked together: wherever one ray's own scalar test meets a lane, the bundle's test
// meets it, entering no later. Bundles of neighbouring directions from one point (as a row of
// pixels makes them) or from nearby points, aimed just past the corners of boxes so that rounding
// decides, with limits of their own.
TEST(KernelLanes, ABundlePassesByNoLaneOneOfItsRaysMeets) {
    Random random(47);
    constexpr int kCases = 40000;
    int differences = 0;
    long met = 0;
    long passed = 0;
    long tested = 0;
    long together = 0;
    long inFloats = 0;
    long inDoubles = 0;
    for (int i = 0; i < kCases && differences < 10; ++i) {
        const Vec3 origin = random.inBox({-20, -20, -20}, {20, 20, 20});
        const WideNode box = node(random, origin);
        Vec3 aim = random.unit();
        if (random.chance(0.6)) {
            const FloatBox corners = box.boxOf(static_cast<unsigned>(random.below(box.lanes)));
            const Vec3 corner{double(corners.side[random.chance(0.5) ? 0 : 3]),
                              double(corners.side[random.chance(0.5) ? 1 : 4]),
                              double(corners.side[random.chance(0.5) ? 2 : 5])};
            aim = normalized(corner + random.unit() * std::pow(10.0, random.between(-9, -2)) -
                             origin);
        }
        const unsigned count =
            2 + static_cast<unsigned>(random.below(WalkRoutes::kMostBundled - 1));
        const double spread = std::pow(10.0, random.between(-8, -1));
        const bool oneOrigin = random.chance(0.7);
        // Some bundles run across an axis, each ray too slowly along it for the float test
        // (|1/D| beyond 2^120): the bundle's bounds are then taken in doubles.
        const int slowAxis = random.chance(0.3) ? static_cast<int>(random.below(3)) : -1;
        const double slowSign = random.chance(0.5) ? 1.0 : -1.0;
        std::vector<CullingRay> rays;
        for (unsigned r = 0; r < count; ++r) {
            const Vec3 from = oneOrigin ? origin : origin + random.unit() * spread;
            Vec3 along = normalized(aim + random.unit() * spread);
            if (slowAxis >= 0)
                (slowAxis == 0   ? along.x
                 : slowAxis == 1 ? along.y
                                 : along.z) = slowSign * std::pow(10.0, random.between(-300, -37));
            rays.emplace_back(from, along, random.between(0, 30));
            const double pick = random.uniform();
            if (pick < 0.4)
                rays.back().setLimit(random.between(0, 40));
            else if (pick < 0.5)
                rays.back().setLimit(random.between(0, 1e-6));
        }
        const CullingRay* pointers[WalkRoutes::kMostBundled];
        double limit = 0.0;
        for (unsigned r = 0; r < count; ++r) {
            pointers[r] = &rays[r];
            limit = std::max(limit, rays[r].limit());
        }
        for (const WalkKernel kernel : runnableKernels()) {
            const KernelEntries& entries = kernelEntries(kernel);
            double bundleNear[WideNode::kLanes] = {};
            const unsigned bundle =
                entries.bundleMeetsLanes(pointers, count, box, limit, bundleNear);
            if (bundle == KernelEntries::kNotTogether)
                continue;
            ++together;
            const bool floats = std::all_of(rays.begin(), rays.end(),
                                            [](const CullingRay& ray) { return ray.floatSlabs(); });
            (floats ? inFloats : inDoubles) += 1;
            for (unsigned lane = 0; lane < box.lanes; ++lane) {
                ++tested;
                passed += (bundle >> lane & 1u) == 0 ? 1 : 0;
            }
            for (unsigned r = 0; r < count; ++r) {
                double ownNear[WideNode::kLanes] = {};
                for (unsigned lane = 0; lane < box.lanes; ++lane) {
                    if (!rays[r].meets(box.boxOf(lane), box.flagsOf(lane), ownNear[lane]))
                        continue;
                    ++met;
                    if ((bundle >> lane & 1u) != 0 && bundleNear[lane] <= ownNear[lane])
                        continue;
                    ++differences;
                    ADD_FAILURE() << kernelName(kernel) << " case " << i << " ray " << r << " of "
                                  << count << " lane " << lane << " from " << describe(origin)
                                  << " along " << describe(aim) << ": the ray meets it at "
                                  << ownNear[lane] << ", the bundle "
                                  << ((bundle >> lane & 1u) != 0 ? "enters at " : "passes it by ")
                                  << bundleNear[lane];
                }
            }
        }
    }
    EXPECT_EQ(differences, 0);
    // Most bundles are tested together, in both arithmetics, and both answers come up often.
    EXPECT_GT(together, kCases / 2);
    EXPECT_GT(inFloats, together / 2);
    EXPECT_GT(inDoubles, together / 10);
    EXPECT_GT(met, tested / 10);
    EXPECT_GT(passed, tested / 10);
}

struct ChoiceCase {
    const char* name;
    const char* value;   // nullptr: the variable is not set
    const char* kernel;  // the kernel chosen, or nullptr for a refusal
    const char* error;
};

const char* best() {
    return kernelName(runnableKernels().back());
}

// Each case's choice among the kernels `runnable` lists (this processor's when empty).
void expectChoices(std::span<const ChoiceCase> cases, std::span<const WalkKernel> runnable = {}) {
    for (const ChoiceCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        const std::optional<WalkKernel> chosen = runnable.empty()
                                                     ? chooseWalkKernel(c.value, error)
                                                     : chooseWalkKernel(c.value, runnable, error);
        if (c.kernel == nullptr) {
            EXPECT_FALSE(chosen.has_value());
        } else {
            ASSERT_TRUE(chosen.has_value());
            EXPECT_STREQ(kernelName(*chosen), c.kernel);
        }
        EXPECT_EQ(error, c.error);
    }
}

TEST(KernelChoice, ByTheVariable) {
    const bool avx2 = kernelRuns(WalkKernel::avx2);
    const ChoiceCase cases[] = {
        {"Unset", nullptr, best(), ""},
        {"Empty", "", best(), ""},
        {"Baseline", "sse2", "sse2", ""},
        {"Avx2", "avx2", avx2 ? "avx2" : nullptr,
         avx2 ? "" : "MORVANTE_KERNEL=avx2: this processor does not run that kernel"},
        {"Unknown", "avx512", nullptr, "MORVANTE_KERNEL must be sse2 or avx2, not \"avx512\""},
        {"CaseMatters", "Sse2", nullptr, "MORVANTE_KERNEL must be sse2 or avx2, not \"Sse2\""},
    };
    expectChoices(cases);
}

// On a processor with the baseline alone, that is the kernel taken, and avx2 forced is refused.
TEST(KernelChoice, OnAProcessorWithTheBaselineAlone) {
    const WalkKernel baselineOnly[] = {WalkKernel::sse2};
    const ChoiceCase cases[] = {
        {"Unset", nullptr, "sse2", ""},
        {"Empty", "", "sse2", ""},
        {"Baseline", "sse2", "sse2", ""},
        {"Avx2", "avx2", nullptr, "MORVANTE_KERNEL=avx2: this processor does not run that kernel"},
        {"Unknown", "avx512", nullptr, "MORVANTE_KERNEL must be sse2 or avx2, not \"avx512\""},
    };
    expectChoices(cases, baselineOnly);
}

// The baseline runs everywhere and comes first; every kernel listed runs here.
TEST(KernelChoice, RunnableKernels) {
    const auto kernels = runnableKernels();
    ASSERT_FALSE(kernels.empty());
    EXPECT_EQ(kernels.front(), WalkKernel::sse2);
    for (const WalkKernel kernel : kernels) EXPECT_TRUE(kernelRuns(kernel)) << kernelName(kernel);
}

}  // namespace
}  // namespace morvante::testing
