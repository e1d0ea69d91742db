// The accelerated walks themselves, compiled once per kernel: the nearest-hit walk and the
// shadow walk over the wide hierarchy, for the lanes of one instruction set. Why they answer
// as the chain walks do is derived in full in docs/exact-walks.md.
//
// Why the answers are the chain's: the walks call the very operations of the chain's records
// on the same walk state; they only leave out calls that cannot change it, and within a
// segment they make the calls in another order. A nearest-hit operation takes the hit when
// its distance is below the state's nearestT, so a segment ends with the least distance
// whatever the order; for a tie, an object earlier in the chain is offered the next double
// above nearestT, so the earliest of equal hits keeps it, as the chain walk's strict "less
// than" does. A shadow segment gathers its crossings and multiplies them in chain order
// (products do not commute in rounding); an opaque crossing ends the walk with 0 wherever it
// lies. An object behind bounding decisions counts only when one at or before its place
// enters, by its own operation with the limit the chain walk gives it (see GuardedStretch). A
// call is left out only where the record's culling box, widened for the ray's rounding, is
// missed by the ray's segment.
//
// Included only by a kernel's translation unit, after every header it needs and after its
// target pragma (this one includes none). Everything here has internal linkage, so that no
// function compiled for one kernel's instructions can stand in for another's.
#pragma once

namespace morvante {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

// Crossings a shadow segment gathers before it multiplies them in chain order; a probe that
// crosses more transparent surfaces in one segment takes the plain walk.
constexpr std::uint32_t kMostGathered = 64;

struct Crossing {
    std::uint32_t object;
    std::uint32_t count;
    double transmission;
};

enum class Stretch { passed, blocked, crowded };

// The next double above a nearest distance, which is above 1e-7 or +inf (which stays).
double nextAbove(double distance) {
    if (distance == kInfinity)
        return distance;
    return std::bit_cast<double>(std::bit_cast<std::uint64_t>(distance) + 1);
}

// What a walk has learnt of a guarded stretch's decisions: those before `lowest` do not enter,
// the one at `entering` does (positions() stands for the stretch walked when none enters).
struct Admission {
    const GuardedStretch* stretch;  // nullptr for a segment walked whatever the ray
    std::uint32_t lowest;
    std::uint32_t entering;
    double limit;  // the limit the chain walk gives the decisions: the one it meets them with
};

// What a nearest hit writes of the ray's state, kept to undo a hit the chain walk would not
// have met.
struct HitFields {
    double nearestT;
    const RecordHead* hitObject;
    const MaterialRecord* hitMaterial;
    std::uint32_t hitInside;
    std::uint32_t hitTriangle;
    double hitAlpha;
    double hitBeta;

