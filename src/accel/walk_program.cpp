// The chain as the accelerated walks follow it: stretches of objects, some behind decisions.
#include "accel/walk_program.h"

#include <algorithm>
#include <functional>
#include <limits>

#include "accel/record_kinds.h"

namespace morvante {

namespace {

// A material or object record at its place in the chain, as the parser placed them.
struct Placed {
    const RecordHead* head;
    bool object;
    std::uint32_t objectsBefore;  // objects placed before it: an object's own id
};

// The kind of a bounding volume, or nullptr.
const RecordKind* volumeKind(const RecordHead& record) {
    const RecordKind* kind = kindOf(record);
    return kind != nullptr && kind->group != nullptr ? kind : nullptr;
}

bool knownObject(const RecordOps& ops) {
    return ops.role == RecordRole::object && ops.next != nullptr && ops.crossings != nullptr &&
           ops.cullingBox != nullptr && ops.bytes != nullptr;
}

// The objects a walk visits from a record on, until it leaves the records as placed.
struct Stretch {
    std::uint32_t first = 0;
    std::uint32_t end = 0;
    const RecordHead* after = nullptr;  // the record the walk goes on with
};

class Compiler {
   public:
    Compiler(const std::byte* chainStart, const std::byte* placedEnd)
        : chainStart_(chainStart), placedEnd_(placedEnd) {}

    bool compile(const RecordHead* chainHead, WalkProgram& program);

   private:
    bool readChain(WalkProgram& program);
    bool readRecords(WalkProgram& program);
    std::optional<Stretch> stretchFrom(const RecordHead* record) const;
    const RecordHead* addGuarded(const RecordHead* first, WalkProgram& program);
    std::uint32_t offsetOf(const RecordHead* record) const {
        return static_cast<std::uint32_t>(reinterpret_cast<const std::byte*>(record) - chainStart_);
    }

