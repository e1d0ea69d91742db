// The chain as the accelerated walks follow it: runs of objects between bounding decisions.
#include "accel/walk_program.h"

#include <algorithm>
#include <functional>
#include <unordered_map>

#include "accel/bounding_box.h"
#include "accel/bounding_sphere.h"

namespace morvante {

namespace {

// Rows of decisions shorter than this are decided one by one, as the chain walk does.
constexpr std::size_t kShortestSearchedRow = 8;

// A material or object record at its place in the chain, as the parser placed them.
struct Placed {
    const RecordHead* head;
    bool object;
    std::uint32_t objectsBefore;  // objects placed before it: an object's own id
};

bool isVolume(const RecordHead& record) {
    return record.ops == &boundingSphereOps || record.ops == &boundingBoxOps;
}

// A volume's two answers: group when entered, next when passed.
template <class Volume>
void readVolume(const RecordHead& record, const RecordHead*& group, const RecordHead*& next) {
    const auto& volume = reinterpret_cast<const Volume&>(record);
    group = volume.group;
    next = volume.next;
}

bool knownObject(const RecordOps& ops) {
    return ops.role == RecordRole::object && ops.next != nullptr && ops.crossings != nullptr &&
           ops.cullingBox != nullptr && ops.bytes != nullptr;
}

class Compiler {
   public:
    Compiler(const std::byte* chainStart, const std::byte* placedEnd)
        : chainStart_(chainStart), placedEnd_(placedEnd) {}

    bool compile(const RecordHead* chainHead, WalkProgram& program);

   private:
    bool readChain(WalkProgram& program);
    bool readRecords(WalkProgram& program);
    std::uint32_t stepFor(const RecordHead* record, WalkProgram& program);
    bool fillStep(const RecordHead* record, std::uint32_t at, WalkProgram& program);
    void formRows(WalkProgram& program);

    const std::byte* chainStart_;
    const std::byte* placedEnd_;
    std::vector<Placed> placed_;         // the chain's records in order, the ChainEnd last
    std::vector<std::uint32_t> runEnd_;  // the last record of the stretch from each one
    std::unordered_map<const RecordHead*, std::uint32_t> stepOf_;
    std::vector<const RecordHead*> pending_;  // records whose steps are still to fill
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
            placed_.push_back({head, true, objects});
            program.objects.push_back({head, material});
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

std::uint32_t Compiler::stepFor(const RecordHead* record, WalkProgram& program) {
    const auto [found, added] =
        stepOf_.emplace(record, static_cast<std::uint32_t>(program.steps.size()));
    if (added) {
        program.steps.emplace_back();
        pending_.push_back(record);
    }
    return found->second;
}

bool Compiler::fillStep(const RecordHead* record, std::uint32_t at, WalkProgram& program) {
    if (record == nullptr)
        return false;
    if (record == chainEnd_) {
        program.steps[at].kind = WalkStep::Kind::end;
        return true;
    }
    if (isVolume(*record)) {
        const RecordHead* group = nullptr;
        const RecordHead* next = nullptr;
        if (record->ops == &boundingSphereOps)
            readVolume<BoundingSphereRecord>(*record, group, next);
        else
            readVolume<BoundingBoxRecord>(*record, group, next);
        const std::uint32_t enter = stepFor(group, program);
        const std::uint32_t pass = stepFor(next, program);
        WalkStep& step = program.steps[at];
        step.kind = WalkStep::Kind::decision;
        step.volume = record;
        step.group = group;
        step.enter = enter;
        step.next = pass;
        return true;
    }
    // Records were placed at rising addresses.
    const auto place = std::lower_bound(
        placed_.begin(), placed_.end(), record,
        [](const Placed& p, const RecordHead* r) { return std::less<>()(p.head, r); });
    if (place == placed_.end() || place->head != record)
        return false;  // a link into the middle of a record, or out of the chain
    const auto first = static_cast<std::uint32_t>(place - placed_.begin());
    // The objects of a stretch take the material before them in the chain; a stretch that
    // began with an object would take the walk's material of the moment instead.
    if (placed_[first].object)
        return false;
    const std::uint32_t last = runEnd_[first];
    const Placed& end = placed_[last];
    const RecordHead* after = end.object ? end.head->ops->next(*end.head) : placed_[last + 1].head;
    const std::uint32_t next = stepFor(after, program);
    WalkStep& step = program.steps[at];
    step.kind = WalkStep::Kind::run;
    step.firstObject = placed_[first].objectsBefore;
    step.endObject = end.objectsBefore + (end.object ? 1 : 0);
    step.next = next;
    return true;
}

// Rows of decisions, each passing to the next: a walk that meets one meets the rest of its row
// until one enters, with the same limit.
void Compiler::formRows(WalkProgram& program) {
    std::vector<WalkStep>& steps = program.steps;
    const auto isDecision = [&steps](std::uint32_t s) {
        return steps[s].kind == WalkStep::Kind::decision;
    };
    std::vector<std::uint32_t> passedFrom(steps.size(), 0);
    for (std::uint32_t s = 0; s < steps.size(); ++s)
        if (isDecision(s) && isDecision(steps[s].next))
            ++passedFrom[steps[s].next];
    std::vector<bool> placedInRow(steps.size(), false);
    const auto formRowFrom = [&](std::uint32_t head) {
        std::vector<std::uint32_t> row;
        std::uint32_t s = head;
        while (isDecision(s) && !placedInRow[s]) {
            placedInRow[s] = true;
            row.push_back(s);
            s = steps[s].next;
        }
        if (row.size() < kShortestSearchedRow)
            return;
        const auto index = static_cast<std::uint32_t>(program.rows.size());
        for (std::uint32_t position = 0; position < row.size(); ++position) {
            steps[row[position]].row = index;
            steps[row[position]].position = position;
        }
        DecisionRow& formed = program.rows.emplace_back();
        formed.steps = std::move(row);
        formed.exit = s;
    };
    for (std::uint32_t s = 0; s < steps.size(); ++s)
        if (isDecision(s) && passedFrom[s] == 0)
            formRowFrom(s);
}

bool Compiler::compile(const RecordHead* chainHead, WalkProgram& program) {
    if (!readChain(program))
        return false;
    program.start = stepFor(chainHead, program);
    while (!pending_.empty()) {
        const RecordHead* record = pending_.back();
        pending_.pop_back();
        if (!fillStep(record, stepOf_.at(record), program))
            return false;
    }
    formRows(program);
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