    static HitFields of(const RayState& ray) {
        return {ray.nearestT,    ray.hitObject, ray.hitMaterial, ray.hitInside,
                ray.hitTriangle, ray.hitAlpha,  ray.hitBeta};
    }
    void restore(RayState& ray) const {
        ray.nearestT = nearestT;
        ray.hitObject = hitObject;
        ray.hitMaterial = hitMaterial;
        ray.hitInside = hitInside;
        ray.hitTriangle = hitTriangle;
        ray.hitAlpha = hitAlpha;
        ray.hitBeta = hitBeta;
    }
};

// A wide node to open, or a leaf to visit, and where the segment enters its box.
struct Pending {
    std::uint32_t child;  // a node, or a leaf's first item
    std::uint32_t items;  // a leaf's item count; 0 for a node
    double tNear;
};

// Of the children in `met` (bits by lane, at least one), the nearest by entryOf(lane).tNear,
// which is walked next; the others go on the stack above `depth`, nearer ones on top, so that
// their hits shorten the segment for the rest.
template <class Entry, class EntryOf>
Entry nearestNext(unsigned met, EntryOf&& entryOf, Entry* stack, std::uint32_t& depth) {
    Entry nearest = entryOf(static_cast<unsigned>(std::countr_zero(met)));
    const std::uint32_t base = depth;
    for (met &= met - 1; met != 0; met &= met - 1) {
        Entry entry = entryOf(static_cast<unsigned>(std::countr_zero(met)));
        if (entry.tNear < nearest.tNear)
            std::swap(entry, nearest);
        std::uint32_t k = depth++;
        for (; k > base && stack[k - 1].tNear < entry.tNear; --k) stack[k] = stack[k - 1];
        stack[k] = entry;
    }
    return nearest;
}

// Whether the decision at `position` enters, by its own operation with the chain walk's limit.
template <bool forShadow>
bool decisionEnters(WalkState& walk, const Admission& admission, std::uint32_t position) {
    ++walk.counters.volumeTests;
    const Guard& guard = admission.stretch->guards[position];
    const RecordHead& volume = *guard.volume;
    if constexpr (forShadow) {
        return volume.ops->shadow(volume, walk).next == guard.group;
    } else {
        const double nearest = walk.ray.nearestT;
        walk.ray.nearestT = admission.limit;
        const bool entered = volume.ops->intersect(volume, walk) == guard.group;
        walk.ray.nearestT = nearest;
        return entered;
    }
}

// The object's crossings of the probe, by its own count.
int crossingsOf(const WalkData& data, const WalkState& walk, std::uint32_t id,
                const WalkObject& object, const RecordHead& record) {
    if ((object.material & WalkObject::kFanned) == 0)
        return record.ops->crossings(record, walk);
    const WalkData::Fanned& fanned = data.fanOf(id);
    return fanned.kind->crossingsWithFan(record, walk, fanned.index);
}

// Whether the object that last blocked a probe from this light blocks this one, as far as is
// known before any walk is set up: it is opaque, crosses the probe, and the chain walk walks
// it, outside guarded stretches or behind its own decision, which enters. (When that decision
// does not enter, an earlier one may; the probe is then walked in full, which finds its
// answer all the same.)
bool lastBlockerBlocks(const WalkData& data, WalkState& walk, std::uint32_t id) {
    const auto& segments = data.program.segments;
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
    if (crossingsOf(data, walk, id, object, record) == 0)
        return false;
    if (segment.guarded == WalkSegment::kUnguarded)
        return true;
    const GuardedStretch& stretch = data.program.guarded[segment.guarded];
    const std::uint32_t position = stretch.positionOf(id);
    // Past the last decision's place: walked whether or not one enters.
    if (position >= stretch.positions())
        return true;
    const Admission admission{&stretch, 0, stretch.positions(), walk.probe.lightDistance};
    return decisionEnters<true>(walk, admission, position);
}

// One walk's working state over the hierarchies.
template <class Lanes>
struct Search {
    const WalkData& data;
    WalkState& walk;
    std::uint32_t bestObject = kNone;  // the id of the nearest hit so far
    std::uint32_t blocker = kNone;     // the opaque object that ended a probe
    CullingRay ray;
    CullingLanes<Lanes> lanes;  // made from ray, so after it

    Search(const WalkData& walkData, WalkState& state, const Vec3& origin, const Vec3& direction)
        : data(walkData),
          walk(state),
          ray(origin, direction, walkData.unitItemMagnitude),
          lanes(ray) {}

    // For a ray walked with others (Bundle), whose lanes are made when it first tests a node
    // on its own: the bundle prepares them before it lets the ray walk alone, and anyEntering
    // before it searches the decisions' hierarchy. A probe's are always made with it.
    using Later = typename CullingLanes<Lanes>::Later;
    Search(const WalkData& walkData, WalkState& state, const Vec3& origin, const Vec3& direction,
           Later later)
        : data(walkData),
          walk(state),
          ray(origin, direction, walkData.unitItemMagnitude),
          lanes(ray, later) {}

    // Offers the ray to one object's own operation; whether it took the hit.
    bool offer(std::uint32_t id) {
        const WalkObject& object = data.program.objects[id];
        const RecordHead& record = data.program.recordOf(object);
        RayState& state = walk.ray;
        walk.currentMaterial = &data.program.materialOf(object);
        ++walk.counters.objectTests;
        const double nearest = state.nearestT;
        // An object before the nearest hit in the chain keeps an equal distance.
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
            ray.setLimit(state.nearestT);
            return true;
        }
        state.nearestT = nearest;
        return false;
    }

    // Visits the leaves of a segment's hierarchy that the ray's segment meets, nearer
    // children first; visitLeaf(first item, count) answers false to stop. The segment may
    // shorten meanwhile (a nearer hit): nodes beyond it are then passed by.
    template <class VisitLeaf>
    void traverse(const WideBvh& bvh, VisitLeaf&& visitLeaf) {
        if (!bvh.empty())
            traverseFrom(bvh, 0, visitLeaf);
    }

