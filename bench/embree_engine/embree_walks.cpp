// The walks through Embree: our per-kind tests, tie rule, shadow products in chain order and
// bounding decisions; Embree only decides which objects a ray is offered to.
#include "embree_walks.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>

#include "accel/culling_ray.h"
#include "scene/culling_allowances.h"
#include "scene/walks.h"

namespace morvante {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint32_t kMostGathered = 64;

// Candidates Embree offers below a guarded stretch's first walked object: what our hierarchy
// would not prune either (its object trees keep no id ranges), counted to show the cost.
thread_local std::uint64_t prunedOffers = 0;

// The float ray strays from the double one by at most 2^-24 of |O|∞ + t per axis, and t up to
// a box's farthest point is below 1.75·(|O|∞ + M): 2^-21·(|O|∞ + M) covers it twice over.
constexpr double kFloatRayStray = 0x1p-21;
// Embree's segment end for a double limit L: above L·(1 + kLimitSlack), which our slab test
// takes for L, then rounded up to a float.
constexpr double kFloatLimitSlack = 0x1p-29;

float roundDown(double x) {
    const auto f = static_cast<float>(x);
    return static_cast<double>(f) > x ? std::nextafter(f, -std::numeric_limits<float>::infinity())
                                      : f;
}

float roundUp(double x) {
    const auto f = static_cast<float>(x);
    return static_cast<double>(f) < x ? std::nextafter(f, std::numeric_limits<float>::infinity())
                                      : f;
}

// EMBREE_ENGINE_LOOSE (bounds, tfar or both) drops the ray set's widening of the bounds, or
// the raising of tfar; "raw" takes the records' culling boxes with no allowance at all, rounded
// to the nearest floats: to see what each one keeps from going wrong.
bool loose(const char* what) {
    const char* value = std::getenv("EMBREE_ENGINE_LOOSE");
    return value != nullptr && (std::string(value) == what || std::string(value) == "both");
}
const bool looseLimit = loose("tfar");

float floatLimit(double limit) {
    if (looseLimit)
        return static_cast<float>(limit);
    // For a limit of 1 the raised value 1 + 2^-29 casts back to 1, which is below it, so roundUp
    // goes on to 1 + 2^-23. Embree thus gets an end at or beyond the double limit.
    const double raised = limit + limit * kFloatLimitSlack;
    // The negated test sends NaN and infinity here too, along with values near the end of the
    // float range, before the cast.
    if (!(raised < 1e38))
        return std::numeric_limits<float>::infinity();
    return roundUp(raised);
}

// Adding 1 to the bits gives the next larger double for zero and positive finite values: 1 becomes
// 1 + 2^-52. Infinity is returned as it is, because its bits plus 1 are a NaN.
double nextAbove(double distance) {
    if (distance == kInfinity)
        return distance;
    return std::bit_cast<double>(std::bit_cast<std::uint64_t>(distance) + 1);
}

struct Crossing {
    std::uint32_t object;
    std::uint32_t count;
    double transmission;
};

// passed lets shadow() multiply what was gathered and go on; blocked means an opaque object was
// admitted and the result is 0; crowded means the gathered array was full and the whole probe is
// walked again along the chain.
enum class Stretch { passed, blocked, crowded };

// What a walk has learnt of a guarded stretch's decisions (as in our walks).
struct Admission {
    // Positions below lowest are known to be refused, those from entering on to be admitted, and
    // between the two it is open. Asking narrows the gap from either side, so a settled position
    // costs no further volume test. limit is the distance the decisions are made with, fixed when
    // the segment is entered.
    const GuardedStretch* stretch = nullptr;
    std::uint32_t lowest = 0;
    std::uint32_t entering = 0;
    double limit = 0.0;
};

struct HitFields {
    RayState ray;
    static HitFields of(const RayState& state) { return {state}; }
    void restore(RayState& state) const {
        const Vec3 origin = state.origin;
        const Vec3 direction = state.direction;
        state = ray;
        state.origin = origin;
        state.direction = direction;
    }
};

// One walk's state while Embree offers it objects: the same decisions our walks make on each
// candidate, per segment.
struct Walker {
    const WalkData& data;
    WalkState& walk;
    const Vec3 origin;
    const Vec3 direction;
    std::uint32_t bestObject = kNone;
    std::uint32_t blocker = kNone;
    // The segment being walked.
    const GuardedStretch* stretch = nullptr;
    Admission admission;
    std::uint32_t first = 0;
    Crossing gathered[kMostGathered];
    std::uint32_t count = 0;
    Stretch outcome = Stretch::passed;
    std::optional<CullingRay> ray;  // for the decisions' hierarchy, made when first needed

