// The one file buffer: a slice of the scene file while parsing, the image file afterwards.
#pragma once

#include <cstddef>
#include <cstdint>

#include "run/finish_run.h"

namespace morvante {

inline constexpr std::uint32_t kMinimumCapacity = 512;
inline constexpr std::uint32_t kMaximumCapacity = 32768;

// The host's preferred transfer size rounded down to a multiple of 512, within 512..32768.
std::uint32_t bufferCapacityFor(std::uint32_t preferredTransferSize);

// `start` holds capacity + 2 bytes: after a short load the end marker (LF, 0x1A) follows the
// data, and may take the byte of room after `end`. capacity is even, 512 at least.
class IoBuffer {
   public:
    IoBuffer(std::byte* start, std::uint32_t capacity, RunServices& run);

    std::uint32_t capacity() const { return capacity_; }
    std::byte* start() const { return start_; }
    std::byte* cursor() const { return cursor_; }
    RunServices& run() const { return run_; }

    // Input: the buffer counts as empty, so the first byte taken loads it.
    void setUpInput();
    std::uint8_t takeByte() {
        if (cursor_ == limit_)
            refill();
        return static_cast<std::uint8_t>(*cursor_++);
    }
    // Loads up to capacity bytes from the current file; a short load gets the end marker,
    // after which the reader meets 0x1A and never asks for another load.
    void refill();

    // Output: the image file begins afresh; whatever input left here is disregarded.
    void setUpOutput() { cursor_ = start_; }
    void skipHeader(std::uint32_t bytes) { cursor_ = start_ + bytes; }
    void putWord(std::uint8_t first, std::uint8_t second) {
        cursor_[0] = static_cast<std::byte>(first);
        cursor_[1] = static_cast<std::byte>(second);
        cursor_ += 2;
        if (cursor_ == end_) {
            flushWhole();
            cursor_ = start_;
        }
    }
    void flushWhole() { writeOrFail(capacity_); }
    void flushRest(std::uint32_t count) { writeOrFail(count); }
    std::uint32_t pending() const { return static_cast<std::uint32_t>(cursor_ - start_); }

   private:
    // A short write, for whatever cause, ends the run with "Disk full!".
    void writeOrFail(std::uint32_t count);

    std::byte* start_;
    std::byte* end_;
    std::byte* cursor_;
    std::byte* limit_;  // where takeByte loads again: end_, or past the marker after a short load
    std::uint32_t capacity_;
    RunServices& run_;
};

}  // namespace morvante
