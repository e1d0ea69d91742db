// Our hierarchy against Embree as the traversal engine, on the same rays in one run: the
// primary rays of a picture and the shadow probes from their hits, alternating, timed on one
// thread and on all; every answer of either engine compared with the other's, and on a sample
// with the plain chain walks.
//
// usage: embree_engine SCENE.nff [-r SIZE] [-t THREADS,...] [--reps N] [--sample K]
//                      [--mode n|s|b|both]
#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "accel/accelerated_walks.h"
#include "embree_walks.h"
#include "ray_set.h"
#include "scene/walks.h"

namespace morvante {

namespace {

// An option that is not given keeps its default here. The scalar options take their last value
// when repeated, while -t appends, so two lists add up. threads stays empty until parseArguments
// fills it.
struct Settings {
    std::string scene;
    std::uint32_t size = 1024;
    std::vector<unsigned> threads;
    unsigned reps = 3;
    std::size_t sample = 61;  // every sample-th ray is also walked along the chain
    BoundingMode mode = BoundingMode::both;
};

[[noreturn]] void usage() {
    std::fprintf(stderr,
                 "usage: embree_engine SCENE.nff [-r SIZE] [-t THREADS,...] [--reps N] "
                 "[--sample K] [--mode n|s|b|both]\n");
    std::exit(2);
}

// Reads argv from left to right. The first word without a leading dash becomes the scene; a second
// one, an unknown option or a missing scene ends in usage().
Settings parseArguments(int argc, char** argv) {
    Settings s;
    // hardware_concurrency may return 0 when the count is unknown; the floor of 1 keeps "all" a
    // usable thread count.
    const unsigned all = std::max(1u, std::thread::hardware_concurrency());
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes the word after the option and moves i onto it, so the loop's own ++i then steps
        // past it. An option at the end of the line has no value and ends in usage().
        const auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                usage();
            return argv[++i];
        };
        if (a == "-r") {
            s.size = static_cast<std::uint32_t>(std::stoul(value()));
        } else if (a == "-t") {
            const std::string list = value();
            std::size_t at = 0;
            // Splits at commas. For "1,all" the first comma is at 1, giving "1" and at = 2; then
            // find returns npos, min cuts it to the size 5, the item is "all", and at = 6 ends the
            // loop.
            while (at < list.size()) {
                const std::size_t comma = std::min(list.find(',', at), list.size());
                const std::string item = list.substr(at, comma - at);
                s.threads.push_back(item == "all" ? all : static_cast<unsigned>(std::stoul(item)));
                at = comma + 1;
            }
        } else if (a == "--reps") {
            s.reps = static_cast<unsigned>(std::stoul(value()));
        } else if (a == "--sample") {
            // A sample of 0 becomes 1, since compareWithChain divides by it.
            s.sample = std::max<std::size_t>(1, std::stoul(value()));
        } else if (a == "--mode") {
            const std::string m = value();
            s.mode = m == "n"   ? BoundingMode::none
                     : m == "s" ? BoundingMode::spheres
                     : m == "b" ? BoundingMode::boxes
                                : BoundingMode::both;
        } else if (!a.empty() && a[0] != '-' && s.scene.empty()) {
            s.scene = a;
        } else {
            usage();
        }
    }
    if (s.scene.empty())
        usage();
    if (s.threads.empty())
        s.threads = {1, all};
    return s;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The vector is taken by value so that sorting leaves the caller's times in their order. With an
// even count the upper of the two middle values is returned: for four times, the one at index 2.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// A nearest hit as it is compared: the object, the distance's bits, the material and side,
// and what shading takes of the rest, the normal (the patch fields are stale after a hit of
// another kind, and mean nothing there).
struct NearestAnswer {
    // Null means the ray hit nothing; the fields below then carry no answer and differenceOf does
    // not look at them.
    const RecordHead* object = nullptr;
    double t = 0.0;
    const MaterialRecord* material = nullptr;
    std::uint32_t inside = 0;
    std::uint32_t triangle = 0;
    double alpha = 0.0;
    double beta = 0.0;