    Walker(const WalkData& walkData, WalkState& state, const Vec3& o, const Vec3& d)
        : data(walkData), walk(state), origin(o), direction(d) {}

    // Has to run before the first candidate of a segment. It resets what belongs to the segment
    // and keeps bestObject and the culling ray, which hold for the whole walk. entering starts one
    // past the last position, so nothing is taken as admitted yet.
    void enterSegment(std::size_t at, double limit) {
        const WalkSegment& segment = data.program.segments[at];
        stretch = segment.guarded == WalkSegment::kUnguarded
                      ? nullptr
                      : &data.program.guarded[segment.guarded];
        admission = {stretch, 0, stretch != nullptr ? stretch->positions() : 0, limit};
        first = segment.firstObject;
        count = 0;
        outcome = Stretch::passed;
    }

    // Runs the object's own test and tells whether it became the nearest hit, which shows in
    // hitObject having changed.
    bool offer(std::uint32_t id) {
        const WalkObject& object = data.program.objects[id];
        const RecordHead& record = data.program.recordOf(object);
        RayState& state = walk.ray;
        walk.currentMaterial = &data.program.materialOf(object);
        ++walk.counters.objectTests;
        const double nearest = state.nearestT;
        // On equal distance the lower id wins, whatever order Embree offers them in. With object 7
        // hit at 5.0, object 3 is tested against the next double above 5.0 and can win at exactly
        // 5.0; object 9 is tested against 5.0 itself and has to be nearer.
        if (id < bestObject)
            state.nearestT = nextAbove(nearest);
        const RecordHead* const before = state.hitObject;
        if ((object.material & WalkObject::kFanned) == 0) {
            record.ops->intersect(record, walk);
        } else {
            const WalkData::Fanned& fanned = data.fanOf(id);
            fanned.kind->nearestWithFan(record, walk, fanned.index);
        }
        if (state.hitObject != before) {
            bestObject = id;
            return true;
        }
        // A miss puts the limit back; otherwise a raised limit would stay and the distance creep
        // up by a bit with each lower id that misses.
        state.nearestT = nearest;
        return false;
    }

    int crossingsOf(std::uint32_t id, const WalkObject& object, const RecordHead& record) const {
        if ((object.material & WalkObject::kFanned) == 0)
            return record.ops->crossings(record, walk);
        const WalkData::Fanned& fanned = data.fanOf(id);
        return fanned.kind->crossingsWithFan(record, walk, fanned.index);
    }

    // A nearest-hit candidate of the current segment.
    void visitNearest(std::uint32_t id) {
        if (stretch == nullptr) {
            offer(id);
            return;
        }
        if (id >= stretch->starts[admission.entering]) {
            offer(id);
            return;
        }
        if (id < first) {
            ++prunedOffers;
            return;
        }
        // With a single decision it is made first: it settles the whole stretch at once, and a
        // refusal moves first past its objects.
        if (stretch->positions() == 1) {
            if (admits<false>(0))
                offer(id);
            else
                first = stretch->starts[admission.lowest];
            return;
        }
        // With several positions the object is tested first and the decision made only for a hit,
        // as it may need many volume tests. The hit then stands provisionally, so the state before
        // it is kept.
        const HitFields before = HitFields::of(walk.ray);
        const std::uint32_t bestBefore = bestObject;
        if (!offer(id) || admits<false>(stretch->positionOf(id)))
            return;
        // bestObject goes back together with the ray state, or the tie rule would compare later
        // ids with an object that was refused. No object before the next open position can be
        // admitted, so first moves up to it.
        before.restore(walk.ray);
        bestObject = bestBefore;
        first = stretch->starts[admission.lowest];
    }

