// A 64-bit checksum of a stream of bytes (FNV-1a), to tell one input from another.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace morvante {

// Not a defence against a forger: it tells apart the scene files and switch sets a user may
// mix up, which differ in many bytes or in their length.
class ByteDigest {
   public:
    void add(const std::byte* bytes, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            state_ ^= static_cast<std::uint8_t>(bytes[i]);
            state_ *= kPrime;
        }
    }
    void add(std::string_view text) {
        add(reinterpret_cast<const std::byte*>(text.data()), text.size());
    }
    std::uint64_t value() const { return state_; }

   private:
    static constexpr std::uint64_t kOffsetBasis = 0xCBF29CE484222325u;
    static constexpr std::uint64_t kPrime = 0x100000001B3u;
    std::uint64_t state_ = kOffsetBasis;
};

}  // namespace morvante