    // The same below the node `from`, whose box the segment may meet.
    template <class VisitLeaf>
    bool traverseFrom(const WideBvh& bvh, std::uint32_t from, VisitLeaf&& visitLeaf) {
        std::uint64_t tests = 0;
        Pending stack[(WideNode::kLanes - 1) * WideBvh::kDeepest + WideNode::kLanes];
        std::uint32_t depth = 0;
        Pending at{from, 0, 0.0};
        bool finished = true;
        for (;;) {
            if (at.items != 0) {
                if (!visitLeaf(at.child, at.items)) {
                    finished = false;
                    break;
                }
            } else {
                const WideNode& node = bvh.node(at.child);
                tests += node.lanes;
                double tNear[WideNode::kLanes];
                unsigned met = lanes.meets(node, tNear);
                if (met != 0) {
                    at = nearestNext(
                        met,
                        [&](unsigned lane) {
                            return Pending{node.child[lane], node.items[lane], tNear[lane]};
                        },
                        stack, depth);
                    continue;
                }
            }
            while (depth > 0 && stack[depth - 1].tNear > ray.limit()) --depth;
            if (depth == 0)
                break;
            at = stack[--depth];
        }
        walk.counters.volumeTests += tests;
        return finished;
    }

    // Visits the leaves of a segment's hierarchy that a probe's segment meets, in no set
    // order; visitLeaf(first item, count) answers false to stop. A probe's limit never
    // shortens and its answer does not hang on the order (an opaque crossing gives 0 wherever
    // it lies, transparent ones are multiplied in chain order), so its children are neither
    // sorted nor met again when taken off the stack: a leaf is visited as soon as it is met.
    template <class VisitLeaf>
    void traverseAnyOrder(const WideBvh& bvh, VisitLeaf&& visitLeaf) {
        if (bvh.empty())
            return;
        std::uint64_t tests = 0;
        std::uint32_t stack[(WideNode::kLanes - 1) * WideBvh::kDeepest + WideNode::kLanes];
        std::uint32_t depth = 0;
        std::uint32_t at = 0;
        for (;;) {
            const WideNode& node = bvh.node(at);
            tests += node.lanes;
            for (unsigned met = lanes.meets(node); met != 0; met &= met - 1) {
                const auto lane = static_cast<unsigned>(std::countr_zero(met));
                if (node.items[lane] == 0) {
                    stack[depth++] = node.child[lane];
                } else if (!visitLeaf(node.child[lane], node.items[lane])) {
                    walk.counters.volumeTests += tests;
                    return;
                }
            }
            if (depth == 0)
                break;
            at = stack[--depth];
        }
        walk.counters.volumeTests += tests;
    }

    // Whose walk it is: a ray's goes through a hierarchy nearer children first, for its
    // nearest hit; a probe's in any order, for its crossings.
    enum class Walker { ray, probe };

    // Of a leaf's `count` items from place `item`, the bits of those whose own test may
    // answer: a sphere's test that, run in lanes beside the leaf's other spheres, finds no hit
    // nearer than any the ray may still take (one above its nearest distance: the tie rule's
    // offer, see offer) or no crossing of the probe's segment is not made.
    template <Walker walker>
    unsigned leafMayAnswer(const LeafSpheres& spheres, std::uint32_t item,
                           std::uint32_t count) const {
        using Four = typename Lanes::Four;
        if constexpr (walker == Walker::probe)
            return spheresMayAnswer<Four, true>(spheres, item, count, walk.probe.origin,
                                                walk.probe.direction, walk.probe.lightDistance);
        else
            return spheresMayAnswer<Four, false>(spheres, item, count, walk.ray.origin,
                                                 walk.ray.direction, nextAbove(walk.ray.nearestT));
    }

    // Calls visit(id) for each item of a leaf with an id from `first` on whose test may
    // answer (leafMayAnswer, where the hierarchy has its spheres in lanes: `spheres` is not
    // null); the others count as tested. False when visit answers false.
    template <Walker walker, class Visit>
    [[gnu::always_inline]] bool visitLeafItems(const WideBvh& bvh, const LeafSpheres* spheres,
                                               std::uint32_t item, std::uint32_t count,
                                               const std::uint32_t& first, Visit&& visit) {
        if (spheres == nullptr) {
            for (const std::uint32_t id : bvh.items(item, count))
                if (id >= first && !visit(id))
                    return false;
            return true;
        }
        const unsigned mayAnswer = leafMayAnswer<walker>(*spheres, item, count);
        unsigned place = 0;
        for (const std::uint32_t id : bvh.items(item, count)) {
            const bool tested = (mayAnswer >> place++ & 1u) != 0;
            if (id < first)
                continue;
            if (!tested) {
                ++walk.counters.objectTests;
                continue;
            }
            if (!visit(id))
                return false;
        }
        return true;
    }