    // A shadow candidate of the current segment; false to stop.
    bool visitShadow(std::uint32_t id) {
        const WalkObject& object = data.program.objects[id];
        const RecordHead& record = data.program.recordOf(object);
        if (&record == walk.ray.hitObject)
            return true;
        if (id < first) {
            ++prunedOffers;
            return true;
        }
        ++walk.counters.objectTests;
        const int crossings = crossingsOf(id, object, record);
        if (crossings == 0)
            return true;
        if (stretch != nullptr && id < stretch->starts[admission.entering] &&
            !admits<true>(stretch->positionOf(id))) {
            first = stretch->starts[admission.lowest];
            return true;
        }
        const double transmission = data.program.materialOf(object).transmission;
        // One opaque object makes the product 0 whatever else lies on the probe, so the walk stops
        // at once and remembers which object it was.
        if (transmission == 0.0) {
            outcome = Stretch::blocked;
            blocker = id;
            return false;
        }
        if (count == kMostGathered) {
            outcome = Stretch::crowded;
            return false;
        }
        gathered[count++] = {id, static_cast<std::uint32_t>(crossings), transmission};
        return true;
    }

    // Tries one remembered object ahead of the walk. It must pass the tests visitShadow would
    // make, opaque, crossed, admitted and not the lit object itself, or the probe would be called
    // dark wrongly. A false result means that the full walk has to decide.
    bool blockedBy(std::uint32_t id) {
        const auto& segments = data.program.segments;
        // Finds the first segment that starts after id; the one before it is the candidate. With
        // segments starting at 0, 10 and 20, id 14 leads to 20 and so to the one at 10, and
        // endObject then rules out ids in a gap.
        const auto after = std::upper_bound(
            segments.begin(), segments.end(), id,
            [](std::uint32_t object, const WalkSegment& s) { return object < s.firstObject; });
        if (after == segments.begin() || id >= (after - 1)->endObject)
            return false;
        const WalkSegment& segment = *(after - 1);
        const WalkObject& object = data.program.objects[id];
        const RecordHead& record = data.program.recordOf(object);
        if (&record == walk.ray.hitObject || data.program.materialOf(object).transmission != 0.0)
            return false;
        ++walk.counters.objectTests;
        if (crossingsOf(id, object, record) == 0)
            return false;
        if (segment.guarded == WalkSegment::kUnguarded)
            return true;
        stretch = &data.program.guarded[segment.guarded];
        admission = {stretch, 0, stretch->positions(), walk.probe.lightDistance};
        return admits<true>(stretch->positionOf(id));
    }

    template <bool forShadow>
    bool enters(std::uint32_t position) {
        ++walk.counters.volumeTests;
        const Guard& guard = admission.stretch->guards[position];
        const RecordHead& volume = *guard.volume;
        if constexpr (forShadow) {
            return volume.ops->shadow(volume, walk).next == guard.group;
        } else {
            // The volume is tested against the distance from the start of the segment, not the
            // current one. A hit found meanwhile would shorten it, and the decision would depend
            // on the order of Embree's offers.
            const double nearest = walk.ray.nearestT;
            walk.ray.nearestT = admission.limit;
            const bool entered = volume.ops->intersect(volume, walk) == guard.group;
            walk.ray.nearestT = nearest;
            return entered;
        }
    }

