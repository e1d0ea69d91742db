// Plain unsigned decimal digits: no sign, no leading zeros, "0" for zero.
#pragma once

#include <cstdint>
#include <string_view>

namespace morvante {

class DecimalDigits {
   public:
    // Two digits per division by 100, laid out from the most significant pair; the only
    // leading zero that can occur, in the first pair, is dropped.
    std::string_view of(std::uint32_t value) {
        char* at = digits_ + sizeof digits_;
        do {
            const std::uint32_t pair = value % 100;
            value /= 100;
            *--at = static_cast<char>('0' + pair % 10);
            *--at = static_cast<char>('0' + pair / 10);
        } while (value != 0);
        if (*at == '0' && at + 1 != digits_ + sizeof digits_)
            ++at;
        return {at, static_cast<std::size_t>(digits_ + sizeof digits_ - at)};
    }

   private:
    char digits_[10];
};

}  // namespace morvante