    static NearestAnswer of(const RayState& ray) {
        return {ray.hitObject,   ray.nearestT, ray.hitMaterial, ray.hitInside,
                ray.hitTriangle, ray.hitAlpha, ray.hitBeta};
    }
    // Rebuilds a ray state from the kept fields and asks the object for its normal, with
    // ray.origin moved to the hit point origin + direction * t. The object must not be null, which
    // differenceOf makes sure of first.
    Vec3 normal(const Vec3& origin, const Vec3& direction) const {
        RayState ray;
        ray.origin = origin + direction * t;
        ray.direction = direction;
        ray.nearestT = t;
        ray.hitObject = object;
        ray.hitMaterial = material;
        ray.hitInside = inside;
        ray.hitTriangle = triangle;
        ray.hitAlpha = alpha;
        ray.hitBeta = beta;
        return object->ops->normal(*object, ray);
    }
};

enum class Difference { none, object, distance, other };

// Goes from the identity of the object to the finer fields, because distance, side and normal can
// be compared only when both answers name the same object.
Difference differenceOf(const NearestAnswer& a, const NearestAnswer& b, const Vec3& origin,
                        const Vec3& direction) {
    if (a.object != b.object)
        return Difference::object;
    if (a.object == nullptr)
        return Difference::none;
    // Compares bits, not values: 0.0 and -0.0 count as different, and two NaNs of the same pattern
    // as equal, where == would say the opposite in both cases.
    if (std::bit_cast<std::uint64_t>(a.t) != std::bit_cast<std::uint64_t>(b.t))
        return Difference::distance;
    const Vec3 na = a.normal(origin, direction);
    const Vec3 nb = b.normal(origin, direction);
    const auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
    // triangle, alpha and beta are not compared as such; they count only as far as they change the
    // normal.
    if (a.material != b.material || a.inside != b.inside || bits(na.x) != bits(nb.x) ||
        bits(na.y) != bits(nb.y) || bits(na.z) != bits(nb.z))
        return Difference::other;
    return Difference::none;
}

// One slot per thread, written after a pass has ended. The trace functions assign the counts and
// do not add them, so after several rounds these are the tests of the last pass, and perRay
// divides by the rays of one pass.
struct Counters {
    std::vector<std::uint64_t> objectTests;
    std::vector<std::uint64_t> volumeTests;
    explicit Counters(unsigned threads) : objectTests(threads), volumeTests(threads) {}
    double perRay(std::size_t rays) const {
        std::uint64_t n = 0;
        for (const std::uint64_t c : objectTests) n += c;
        // An empty set gives 0 rather than a division by zero, for instance when there are no
        // probes.
        return rays == 0 ? 0.0 : static_cast<double>(n) / static_cast<double>(rays);
    }
    double volumesPerRay(std::size_t rays) const {
        std::uint64_t n = 0;
        for (const std::uint64_t c : volumeTests) n += c;
        return rays == 0 ? 0.0 : static_cast<double>(n) / static_cast<double>(rays);
    }
};

// Traces every primary ray with `nearest`, keeping the answers; seconds taken.
template <class Nearest>
double tracePrimary(const Scene& scene, const RaySet& set, unsigned threads, Nearest&& nearest,
                    std::vector<NearestAnswer>& answers, Counters& counters) {
    // Each thread gets a state of its own, made before the clock starts. The states are new in
    // each pass, so neither counts nor last blockers carry over from the other engine's turn.
    std::vector<WalkState> states(threads);
    const auto start = std::chrono::steady_clock::now();
    parallelChunks(set.primary.size(), threads,
                   [&](std::size_t first, std::size_t end, unsigned thread) {
                       WalkState& walk = states[thread];
                       for (std::size_t i = first; i < end; ++i) {
                           walk.ray.origin = scene.view.from;
                           walk.ray.direction = set.primary[i];
                           nearest(walk);
                           // answers must already have one element per ray: a thread writes at the
                           // indices of its own chunk, so no lock is needed.
                           answers[i] = NearestAnswer::of(walk.ray);
                       }
                   });
    const double seconds = secondsSince(start);
    for (unsigned t = 0; t < threads; ++t) {
        counters.objectTests[t] = states[t].counters.objectTests;
        counters.volumeTests[t] = states[t].counters.volumeTests;
    }
    return seconds;
}

// A probe starts at the light, not at the lit surface. The walks multiply into transmission, so it
// has to start at 1 for each probe. hitObject and hitMaterial name the lit surface: the shadow
// walk leaves that object out of its tests.
void setProbe(const Scene& scene, const Probe& probe, WalkState& walk) {
    walk.probe.origin = scene.lights[probe.light].position;
    walk.probe.direction = probe.direction;
    walk.probe.lightDistance = probe.distance;
    walk.probe.transmission = 1.0;
    walk.ray.hitObject = probe.lit;
    walk.ray.hitMaterial = probe.litMaterial;
}

// The shadow counterpart of tracePrimary. The callable returns the transmission that reaches the
// surface, kept as its bits so that compareShadows can compare integers exactly.
template <class Shadow>
double traceShadows(const Scene& scene, const RaySet& set, unsigned threads, Shadow&& shadow,
                    std::vector<std::uint64_t>& answers, Counters& counters) {
    std::vector<WalkState> states(threads);
    const auto start = std::chrono::steady_clock::now();
    parallelChunks(set.probes.size(), threads,
                   [&](std::size_t first, std::size_t end, unsigned thread) {
                       WalkState& walk = states[thread];
                       for (std::size_t i = first; i < end; ++i) {
                           setProbe(scene, set.probes[i], walk);
                           answers[i] = std::bit_cast<std::uint64_t>(shadow(walk));
                       }
                   });
    const double seconds = secondsSince(start);
    for (unsigned t = 0; t < threads; ++t) {
        counters.objectTests[t] = states[t].counters.objectTests;
        counters.volumeTests[t] = states[t].counters.volumeTests;
    }
    return seconds;
}

// Where two engines' nearest answers differ: counted, and the first few shown.
void compareNearest(const char* what, const std::vector<NearestAnswer>& a,
                    const std::vector<NearestAnswer>& b, const Vec3& origin,
                    const std::vector<Vec3>& directions) {
    std::size_t object = 0;
    std::size_t distance = 0;
    std::size_t rest = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const Difference d = differenceOf(a[i], b[i], origin, directions[i]);
        if (d == Difference::none)
            continue;
        if (d == Difference::object)
            ++object;
        else if (d == Difference::distance)
            ++distance;
        else
            ++rest;
        // The sum already includes this ray, so the first five differences are printed and later
        // ones are counted alone.
        if (object + distance + rest <= 5)
            std::printf("  %s differ at ray %zu (%.17g %.17g %.17g): t %.17g vs %.17g\n", what, i,
                        directions[i].x, directions[i].y, directions[i].z, a[i].t, b[i].t);
    }
    std::printf("%s: %zu of %zu differ (object %zu, t bits %zu, material, side or normal %zu)\n",
                what, object + distance + rest, a.size(), object, distance, rest);
}