    // The segment's spheres in lanes, or null where its hierarchy has none.
    const LeafSpheres* lanesOf(std::size_t at) const {
        const LeafSpheres& spheres = data.leafSpheres[at];
        return spheres.empty() ? nullptr : &spheres;
    }

    // Calls visit(id) for each object of the segment, with an id from `first` on, that the
    // ray's segment may meet: those without a box in id order, then the hierarchy's; visit
    // answers false to stop. `first` may rise meanwhile.
    template <Walker walker = Walker::ray, class Visit>
    void candidates(std::size_t at, const std::uint32_t& first, Visit&& visit) {
        const std::uint32_t end = data.program.segments[at].endObject;
        const auto& everywhere = data.everywhere;
        const auto from = std::lower_bound(everywhere.begin(), everywhere.end(), first);
        for (auto it = from; it != everywhere.end() && *it < end; ++it)
            if (*it >= first && !visit(*it))
                return;
        const WideBvh& bvh = data.trees[at];
        const LeafSpheres* const spheres = lanesOf(at);
        // Over a large hierarchy the records are far apart in memory, and the tests one after
        // another would meet their misses one at a time: a leaf's are fetched together first.
        const bool fetchAhead = bvh.large();
        const auto visitLeaf = [&](std::uint32_t item, std::uint32_t count) {
            if (fetchAhead)
                for (const std::uint32_t id : bvh.items(item, count))
                    __builtin_prefetch(&data.program.recordOf(data.program.objects[id]));
            return visitLeafItems<walker>(bvh, spheres, item, count, first, visit);
        };
        if constexpr (walker == Walker::probe)
            traverseAnyOrder(bvh, visitLeaf);
        else
            traverse(bvh, visitLeaf);
    }

    // The nearest hit of the ray, segment by segment.
    void nearestInSegments() {
        for (std::size_t at = 0; at < data.program.segments.size(); ++at) {
            if (data.program.segments[at].guarded == WalkSegment::kUnguarded)
                nearestInStretch(at);
            else
                nearestGuarded(at);
        }
    }

    // The nearest hit among the objects of a segment walked whatever the ray.
    void nearestInStretch(std::size_t at) {
        StretchVisit visit{*this, data.program.segments[at].firstObject};
        candidates(at, visit.first, visit);
    }

    // The nearest hit among the objects of a guarded stretch that the chain walk walks (see
    // GuardedVisit).
    void nearestGuarded(std::size_t at) {
        GuardedVisit visit(*this, at);
        candidates(at, visit.first, visit);
    }

    // A nearest-hit walk's visit of the objects of a segment walked whatever the ray.
    struct StretchVisit {
        Search& search;
        std::uint32_t first;

        StretchVisit(Search& walker, std::uint32_t firstObject)
            : search(walker), first(firstObject) {}

        [[gnu::always_inline]] bool operator()(std::uint32_t id) {
            search.offer(id);
            return true;
        }
    };

    // A nearest-hit walk's visit of the objects of a guarded stretch. An object's hit is kept
    // when a decision at or before its position enters, and undone when none does; the
    // decisions are asked only then. Objects below `first` need not be visited.
    struct GuardedVisit {
        Search& search;
        const GuardedStretch& stretch;
        Admission admission;
        std::uint32_t first;

        GuardedVisit(Search& walker, std::size_t at)
            : search(walker),
              stretch(walker.data.program.guarded[walker.data.program.segments[at].guarded]),
              admission{&stretch, 0, stretch.positions(), walker.walk.ray.nearestT},
              first(walker.data.program.segments[at].firstObject) {}

        [[gnu::always_inline]] bool operator()(std::uint32_t id) {
            if (id >= stretch.starts[admission.entering]) {
                search.offer(id);
                return true;
            }
            if (id < first)
                return true;
            // Behind one decision it is asked at once: it costs a test, where undoing hits
            // would cost a copy before every object's.
            if (stretch.positions() == 1) {
                if (search.template admits<false>(admission, 0))
                    search.offer(id);
                else
                    first = stretch.starts[admission.lowest];
                return true;
            }
            const HitFields before = HitFields::of(search.walk.ray);
            const std::uint32_t bestBefore = search.bestObject;
            if (!search.offer(id) ||
                search.template admits<false>(admission, stretch.positionOf(id)))
                return true;
            before.restore(search.walk.ray);
            search.bestObject = bestBefore;
            search.ray.setLimit(before.nearestT);
            first = stretch.starts[admission.lowest];
            return true;
        }
    };