    // An object is admitted when a decision at its position or an earlier one enters. Of 8
    // positions, asking for 5 with none entering sets lowest to 6; 3 is then refused without a
    // test; if 7 enters, entering becomes 7, and 6 needs one test of its own.
    template <bool forShadow>
    bool admits(std::uint32_t position) {
        if (position >= admission.entering)
            return true;
        if (position < admission.lowest)
            return false;
        std::uint32_t found = enters<forShadow>(position) ? position : kNone;
        if (found == kNone && position > admission.lowest)
            found = anyEntering<forShadow>(admission.lowest, position);
        if (found != kNone) {
            admission.entering = found;
            return true;
        }
        admission.lowest = position + 1;
        return false;
    }

    // A position in [from, to) whose decision enters, or kNone; long rows through their
    // hierarchy, each box by the scalar test.
    template <bool forShadow>
    std::uint32_t anyEntering(std::uint32_t from, std::uint32_t to) {
        const GuardedStretch& row = *admission.stretch;
        const WideBvh& bvh = row.volumes;
        if (bvh.empty() && row.everywhere.empty()) {
            for (std::uint32_t p = to; p-- > from;)
                if (enters<forShadow>(p))
                    return p;
            return kNone;
        }
        // Positions without a box are not in the hierarchy and are tested one by one; the list has
        // to be in rising order for lower_bound.
        for (auto it = std::lower_bound(row.everywhere.begin(), row.everywhere.end(), from);
             it != row.everywhere.end() && *it < to; ++it)
            if (enters<forShadow>(*it))
                return *it;
        if (bvh.empty())
            return kNone;
        if (!ray)
            ray.emplace(origin, direction, data.unitItemMagnitude);
        ray->setLimit(admission.limit);
        ray->reportHits(false);
        // Taking one node off and pushing up to kLanes children adds at most kLanes - 1 entries
        // per level. With 4 lanes and a depth of 3 that would be 3 * 3 + 4 = 13 places.
        std::uint32_t stack[(WideNode::kLanes - 1) * WideBvh::kDeepest + WideNode::kLanes];
        std::uint32_t depth = 0;
        stack[depth++] = 0;
        while (depth > 0) {
            const std::uint32_t at = stack[--depth];
            const WideNode& node = bvh.node(at);
            const unsigned wanted = ((1u << node.lanes) - 1u) & bvh.idsOf(at).overlapping(from, to);
            for (unsigned lane = 0; lane < node.lanes; ++lane) {
                if ((wanted >> lane & 1u) == 0)
                    continue;
                ++walk.counters.volumeTests;
                double tNear = 0.0;
                if (!ray->meets(node.boxOf(lane), node.flagsOf(lane), tNear))
                    continue;
                if (node.items[lane] == 0) {
                    stack[depth++] = node.child[lane];
                    continue;
                }
                // A lane's id range may overlap [from, to) while single items lie outside it, so
                // each is checked again.
                for (const std::uint32_t position : bvh.items(node.child[lane], node.items[lane]))
                    if (position >= from && position < to && enters<forShadow>(position))
                        return position;
            }
        }
        return kNone;
    }
};

// Embree hands the context back to the callbacks: ours rides behind its own.
struct WalkContext {
    // base must stay the first member: Embree passes back a pointer to it, and the callbacks cast
    // that pointer to the whole struct.
    RTCIntersectContext base;
    Walker* walker;
    const std::uint32_t* ids;
};

void nearestCallback(const RTCIntersectFunctionNArguments* args) {
    if (args->valid[0] == 0)
        return;
    auto* context = reinterpret_cast<WalkContext*>(args->context);
    Walker& walker = *context->walker;
    walker.visitNearest(context->ids[args->primID]);
    // tfar is what lets Embree skip farther boxes, so it follows nearestT after each candidate. A
    // refused hit has been undone by then and leaves it where it was.
    reinterpret_cast<RTCRayHit*>(args->rayhit)->ray.tfar = floatLimit(walker.walk.ray.nearestT);
}

// A tfar of minus infinity tells Embree that the ray is occluded and ends the traversal. Leaving
// it alone makes Embree go on, which is needed while transparent crossings are being gathered.
void shadowCallback(const RTCOccludedFunctionNArguments* args) {
    if (args->valid[0] == 0)
        return;
    auto* context = reinterpret_cast<WalkContext*>(args->context);
    if (!context->walker->visitShadow(context->ids[args->primID]))
        reinterpret_cast<RTCRay*>(args->ray)->tfar = -std::numeric_limits<float>::infinity();
}

void boundsCallback(const RTCBoundsFunctionArguments* args) {
    const auto* segment = static_cast<const EmbreeWalks::SegmentScene*>(args->geometryUserPtr);
    *args->bounds_o = segment->bounds[args->primID];
}

RTCRay floatRay(const Vec3& origin, const Vec3& direction, double limit) {
    RTCRay ray{};
    ray.org_x = static_cast<float>(origin.x);
    ray.org_y = static_cast<float>(origin.y);
    ray.org_z = static_cast<float>(origin.z);
    ray.dir_x = static_cast<float>(direction.x);
    ray.dir_y = static_cast<float>(direction.y);
    ray.dir_z = static_cast<float>(direction.z);
    ray.tnear = 0.0f;
    ray.tfar = floatLimit(limit);
    ray.mask = 0xffffffffu;
    ray.flags = 0;
    ray.time = 0.0f;
    return ray;
}

}  // namespace