void compareShadows(const char* what, const std::vector<std::uint64_t>& a,
                    const std::vector<std::uint64_t>& b) {
    std::size_t differ = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] == b[i])
            continue;
        if (++differ <= 5)
            std::printf("  %s differ at probe %zu: %.17g vs %.17g\n", what, i,
                        std::bit_cast<double>(a[i]), std::bit_cast<double>(b[i]));
    }
    std::printf("%s: %zu of %zu differ\n", what, differ, a.size());
}

// Every sample-th ray and probe along the plain chain walks, against both engines' answers.
void compareWithChain(const Scene& scene, const RaySet& set, std::size_t sample, unsigned threads,
                      const std::vector<NearestAnswer>& ours,
                      const std::vector<NearestAnswer>& embree,
                      const std::vector<std::uint64_t>& oursShadow,
                      const std::vector<std::uint64_t>& embreeShadow) {
    // Flat rows per thread: differ holds ours and embree for rays, then ours and embree for
    // probes; walked holds rays and probes. Thread 2 writes differ[8] to differ[11] and walked[4],
    // walked[5], so threads share no counter.
    std::vector<std::size_t> differ(4 * threads);
    std::vector<std::size_t> walked(2 * threads);
    std::vector<WalkState> states(threads);
    // Whole division keeps k * sample inside the set. With 1000 rays and a sample of 61 there are
    // 16 walks, k from 0 to 15, the last at ray 915; a set smaller than the sample gives none.
    parallelChunks(set.primary.size() / sample, threads,
                   [&](std::size_t first, std::size_t end, unsigned thread) {
                       WalkState& walk = states[thread];
                       for (std::size_t k = first; k < end; ++k) {
                           const std::size_t i = k * sample;
                           walk.ray.origin = scene.view.from;
                           walk.ray.direction = set.primary[i];
                           walk.ray.nearestT = std::numeric_limits<double>::infinity();
                           walk.ray.hitObject = nullptr;
                           walk.currentMaterial = nullptr;
                           intersectWalk(scene.chainHead, walk);
                           const NearestAnswer chain = NearestAnswer::of(walk.ray);
                           ++walked[2 * thread];
                           const Vec3& d = set.primary[i];
                           differ[4 * thread] +=
                               differenceOf(chain, ours[i], scene.view.from, d) != Difference::none;
                           differ[4 * thread + 1] += differenceOf(chain, embree[i], scene.view.from,
                                                                  d) != Difference::none;
                       }
                   });
    parallelChunks(set.probes.size() / sample, threads,
                   [&](std::size_t first, std::size_t end, unsigned thread) {
                       WalkState& walk = states[thread];
                       for (std::size_t k = first; k < end; ++k) {
                           const std::size_t i = k * sample;
                           setProbe(scene, set.probes[i], walk);
                           const auto chain =
                               std::bit_cast<std::uint64_t>(shadowWalk(scene.chainHead, walk));
                           ++walked[2 * thread + 1];
                           differ[4 * thread + 2] += chain != oursShadow[i];
                           differ[4 * thread + 3] += chain != embreeShadow[i];
                       }
                   });
    std::size_t sums[4] = {};
    std::size_t counts[2] = {};
    for (unsigned t = 0; t < threads; ++t) {
        for (unsigned k = 0; k < 4; ++k) sums[k] += differ[4 * t + k];
        counts[0] += walked[2 * t];
        counts[1] += walked[2 * t + 1];
    }
    std::printf(
        "chain walk, every %zu-th: rays %zu (ours differ %zu, embree differ %zu), probes "
        "%zu (ours differ %zu, embree differ %zu)\n",
        sample, counts[0], sums[0], sums[1], counts[1], sums[2], sums[3]);
}