    // Gathers the crossings of the objects of a segment (those with ids [first, end), or the
    // guarded stretch's that the chain walk walks), other than the one lit.
    Stretch shadowInSegment(std::size_t at, Crossing* gathered, std::uint32_t& count) {
        const WalkSegment& segment = data.program.segments[at];
        const RecordHead* const lit = walk.ray.hitObject;
        const GuardedStretch* const stretch = segment.guarded == WalkSegment::kUnguarded
                                                  ? nullptr
                                                  : &data.program.guarded[segment.guarded];
        Admission admission{stretch, 0, stretch != nullptr ? stretch->positions() : 0,
                            walk.probe.lightDistance};
        std::uint32_t first = segment.firstObject;
        Stretch outcome = Stretch::passed;
        candidates<Walker::probe>(at, first, [&](std::uint32_t id) {
            const WalkObject& object = data.program.objects[id];
            const RecordHead& record = data.program.recordOf(object);
            if (&record == lit || id < first)
                return true;
            ++walk.counters.objectTests;
            const int crossings = crossingsOf(data, walk, id, object, record);
            if (crossings == 0)
                return true;
            if (stretch != nullptr && id < stretch->starts[admission.entering] &&
                !admits<true>(admission, stretch->positionOf(id))) {
                first = stretch->starts[admission.lowest];
                return true;
            }
            const double transmission = data.program.materialOf(object).transmission;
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
        });
        return outcome;
    }

    template <bool forShadow>
    bool enters(const Admission& admission, std::uint32_t position) {
        return decisionEnters<forShadow>(walk, admission, position);
    }

    // Whether the chain walk walks the objects at `position`: whether a decision at or before
    // it enters. What is learnt is kept.
    template <bool forShadow>
    bool admits(Admission& admission, std::uint32_t position) {
        if (position >= admission.entering)
            return true;
        if (position < admission.lowest)
            return false;
        // Its own decision first: the ray met one of its objects, so it most likely enters.
        std::uint32_t found = enters<forShadow>(admission, position) ? position : kNone;
        if (found == kNone && position > admission.lowest)
            found = anyEntering<forShadow>(admission, admission.lowest, position);
        if (found != kNone) {
            admission.entering = found;
            return true;
        }
        admission.lowest = position + 1;
        return false;
    }

    // A position in [from, to) whose decision enters, or kNone.
    template <bool forShadow>
    std::uint32_t anyEntering(const Admission& admission, std::uint32_t from, std::uint32_t to) {
        const GuardedStretch& stretch = *admission.stretch;
        const WideBvh& bvh = stretch.volumes;
        if (bvh.empty() && stretch.everywhere.empty()) {
            for (std::uint32_t p = to; p-- > from;)
                if (enters<forShadow>(admission, p))
                    return p;
            return kNone;
        }
        const auto& everywhere = stretch.everywhere;
        for (auto it = std::lower_bound(everywhere.begin(), everywhere.end(), from);
             it != everywhere.end() && *it < to; ++it)
            if (enters<forShadow>(admission, *it))
                return *it;
        if (bvh.empty())
            return kNone;
        // The hierarchy's boxes are met with the decisions' limit, not the shorter one of a
        // nearest hit found since, and as boxes of decisions, which enter rather than hit. (A
        // ray's lanes may not be made yet; a probe's always are.)
        if constexpr (!forShadow) {
            lanes.prepare();
            ray.setLimit(admission.limit);
            ray.reportHits(false);
        }
        std::uint32_t found = kNone;
        std::uint32_t stack[(WideNode::kLanes - 1) * WideBvh::kDeepest + WideNode::kLanes];
        std::uint32_t depth = 0;
        stack[depth++] = 0;
        while (depth > 0 && found == kNone) {
            const std::uint32_t at = stack[--depth];
            const WideNode& node = bvh.node(at);
            const WideIds& ids = bvh.idsOf(at);
            const unsigned wanted = ((1u << node.lanes) - 1u) & ids.overlapping(from, to);
            walk.counters.volumeTests += static_cast<unsigned>(std::popcount(wanted));
            const unsigned met = wanted == 0 ? 0u : lanes.meets(node) & wanted;
            for (unsigned lane = 0; lane < node.lanes && found == kNone; ++lane) {
                if ((met >> lane & 1u) == 0)
                    continue;
                if (node.items[lane] == 0) {
                    stack[depth++] = node.child[lane];
                    continue;
                }
                for (const std::uint32_t position : bvh.items(node.child[lane], node.items[lane]))
                    if (position >= from && position < to &&
                        enters<forShadow>(admission, position)) {
                        found = position;
                        break;
                    }
            }
        }
        if constexpr (!forShadow) {
            ray.setLimit(walk.ray.nearestT);
            ray.reportHits(true);
        }
        return found;
    }
};

