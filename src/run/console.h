// The console: every byte the user sees goes out through here, exactly as given.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace morvante {

// Bytes of code page 437 with CR LF line ends. The rule byte 0xF9 is shown as U+2219 when the
// output is a UTF-8 terminal; everything else goes out unchanged.
class Console {
   public:
    // Standard output; decides once whether it is a UTF-8 terminal.
    static Console standardOutput();
    // Collects the bytes in `capture` instead, for tests.
    explicit Console(std::string* capture) : capture_(capture) {}
    // Takes every byte and shows none (--check).
    static Console discarding() {
        Console console(nullptr);
        console.discard_ = true;
        return console;
    }

    void write(std::string_view bytes);
    void line(std::string_view text);  // text, CR LF
    void rule(char fill);              // 31 fill characters, CR LF
    void printDecimal(std::uint32_t value);

   private:
    Console(int fd, bool utf8Terminal) : fd_(fd), utf8Terminal_(utf8Terminal) {}

    void send(std::string_view bytes);

    std::string* capture_ = nullptr;
    int fd_ = -1;
    bool utf8Terminal_ = false;
    bool discard_ = false;
};

inline constexpr char kDotRule = '\xF9';  // code page 437 "∙"
inline constexpr std::string_view kLineEnd = "\r\n";

}  // namespace morvante