    const std::byte* chainStart_;
    const std::byte* placedEnd_;
    std::vector<Placed> placed_;         // the chain's records in order, the ChainEnd last
    std::vector<std::uint32_t> runEnd_;  // the last record of the stretch from each one
    const RecordHead* chainEnd_ = nullptr;
};

// The records from the chain's start to its end, back to back as placed, in chain order.
bool Compiler::readChain(WalkProgram& program) {
    // Counted first, so that the tables take no more room than they need.
    std::size_t records = 0;
    std::size_t objects = 0;
    for (const std::byte* at = chainStart_; at < placedEnd_; ++records) {
        const auto* head = reinterpret_cast<const RecordHead*>(at);
        if (head->ops == &chainEndOps || head->ops->bytes == nullptr)
            break;
        objects += head->ops->role == RecordRole::object ? 1 : 0;
        at += head->ops->bytes(*head);
    }
    placed_.reserve(records + 1);
    program.objects.reserve(objects);
    return readRecords(program);
}

bool Compiler::readRecords(WalkProgram& program) {
    constexpr std::ptrdiff_t kFarthest = std::numeric_limits<std::uint32_t>::max() & ~7u;
    if (placedEnd_ - chainStart_ > kFarthest)
        return false;  // offsets would not fit
    program.base = chainStart_;
    const MaterialRecord* material = nullptr;
    std::uint32_t objects = 0;
    for (const std::byte* at = chainStart_; at < placedEnd_;) {
        const auto* head = reinterpret_cast<const RecordHead*>(at);
        const RecordOps& ops = *head->ops;
        if (&ops == &chainEndOps) {
            chainEnd_ = head;
            placed_.push_back({head, false, objects});
            break;
        }
        if (&ops == &materialOps) {
            material = reinterpret_cast<const MaterialRecord*>(head);
            placed_.push_back({head, false, objects});
        } else if (knownObject(ops)) {
            if (material == nullptr)
                return false;
            placed_.push_back({head, true, objects});
            program.objects.push_back({offsetOf(head), offsetOf(&material->head)});
            ++objects;
        } else {
            return false;
        }
        at += ops.bytes(*head);
    }
    if (chainEnd_ == nullptr)
        return false;
    // A stretch goes on from a record to the one placed after it while the walk's link leads
    // there: a material record always does; an object unless its next was relinked.
    runEnd_.resize(placed_.size());
    const std::uint32_t last = static_cast<std::uint32_t>(placed_.size()) - 1;
    runEnd_[last] = last;
    for (std::uint32_t i = last; i-- > 0;) {
        const Placed& p = placed_[i];
        const RecordHead* link = p.object ? p.head->ops->next(*p.head) : placed_[i + 1].head;
        const bool onward = link == placed_[i + 1].head && i + 1 != last;
        runEnd_[i] = onward ? runEnd_[i + 1] : i;
    }
    return true;
}

std::optional<Stretch> Compiler::stretchFrom(const RecordHead* record) const {
    if (record == nullptr || record == chainEnd_)
        return std::nullopt;
    // Records were placed at rising addresses.
    const auto place = std::lower_bound(
        placed_.begin(), placed_.end(), record,
        [](const Placed& p, const RecordHead* r) { return std::less<>()(p.head, r); });
    if (place == placed_.end() || place->head != record)
        return std::nullopt;  // a link into the middle of a record, or out of the chain
    const auto first = static_cast<std::uint32_t>(place - placed_.begin());
    // The objects of a stretch take the material before them in the chain; a stretch that
    // began with an object would take the walk's material of the moment instead.
    if (placed_[first].object)
        return std::nullopt;
    const std::uint32_t last = runEnd_[first];
    const Placed& end = placed_[last];
    Stretch stretch;
    stretch.first = placed_[first].objectsBefore;
    stretch.end = end.objectsBefore + (end.object ? 1 : 0);
    stretch.after = end.object ? end.head->ops->next(*end.head) : placed_[last + 1].head;
    return stretch;
}

// The decisions from `first` on that pass to one another, as one guarded stretch; the record
// the walk goes on with after it, or nullptr when they do not form one.
const RecordHead* Compiler::addGuarded(const RecordHead* first, WalkProgram& program) {
    GuardedStretch guarded;
    std::uint32_t end = 0;
    const RecordHead* after = nullptr;
    const RecordHead* at = first;
    for (const RecordKind* kind; at != nullptr && (kind = volumeKind(*at)) != nullptr;) {
        // A volume's two answers: group when entered, next when passed.
        const Guard guard{at, kind->group(*at)};
        const RecordHead* const next = kind->passed(*at);
        const std::optional<Stretch> entered = stretchFrom(guard.group);
        if (!entered)
            return nullptr;
        if (guarded.guards.empty()) {
            end = entered->end;
            after = entered->after;
        } else if (entered->end != end || entered->after != after ||
                   entered->first <= guarded.starts.back()) {
            return nullptr;
        }
        guarded.guards.push_back(guard);
        guarded.starts.push_back(entered->first);
        at = next;
        if (guarded.guards.size() > placed_.size())
            return nullptr;  // the decisions pass round in a ring
    }
    // Where none enters: on at the same place, or through the last stretch of the same end.
    if (at != after) {
        const std::optional<Stretch> passed = stretchFrom(at);
        if (!passed || passed->end != end || passed->after != after ||
            passed->first <= guarded.starts.back())
            return nullptr;
        guarded.starts.push_back(passed->first);
    } else {
        guarded.starts.push_back(end);
    }
    if (guarded.starts.front() > end || guarded.starts.back() > end)
        return nullptr;
    guarded.startsIndex = RisingIds(guarded.starts);
    WalkSegment segment;
    segment.firstObject = guarded.starts.front();
    segment.endObject = end;
    segment.guarded = static_cast<std::uint32_t>(program.guarded.size());
    program.segments.push_back(segment);
    program.guarded.push_back(std::move(guarded));
    return after;
}

bool Compiler::compile(const RecordHead* chainHead, WalkProgram& program) {
    if (!readChain(program))
        return false;
    // Every segment lies after the one before it in chain order, so the walk ends.
    std::uint32_t reached = 0;
    std::size_t steps = 0;
    for (const RecordHead* at = chainHead; at != chainEnd_;) {
        if (at == nullptr || ++steps > placed_.size())
            return false;
        WalkSegment added;
        if (volumeKind(*at) != nullptr) {
            at = addGuarded(at, program);
            if (at == nullptr)
                return false;
            added = program.segments.back();
        } else {
            const std::optional<Stretch> stretch = stretchFrom(at);
            if (!stretch)
                return false;
            added = {stretch->first, stretch->end, WalkSegment::kUnguarded};
            program.segments.push_back(added);
            at = stretch->after;
        }
        if (added.firstObject < reached || added.endObject < added.firstObject)
            return false;
        reached = added.endObject;
        // An empty stretch adds nothing: a walk through it only goes on.
        if (added.firstObject == added.endObject)
            program.segments.pop_back();
    }
    return true;
}

}  // namespace

std::optional<WalkProgram> WalkProgram::compile(const std::byte* chainStart,
                                                const std::byte* placedEnd,
                                                const RecordHead* chainHead) {
    WalkProgram program;
    Compiler compiler(chainStart, placedEnd);
    if (!compiler.compile(chainHead, program))
        return std::nullopt;
    return program;
}

}  // namespace morvante