// Starts a nearest-hit walk; false for a ray the walks cannot bound, which the chain walk has
// answered.
bool startsNearest(const WalkData& data, WalkState& walk) {
    RayState& ray = walk.ray;
    if (!CullingRay::tame(ray.origin, ray.direction)) {
        intersectWalk(data.chainHead, walk);
        return false;
    }
    ray.nearestT = kInfinity;
    ray.hitObject = nullptr;
    walk.currentMaterial = nullptr;
    return true;
}

template <class Lanes>
void nearestOf(const WalkData& data, WalkState& walk) noexcept {
    if (!startsNearest(data, walk))
        return;
    RayState& ray = walk.ray;
    Search<Lanes> search(data, walk, ray.origin, ray.direction);
    search.ray.reportHits(true);
    search.nearestInSegments();
}

template <class Lanes>
double shadowOf(const WalkData& data, WalkState& walk) noexcept {
    ShadowProbe& probe = walk.probe;
    if (!CullingRay::tame(probe.origin, probe.direction) || !std::isfinite(probe.lightDistance))
        return shadowWalk(data.chainHead, walk);
    const double startTransmission = probe.transmission;
    walk.currentMaterial = walk.ray.hitMaterial;
    LastBlockers& blockers = walk.blockers;
    if (blockers.owner != &data) {
        blockers.owner = &data;
        blockers.count = 0;
        blockers.replaced = 0;
    }
    unsigned light = 0;
    while (light < blockers.count && !(blockers.light[light] == probe.origin)) ++light;
    // A blocker that fails once is dropped until a probe from its light is blocked again: where
    // probes pass, none is tried. A probe it blocks needs no walk set up; the chain walk, which
    // stops at the first opaque crossing it meets, gives 0 for it too, however long its
    // direction.
    if (light < blockers.count && blockers.object[light] != kNone) {
        if (lastBlockerBlocks(data, walk, blockers.object[light]))
            return 0.0;
        blockers.object[light] = kNone;
    }
    Search<Lanes> search(data, walk, probe.origin, probe.direction);
    if (search.ray.hopeless())
        return shadowWalk(data.chainHead, walk);
    search.ray.setLimit(probe.lightDistance);
    Crossing gathered[kMostGathered];
    for (std::size_t at = 0; at < data.program.segments.size(); ++at) {
        std::uint32_t count = 0;
        const Stretch outcome = search.shadowInSegment(at, gathered, count);
        if (outcome == Stretch::blocked) {
            if (light == blockers.count) {
                light = blockers.count < LastBlockers::kLights
                            ? blockers.count++
                            : blockers.replaced++ % LastBlockers::kLights;
                blockers.light[light] = probe.origin;
            }
            blockers.object[light] = search.blocker;
            return 0.0;
        }
        if (outcome == Stretch::crowded) {
            probe.transmission = startTransmission;
            return shadowWalk(data.chainHead, walk);
        }
        std::sort(gathered, gathered + count,
                  [](const Crossing& a, const Crossing& b) { return a.object < b.object; });
        for (std::uint32_t i = 0; i < count; ++i)
            for (std::uint32_t c = 0; c < gathered[i].count; ++c)
                probe.transmission *= gathered[i].transmission;
    }
    return probe.transmission;
}

template <class Lanes>
void nearestRoute(const void* data, WalkState& walk) noexcept {
    nearestOf<Lanes>(*static_cast<const WalkData*>(data), walk);
}

template <class Lanes>
double shadowRoute(const void* data, WalkState& walk) noexcept {
    return shadowOf<Lanes>(*static_cast<const WalkData*>(data), walk);
}

template <class Lanes>
unsigned meetsLanesOf(const CullingRay& ray, const WideNode& node, double* tNear) noexcept {
    return CullingLanes<Lanes>(ray).meets(node, tNear);
}

}  // namespace

}  // namespace morvante
