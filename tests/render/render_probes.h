// Test-only helpers of the rendering tests: a probe record kind and an image file in memory.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "io/io_buffer.h"
#include "render/medium_stack.h"
#include "run/console.h"
#include "run/finish_run.h"
#include "run/run_seams.h"
#include "scene/walk_state.h"
#include "support/test_scene.h"

namespace morvante::testing {

// What a probe record saw on one nearest-hit walk: each shadeRay runs exactly one walk, so
// the calls are the shadings in the order they began.
struct ProbeCall {
    Vec3 origin;
    Vec3 direction;
    std::uint32_t depth = 0;  // of the medium stack, when the log watches one
    std::array<const MaterialRecord*, MediumStack::kCapacity> entries{};
};

// Test-owned memory a probe record writes to.
struct ProbeLog {
    const MediumStack* media = nullptr;  // copied into every call when set
    std::vector<ProbeCall> calls;
    std::vector<bool> hits;  // walk i records a hit on the probe at distance 1 when hits[i]
};

// A chain record of the tests' own kind: it notes the walk's ray and goes on with its next.
struct ProbeRecord {
    RecordHead head;
    const RecordHead* next;
    ProbeLog* log;
};
static_assert(sizeof(ProbeRecord) % 8 == 0);

inline const RecordHead* probeIntersect(const RecordHead& self, WalkState& walk) noexcept {
    const auto& probe = reinterpret_cast<const ProbeRecord&>(self);
    ProbeLog& log = *probe.log;
    ProbeCall call{walk.ray.origin, walk.ray.direction};
    if (log.media != nullptr) {
        call.depth = log.media->depth;
        for (std::uint32_t i = 0; i < MediumStack::kCapacity; ++i)
            call.entries[i] = log.media->entries[i];
    }
    const std::size_t index = log.calls.size();
    log.calls.push_back(call);
    if (index < log.hits.size() && log.hits[index]) {
        walk.ray.nearestT = 1.0;
        walk.ray.hitObject = &self;
        walk.ray.hitMaterial = walk.currentMaterial;
        walk.ray.hitInside = 0;
    }
    return probe.next;
}

inline ShadowStep probeShadow(const RecordHead& self, WalkState&) noexcept {
    return {reinterpret_cast<const ProbeRecord&>(self).next, 0.0};
}

// Faces the incoming ray, so a hit on the probe shows its material's ambient colour.
inline Vec3 probeNormal(const RecordHead&, const RayState& ray) noexcept {
    return -ray.direction;
}

inline constexpr RecordOps probeOps = {probeIntersect, probeShadow, probeNormal,
                                       RecordRole::object};

// Places a probe at the arena's next free place; added before anything else it is the
// chain's head, and every walk meets it first.
inline ProbeRecord& addProbe(TestScene& scene, ProbeLog& log) {
    void* place = scene.arena().placeChainRecord(sizeof(ProbeRecord));
    if (place == nullptr) {
        ADD_FAILURE() << "test arena too small";
        std::abort();
    }
    auto* probe = new (place) ProbeRecord{{&probeOps}, nullptr, &log};
    probe->next = reinterpret_cast<const RecordHead*>(probe + 1);
    return *probe;
}

// An IoBuffer over test memory whose file is a byte vector: every write the buffer makes is
// appended, and its size noted. One capture at a time.
class ImageFileCapture {
   public:
    explicit ImageFileCapture(std::uint32_t capacity)
        : console_(&consoleBytes_),
          run_{console_, files_, endRun, kFileHandle},
          memory_(capacity + 2),
          buffer_(memory_.data(), capacity, run_.files, run_.currentFile, diskFullSeam(run_)) {
        if (active_ != nullptr)
            std::abort();
        active_ = this;
        buffer_.setUpOutput();
    }
    ~ImageFileCapture() { active_ = nullptr; }
    ImageFileCapture(const ImageFileCapture&) = delete;
    ImageFileCapture& operator=(const ImageFileCapture&) = delete;

    IoBuffer& buffer() { return buffer_; }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    const std::vector<std::size_t>& writes() const { return writes_; }

   private:
    static constexpr int kFileHandle = 7;

    static std::size_t write(int fd, const std::byte* from, std::size_t count) {
        EXPECT_EQ(fd, kFileHandle);
        for (std::size_t i = 0; i < count; ++i)
            active_->bytes_.push_back(static_cast<std::uint8_t>(from[i]));
        active_->writes_.push_back(count);
        return count;
    }
    [[noreturn]] static void endRun(int status) {
        ADD_FAILURE() << "the run ended with status " << status;
        std::abort();
    }

    inline static ImageFileCapture* active_ = nullptr;

    std::string consoleBytes_;
    Console console_;
    const FileSystem files_{nullptr, nullptr, nullptr, write, nullptr, nullptr, nullptr};
    RunServices run_;
    std::vector<std::byte> memory_;
    IoBuffer buffer_;
    std::vector<std::uint8_t> bytes_;
    std::vector<std::size_t> writes_;
};

inline std::uint64_t bitsOf(double value) {
    return std::bit_cast<std::uint64_t>(value);
}

// Component by component, bit for bit.
inline void expectSameBits(const Vec3& actual, const Vec3& expected) {
    EXPECT_EQ(bitsOf(actual.x), bitsOf(expected.x)) << actual.x << " vs " << expected.x;
    EXPECT_EQ(bitsOf(actual.y), bitsOf(expected.y)) << actual.y << " vs " << expected.y;
    EXPECT_EQ(bitsOf(actual.z), bitsOf(expected.z)) << actual.z << " vs " << expected.z;
}

inline void expectSameBits(const Color& actual, const Color& expected) {
    EXPECT_EQ(bitsOf(actual.red), bitsOf(expected.red)) << actual.red << " vs " << expected.red;
    EXPECT_EQ(bitsOf(actual.green), bitsOf(expected.green))
        << actual.green << " vs " << expected.green;
    EXPECT_EQ(bitsOf(actual.blue), bitsOf(expected.blue)) << actual.blue << " vs " << expected.blue;
}

}  // namespace morvante::testing