std::uint64_t EmbreeWalks::prunedOnThisThread() {
    return prunedOffers;
}

bool EmbreeWalks::takesEmbree(const Vec3& origin, const Vec3& direction) {
    if (!CullingRay::tame(origin, direction))
        return false;
    const double kk = dot(direction, direction);
    // The bounds carry the allowance of unit directions only.
    return kk - 1.0 + 4.0 * allowance::kUnitRoundoff * kk <= allowance::kUnitExcess && kk <= 2.0;
}

// Builds one Embree scene per segment, so that the walks can finish a segment before the next: the
// limit of guarded decisions and the order of shadow products both rest on that.
EmbreeWalks::EmbreeWalks(const WalkData& data, RaySetReach reach, unsigned threads) : data_(data) {
    const auto start = std::chrono::steady_clock::now();
    // EMBREE_ENGINE_CONFIG adds to Embree's device configuration (e.g. verbose=2 for its
    // hierarchy's statistics).
    std::string config = "threads=" + std::to_string(threads);
    if (const char* more = std::getenv("EMBREE_ENGINE_CONFIG"))
        config += std::string(",") + more;
    device_ = rtcNewDevice(config.c_str());
    if (device_ == nullptr)
        throw std::runtime_error("rtcNewDevice failed");
    using namespace allowance;
    // The allowance of every ray of the set, as CullingRay gives a unit direction (kk ≤ 2).
    widening_ = kOriginRelative * reach.originMagnitude + kShortOfSurfacePerLength * 2.0;
    const bool looseBounds = loose("bounds");
    const bool looseRaw = loose("raw");
    const WalkProgram& program = data.program;
    // Sized once before the loop, because each geometry keeps a pointer to its SegmentScene;
    // growing the vector later would move them.
    segments_.resize(program.segments.size());
    for (std::size_t at = 0; at < program.segments.size(); ++at) {
        const WalkSegment& segment = program.segments[at];
        SegmentScene& scene = segments_[at];
        for (std::uint32_t id = segment.firstObject; id < segment.endObject; ++id) {
            const RecordHead& record = program.recordOf(program.objects[id]);
            const CullingBox culling = record.ops->cullingBox(record);
            FloatBox box;
            if (culling.never || !cullingItemBox(culling, box))
                continue;  // never met, or in data.everywhere
            if ((flagsOf(culling) & kHoldsStillAxisTests) != 0)
                throw std::runtime_error("an object enters along still axes: not handled");
            const double pad =
                looseBounds
                    ? 0.0
                    : widening_ + kFloatRayStray * (reach.originMagnitude + magnitudeOf(box));
            RTCBounds bounds{};
            bounds.lower_x = roundDown(double(box.low(0)) - pad);
            bounds.lower_y = roundDown(double(box.low(1)) - pad);
            bounds.lower_z = roundDown(double(box.low(2)) - pad);
            bounds.upper_x = roundUp(double(box.high(0)) + pad);
            bounds.upper_y = roundUp(double(box.high(1)) + pad);
            bounds.upper_z = roundUp(double(box.high(2)) + pad);
            if (looseRaw) {
                const auto nearest = [](double v) { return static_cast<float>(v); };
                bounds = {nearest(std::min(culling.low.x, culling.high.x)),
                          nearest(std::min(culling.low.y, culling.high.y)),
                          nearest(std::min(culling.low.z, culling.high.z)),
                          0.0f,
                          nearest(std::max(culling.low.x, culling.high.x)),
                          nearest(std::max(culling.low.y, culling.high.y)),
                          nearest(std::max(culling.low.z, culling.high.z)),
                          0.0f};
            }
            // ids and bounds grow together: Embree's primitive k is object ids[k] with bounds[k].
            // An object skipped above takes no number.
            scene.ids.push_back(id);
            scene.bounds.push_back(bounds);
        }
        if (scene.ids.empty())
            continue;
        scene.scene = rtcNewScene(device_);
        rtcSetSceneFlags(scene.scene, RTC_SCENE_FLAG_ROBUST);
        rtcSetSceneBuildQuality(scene.scene, RTC_BUILD_QUALITY_HIGH);
        RTCGeometry geometry = rtcNewGeometry(device_, RTC_GEOMETRY_TYPE_USER);
        rtcSetGeometryBuildQuality(geometry, RTC_BUILD_QUALITY_HIGH);
        rtcSetGeometryUserPrimitiveCount(geometry, static_cast<unsigned>(scene.ids.size()));
        rtcSetGeometryUserData(geometry, &scene);
        rtcSetGeometryBoundsFunction(geometry, boundsCallback, nullptr);
        rtcSetGeometryIntersectFunction(geometry, nearestCallback);
        rtcSetGeometryOccludedFunction(geometry, shadowCallback);
        // The geometry is committed before it is attached and the scene after, which builds the
        // hierarchy and calls boundsCallback. The scene holds its own reference, so ours can be
        // released here.
        rtcCommitGeometry(geometry);
        rtcAttachGeometry(scene.scene, geometry);
        rtcReleaseGeometry(geometry);
        rtcCommitScene(scene.scene);
    }
    buildSeconds_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

EmbreeWalks::~EmbreeWalks() {
    for (SegmentScene& scene : segments_)
        if (scene.scene != nullptr)
            rtcReleaseScene(scene.scene);
    if (device_ != nullptr)
        rtcReleaseDevice(device_);
}

void EmbreeWalks::nearest(WalkState& walk) const noexcept {
    RayState& ray = walk.ray;
    if (!takesEmbree(ray.origin, ray.direction)) {
        intersectWalk(data_.chainHead, walk);
        return;
    }
    ray.nearestT = kInfinity;
    ray.hitObject = nullptr;
    walk.currentMaterial = nullptr;
    Walker walker(data_, walk, ray.origin, ray.direction);
    const auto& everywhere = data_.everywhere;
    for (std::size_t at = 0; at < segments_.size(); ++at) {
        walker.enterSegment(at, ray.nearestT);
        const std::uint32_t end = data_.program.segments[at].endObject;
        // Objects without a box are in no Embree scene and are offered directly. first can rise
        // during the loop when a decision fails, which is why it is compared again.
        for (auto it = std::lower_bound(everywhere.begin(), everywhere.end(), walker.first);
             it != everywhere.end() && *it < end; ++it)
            if (*it >= walker.first)
                walker.visitNearest(*it);
        const SegmentScene& scene = segments_[at];
        if (scene.scene == nullptr)
            continue;
        WalkContext context{};
        rtcInitIntersectContext(&context.base);
        context.walker = &walker;
        context.ids = scene.ids.data();
        RTCRayHit rayHit{};
        rayHit.ray = floatRay(ray.origin, ray.direction, ray.nearestT);
        rayHit.hit.geomID = RTC_INVALID_GEOMETRY_ID;
        rtcIntersect1(scene.scene, &context.base, &rayHit);
    }
}

// Returns the share of light that gets through: the starting transmission times those crossed, or
// 0 when blocked. A probe without a finite distance goes down the chain, like the ones takesEmbree
// refuses.
double EmbreeWalks::shadow(WalkState& walk, bool useBlockers) const noexcept {
    ShadowProbe& probe = walk.probe;
    if (!takesEmbree(probe.origin, probe.direction) || !std::isfinite(probe.lightDistance))
        return shadowWalk(data_.chainHead, walk);
    // Kept for the crowded case, where segments already multiplied in have to be undone.
    const double startTransmission = probe.transmission;
    walk.currentMaterial = walk.ray.hitMaterial;
    Walker walker(data_, walk, probe.origin, probe.direction);
    LastBlockers& blockers = walk.blockers;
    // Blockers are stored as object ids, which are tied to the walks that stored them; another
    // owner's are dropped.
    if (blockers.owner != this) {
        blockers.owner = this;
        blockers.count = 0;
        blockers.replaced = 0;
    }
    unsigned light = 0;
    if (useBlockers) {
        while (light < blockers.count && !(blockers.light[light] == probe.origin)) ++light;
        if (light < blockers.count && blockers.object[light] != kNone) {
            if (walker.blockedBy(blockers.object[light]))
                return 0.0;
            // The blocker did not stop this probe, so it is forgotten until a walk finds a new
            // one.
            blockers.object[light] = kNone;
        }
    }
    const auto& everywhere = data_.everywhere;
    for (std::size_t at = 0; at < segments_.size(); ++at) {
        walker.enterSegment(at, probe.lightDistance);
        const std::uint32_t end = data_.program.segments[at].endObject;
        bool going = true;
        for (auto it = std::lower_bound(everywhere.begin(), everywhere.end(), walker.first);
             going && it != everywhere.end() && *it < end; ++it)
            going = walker.visitShadow(*it);
        const SegmentScene& scene = segments_[at];
        if (going && scene.scene != nullptr) {
            WalkContext context{};
            rtcInitIntersectContext(&context.base);
            context.walker = &walker;
            context.ids = scene.ids.data();
            RTCRay floatProbe = floatRay(probe.origin, probe.direction, probe.lightDistance);
            rtcOccluded1(scene.scene, &context.base, &floatProbe);
        }
        if (walker.outcome == Stretch::blocked) {
            if (useBlockers) {
                // A light without a slot takes a free one or, when the slots are full, replaces
                // them in turn: with 4 slots that would be 0, 1, 2, 3 and 0 again.
                if (light == blockers.count) {
                    light = blockers.count < LastBlockers::kLights
                                ? blockers.count++
                                : blockers.replaced++ % LastBlockers::kLights;
                    blockers.light[light] = probe.origin;
                }
                blockers.object[light] = walker.blocker;
            }
            return 0.0;
        }
        if (walker.outcome == Stretch::crowded) {
            probe.transmission = startTransmission;
            return shadowWalk(data_.chainHead, walk);
        }
        Crossing* const gathered = walker.gathered;
        // A product of doubles depends on its order in the last bits, so crossings are multiplied
        // by rising id, not as Embree offered them. Sorting also brings repeated objects next to
        // each other for the check below.
        std::sort(gathered, gathered + walker.count,
                  [](const Crossing& a, const Crossing& b) { return a.object < b.object; });
        // Embree may offer a primitive twice (its documentation allows that at high build
        // quality): an object's crossings count once.
        for (std::uint32_t i = 0; i < walker.count; ++i) {
            if (i > 0 && gathered[i].object == gathered[i - 1].object)
                continue;
            for (std::uint32_t c = 0; c < gathered[i].count; ++c)
                probe.transmission *= gathered[i].transmission;
        }
    }
    return probe.transmission;
}

}  // namespace morvante
