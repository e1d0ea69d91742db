// The one file buffer: a slice of the scene file while parsing, the image file afterwards.
#pragma once

#include <cstddef>
#include <cstdint>

#include "io/byte_digest.h"
#include "io/byte_sink.h"
#include "io/platform_files.h"

namespace morvante {

inline constexpr std::uint32_t kMinimumCapacity = 512;
inline constexpr std::uint32_t kMaximumCapacity = 32768;

// The host's preferred transfer size rounded down to a multiple of 512, within 512..32768.
std::uint32_t bufferCapacityFor(std::uint32_t preferredTransferSize);

// Told of a write that moved fewer bytes than asked. It ends the run and does not return.
struct ShortWriteSeam {
    void (*handler)(void* context) = nullptr;
    void* context = nullptr;
};

// `start` holds capacity + 2 bytes: after a short load the end marker (LF, 0x1A) follows the
// data, and may take the byte of room after `end`. capacity is even, 512 at least. The buffer
// moves bytes to and from whatever file `currentFile` names at the time (the run owns it).
class IoBuffer {
   public:
    IoBuffer(std::byte* start, std::uint32_t capacity, const FileSystem& files,
             const int& currentFile, ShortWriteSeam onShortWrite);

    std::uint32_t capacity() const { return capacity_; }
    std::byte* start() const { return start_; }
    std::byte* cursor() const { return cursor_; }

    // The seam in force; a phase may put its own in front (and must put the old one back).
    ShortWriteSeam shortWriteSeam() const { return onShortWrite_; }
    void setShortWriteSeam(ShortWriteSeam seam) { onShortWrite_ = seam; }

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
    // The bytes loaded and not yet taken are [cursor(), loadedEnd()), the end marker included
    // once it is there; a reader that scans ahead takes them by moving the cursor.
    std::byte* loadedEnd() const { return limit_; }
    void advanceTo(std::byte* at) { cursor_ = at; }

    // The bytes not yet taken and the rest of the file, moved to `into` (`room` bytes, at
    // least 2) with the end marker after them, as loads would give them (the digest sees each
    // byte). Returns how many bytes it placed; `whole` tells whether the end marker is among
    // them, or the file goes on past `room` - 2 bytes and a later call takes more. Once whole,
    // the input has ended here and nothing more is loaded.
    std::size_t takeRest(std::byte* into, std::size_t room, bool& whole);
    // A buffer over `start` (capacity + 2 bytes) that holds `bytes` bytes of input already, the
    // end marker last among them, on the same file and seam as this one; it loads nothing.
    IoBuffer holding(std::byte* start, std::uint32_t capacity, std::uint32_t bytes) const;
    // The current file's length as the host gives it; 0 when it does not say.
    std::uint64_t fileSize() const {
        return files_.size != nullptr ? files_.size(currentFile_) : 0;
    }

    // Every byte loaded from now on is added to `digest` (nullptr: none is kept).
    void setInputDigest(ByteDigest* digest) { inputDigest_ = digest; }
    // Loads the rest of the file, so that a digest covers all of it: the reader stops at the
    // first control byte, which may stand before the file's end.
    void readToEnd() {
        while (!inputEnded_) refill();
    }

    // Output: the image file begins afresh; whatever input left here is disregarded.
    void setUpOutput() { cursor_ = start_; }
    // Whole and last writes go to `sink` instead of the current file (an encoder that turns
    // the image file's bytes into another format); an empty sink restores the file.
    void setOutputSink(ByteSink sink) { sink_ = sink; }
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
    // A short write, for whatever cause, goes to the seam, which ends the run; errno then
    // holds what the host reported, or 0 when it reported nothing.
    void writeOrFail(std::uint32_t count);

    std::byte* start_;
    std::byte* end_;
    std::byte* cursor_;
    std::byte* limit_;  // where takeByte loads again: end_, or past the marker after a short load
    std::uint32_t capacity_;
    bool inputEnded_ = false;  // a load came up short: the file has no more
    ByteDigest* inputDigest_ = nullptr;
    const FileSystem& files_;
    const int& currentFile_;
    ShortWriteSeam onShortWrite_;
    ByteSink sink_;
};

}  // namespace morvante