// Each engine's walk behind a call of its own, so that callgrind counts each apart (the same
// one call per ray for both).
[[gnu::noinline]] void oursNearestOf(const AcceleratedWalks& walks, WalkState& walk) {
    walks.nearest(walk);
}
[[gnu::noinline]] void embreeNearestOf(const EmbreeWalks& walks, WalkState& walk) {
    walks.nearest(walk);
}
[[gnu::noinline]] double oursShadowOf(const AcceleratedWalks& walks, WalkState& walk) {
    return walks.shadow(walk);
}
[[gnu::noinline]] double embreeShadowOf(const EmbreeWalks& walks, WalkState& walk) {
    return walks.shadow(walk, true);
}
// The same walk without remembered blockers, which shows how much of the shadow time they save.
[[gnu::noinline]] double embreeUnblockedShadowOf(const EmbreeWalks& walks, WalkState& walk) {
    return walks.shadow(walk, false);
}

// The largest absolute coordinate, not the length: (-3, 2, 1) gives 3.
double magnitudeOf(const Vec3& v) {
    return std::max({std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)});
}

// The order matters: our walks come first, because the ray set is made with them and Embree's
// scenes are built from their data; Embree also needs the reach of the ray origins before its
// boxes can be padded. Timing follows, and the comparisons read the answers left by the last
// passes.
int run(const Settings& settings) {
    LoadedScene loaded(settings.scene, settings.mode, settings.size);
    const Scene& scene = loaded.scene();
    const unsigned most = *std::max_element(settings.threads.begin(), settings.threads.end());

    auto start = std::chrono::steady_clock::now();
    const std::unique_ptr<AcceleratedWalks> ours =
        AcceleratedWalks::build(loaded.arena(), scene.chainHead, most);
    const double oursBuild = secondsSince(start);
    if (ours == nullptr) {
        std::printf("the accelerated walks do not follow this chain: nothing to compare\n");
        return 1;
    }
    // Embree's side is built from the very objects, segments and guarded stretches that our walks
    // use, so object ids mean the same in both.
    const auto& data = *static_cast<const WalkData*>(ours->routes().accelerator);

    start = std::chrono::steady_clock::now();
    const RaySet set = makeRaySet(scene, *ours, most);
    const double makeSeconds = secondsSince(start);

    RaySetReach reach;
    // Primary rays start at the view point and probes at the lights, so the largest coordinate
    // among these bounds the origins of the whole set. EmbreeWalks pads its boxes by this figure;
    // a light left out could make them too tight for its probes.
    reach.originMagnitude = magnitudeOf(scene.view.from);
    for (const LightRecord& light : scene.lights)
        reach.originMagnitude = std::max(reach.originMagnitude, magnitudeOf(light.position));
    const EmbreeWalks embree(data, reach, most);
    // Both built again on one thread, for the build times alone.
    start = std::chrono::steady_clock::now();
    // The condition runs the build before the clock is read, and the temporary result lives to the
    // end of the statement, so freeing it is not timed.
    const double oursBuildOne =
        AcceleratedWalks::build(loaded.arena(), scene.chainHead, 1) != nullptr ? secondsSince(start)
                                                                               : 0.0;
    const double embreeBuildOne = EmbreeWalks(data, reach, 1).buildSeconds();

    std::size_t decisions = 0;
    for (const GuardedStretch& stretch : data.program.guarded) decisions += stretch.positions();
    bool transparent = false;
    for (const WalkObject& object : data.program.objects)
        transparent = transparent || data.program.materialOf(object).transmission != 0.0;
    std::size_t plain = 0;
    // Counts the rays that takesEmbree refuses. EmbreeWalks sends them down the chain, so a large
    // number here would mean that its times say little about Embree.
    for (const Vec3& d : set.primary) plain += !EmbreeWalks::takesEmbree(scene.view.from, d);
    for (const Probe& p : set.probes)
        plain += !EmbreeWalks::takesEmbree(scene.lights[p.light].position, p.direction);

    std::printf("scene %s at %u x %u, kernel %s\n", settings.scene.c_str(), scene.view.columns,
                scene.view.rows, kernelName(ours->kernel()));
    std::printf(
        "objects %zu (without a box %zu, fanned %zu), bounding volumes %u, segments %zu, "
        "guarded stretches %zu with %zu decisions, transparent objects %s\n",
        data.program.objects.size(), data.everywhere.size(), data.fans.size(), loaded.volumes(),
        data.program.segments.size(), data.program.guarded.size(), decisions,
        transparent ? "yes" : "no");
    std::printf(
        "rays: primary %zu, shadow probes %zu (made in %.2f s); plain walks in either "
        "engine: %zu\n",
        set.primary.size(), set.probes.size(), makeSeconds, plain);
    std::printf(
        "build on %u threads: ours %.3f s, embree %.3f s; on 1 thread: ours %.3f s, "
        "embree %.3f s (bounds widened by %.3g + 2^-21 (|O| + |box|))\n",
        most, oursBuild, embree.buildSeconds(), oursBuildOne, embreeBuildOne, embree.widening());

    const std::size_t rays = set.primary.size();
    const std::size_t probes = set.probes.size();
    // Reused for each thread count and round, so the comparisons after the loop see the answers of
    // the last round at the last thread count.
    std::vector<NearestAnswer> oursNearest(rays);
    std::vector<NearestAnswer> embreeNearest(rays);
    std::vector<std::uint64_t> oursShadow(probes);
    std::vector<std::uint64_t> embreeShadow(probes);
    std::vector<std::uint64_t> embreeShadowNoBlockers(probes);

    std::printf("\n%7s %-22s %10s %10s %10s %10s\n", "threads", "engine", "primary", "shadow",
                "all", "Mrays/s");
    for (const unsigned threads : settings.threads) {
        // Index 0 is our primary pass and 1 Embree's, 2 our shadow pass and 3 Embree's, 4 Embree's
        // shadows without last blockers; times, counters and the medians in m keep to this order.
        std::vector<double> times[5];
        Counters counters[5] = {Counters(threads), Counters(threads), Counters(threads),
                                Counters(threads), Counters(threads)};
        const auto oursN = [&](WalkState& w) { oursNearestOf(*ours, w); };
        const auto embreeN = [&](WalkState& w) { embreeNearestOf(embree, w); };
        const auto oursS = [&](WalkState& w) { return oursShadowOf(*ours, w); };
        const auto embreeS = [&](WalkState& w) { return embreeShadowOf(embree, w); };
        const auto embreeSPlain = [&](WalkState& w) { return embreeUnblockedShadowOf(embree, w); };
        // The counter is per thread and grows over the whole run, so it is the difference that
        // counts. A round sends Embree the rays once and the probes twice, with and without last
        // blockers, hence rays + 2 * probes in the divisor below.
        const std::uint64_t prunedBefore = EmbreeWalks::prunedOnThisThread();
        for (unsigned rep = 0; rep < settings.reps; ++rep) {
            // Alternating, and each engine first every other round.
            const bool oursFirst = rep % 2 == 0;
            for (unsigned k = 0; k < 2; ++k) {
                // Round 0 has oursFirst true: k = 0 matches and runs ours, k = 1 runs Embree. In
                // round 1 k = 0 does not match, so Embree goes first.
                if ((k == 0) == oursFirst) {
                    times[0].push_back(
                        tracePrimary(scene, set, threads, oursN, oursNearest, counters[0]));
                    times[2].push_back(
                        traceShadows(scene, set, threads, oursS, oursShadow, counters[2]));
                } else {
                    times[1].push_back(
                        tracePrimary(scene, set, threads, embreeN, embreeNearest, counters[1]));
                    times[3].push_back(
                        traceShadows(scene, set, threads, embreeS, embreeShadow, counters[3]));
                    times[4].push_back(traceShadows(scene, set, threads, embreeSPlain,
                                                    embreeShadowNoBlockers, counters[4]));
                }
            }
        }
        // One thread: every walk ran on this one.
        if (threads == 1)
            std::printf(
                "embree candidates turned away by id in guarded stretches, per ray and "
                "probe: %.4f\n",
                static_cast<double>(EmbreeWalks::prunedOnThisThread() - prunedBefore) /
                    settings.reps / static_cast<double>(rays + 2 * probes));
        const double m[5] = {median(times[0]), median(times[1]), median(times[2]), median(times[3]),
                             median(times[4])};
        const auto rate = [](std::size_t n, double s) { return static_cast<double>(n) / s / 1e6; };
        std::printf("%7u %-22s %9.3fs %9.3fs %9.3fs %10.2f\n", threads, "ours", m[0], m[2],
                    m[0] + m[2], rate(rays + probes, m[0] + m[2]));
        std::printf("%7u %-22s %9.3fs %9.3fs %9.3fs %10.2f\n", threads, "embree", m[1], m[3],
                    m[1] + m[3], rate(rays + probes, m[1] + m[3]));
        // This variant differs in the shadow walk alone, so it has no primary time of its own: the
        // column stays blank and the total borrows m[1].
        std::printf("%7u %-22s %10s %9.3fs %9.3fs %10.2f\n", threads, "embree, no last blocker", "",
                    m[4], m[1] + m[4], rate(rays + probes, m[1] + m[4]));
        // Rays per second are inverse to time, so ours over embree is Embree's time divided by
        // ours: 1.2 s against 0.8 s prints 1.50, and above 1 we are faster.
        std::printf("%7u ours / embree rays/s: primary %.2f, shadow %.2f, all %.2f\n", threads,
                    m[1] / m[0], m[3] / m[2], (m[1] + m[3]) / (m[0] + m[2]));
        std::printf(
            "%7u object tests per ray: primary ours %.2f embree %.2f; per probe ours "
            "%.2f embree %.2f (no last blocker %.2f)\n",
            threads, counters[0].perRay(rays), counters[1].perRay(rays), counters[2].perRay(probes),
            counters[3].perRay(probes), counters[4].perRay(probes));
        std::printf(
            "%7u volume tests per ray (ours: node boxes and decisions; embree: "
            "decisions): primary ours %.2f embree %.2f; per probe ours %.2f embree %.2f\n",
            threads, counters[0].volumesPerRay(rays), counters[1].volumesPerRay(rays),
            counters[2].volumesPerRay(probes), counters[3].volumesPerRay(probes));
    }
    std::printf("\n");
    compareNearest("nearest, ours vs embree", oursNearest, embreeNearest, scene.view.from,
                   set.primary);
    compareShadows("shadow, ours vs embree", oursShadow, embreeShadow);
    compareShadows("shadow, ours vs embree without last blocker", oursShadow,
                   embreeShadowNoBlockers);
    compareWithChain(scene, set, settings.sample, most, oursNearest, embreeNearest, oursShadow,
                     embreeShadow);
    // Differences are reported in the printed lines alone; status 0 says that the run came to its
    // end.
    return 0;
}

}  // namespace

}  // namespace morvante

// The exit status is 2 for bad usage, 1 when our walks cannot follow the chain, and 0 after a full
// run.
int main(int argc, char** argv) {
    return morvante::run(morvante::parseArguments(argc, argv));
}
