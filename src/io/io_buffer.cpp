// The one file buffer: a slice of the scene file while parsing, the image file afterwards.
#include "io/io_buffer.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace morvante {

// Moves bytes between one block of memory, supplied by the creator, and the current file. On
// input, cursor_ to limit_ spans the bytes still waiting: refill() loads the next slice, while
// takeRest() drains them and reads on into other memory, which holding() can wrap as input already
// loaded. On output, writeOrFail() sends bytes from the block's start to the sink or the file.
std::uint32_t bufferCapacityFor(std::uint32_t preferredTransferSize) {
    const std::uint32_t rounded = preferredTransferSize / kMinimumCapacity * kMinimumCapacity;
    if (rounded < kMinimumCapacity)
        return kMinimumCapacity;
    if (rounded > kMaximumCapacity)
        return kMaximumCapacity;
    return rounded;
}

IoBuffer::IoBuffer(std::byte* start, std::uint32_t capacity, const FileSystem& files,
                   const int& currentFile, ShortWriteSeam onShortWrite)
    : start_(start),
      end_(start + capacity),
      cursor_(end_),
      limit_(end_),
      capacity_(capacity),
      files_(files),
      currentFile_(currentFile),
      onShortWrite_(onShortWrite) {
    assert(capacity >= kMinimumCapacity && capacity % 2 == 0);
}

void IoBuffer::setUpInput() {
    cursor_ = end_;
    limit_ = end_;
    inputEnded_ = false;
}

// Only a short read ends the input, so a file that exactly fills the buffer gets its marker from
// the next refill, with n = 0. With n = capacity_ - 1 the marker's second byte lands at
// start_[capacity_], so the storage must reach one byte past the capacity.
void IoBuffer::refill() {
    const std::size_t n = files_.read(currentFile_, start_, capacity_);
    cursor_ = start_;
    if (inputDigest_ != nullptr)
        inputDigest_->add(start_, n);
    if (n < capacity_) {
        inputEnded_ = true;
        start_[n] = std::byte{0x0A};
        start_[n + 1] = std::byte{0x1A};
        limit_ = start_ + n + 2;
    }
}

std::size_t IoBuffer::takeRest(std::byte* into, std::size_t room, bool& whole) {
    std::size_t placed = 0;
    whole = false;
    const auto waiting = static_cast<std::size_t>(limit_ - cursor_);
    if (waiting > 0) {
        // Two bytes stay free for the end marker, so room must be at least 2 or the subtraction
        // wraps.
        const std::size_t moved = std::min(waiting, room - 2);
        std::memcpy(into, cursor_, moved);
        cursor_ += moved;
        placed = moved;
        if (moved < waiting)
            return placed;
        if (inputEnded_) {
            whole = true;  // the marker was the last of them
            return placed;
        }
    }
    // Filling the room exactly leaves whole false, even at the file's last byte: only a short read
    // shows the end.
    while (placed + 2 < room) {
        const std::size_t wanted = room - 2 - placed;
        const std::size_t n = files_.read(currentFile_, into + placed, wanted);
        if (inputDigest_ != nullptr)
            inputDigest_->add(into + placed, n);
        placed += n;
        if (n < wanted) {
            into[placed] = std::byte{0x0A};
            into[placed + 1] = std::byte{0x1A};
            placed += 2;
            inputEnded_ = true;
            whole = true;
            break;
        }
    }
    cursor_ = limit_;
    return placed;
}

IoBuffer IoBuffer::holding(std::byte* start, std::uint32_t capacity, std::uint32_t bytes) const {
    IoBuffer held(start, capacity, files_, currentFile_, onShortWrite_);
    held.cursor_ = start;
    held.limit_ = start + bytes;
    held.inputEnded_ = true;
    return held;
}

void IoBuffer::writeOrFail(std::uint32_t count) {
    if (count == 0)
        return;
    // A short write may set no error of its own, and the handler could then find a stale one.
    errno = 0;
    const std::size_t written =
        sink_ ? sink_(start_, count) : files_.write(currentFile_, start_, count);
    if (written >= count)
        return;
    onShortWrite_.handler(onShortWrite_.context);
    std::abort();  // the seam ends the run; nothing may be written after a short write
}

}  // namespace morvante
