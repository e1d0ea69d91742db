// The console: every byte the user sees goes out through here, exactly as given.
#include "run/console.h"

#include <langinfo.h>
#include <unistd.h>

#include <clocale>
#include <cstring>

#include "io/platform_files.h"
#include "run/decimal.h"

namespace morvante {

Console Console::standardOutput() {
    bool utf8 = false;
    if (isatty(STDOUT_FILENO) == 1) {
        // Only the character set is asked for; nothing else of the locale is used.
        const char* previous = std::setlocale(LC_CTYPE, "");
        utf8 = previous != nullptr && std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
        std::setlocale(LC_CTYPE, "C");
    }
    return Console(STDOUT_FILENO, utf8);
}

void Console::write(std::string_view bytes) {
    if (!utf8Terminal_) {
        send(bytes);
        return;
    }
    std::string shown;
    for (const char c : bytes) {
        if (c == kDotRule)
            shown += "\u2219";
        else
            shown += c;
    }
    send(shown);
}

void Console::line(std::string_view text) {
    write(text);
    write(kLineEnd);
}

void Console::rule(char fill) {
    line(std::string(31, fill));
}

void Console::printDecimal(std::uint32_t value) {
    DecimalDigits digits;
    write(digits.of(value));
}

void Console::send(std::string_view bytes) {
    if (discard_)
        return;
    if (capture_ != nullptr) {
        capture_->append(bytes);
        return;
    }
    // A console that cannot be written to has nobody to tell; the run goes on regardless.
    writeAll(fd_, bytes);
}

}  // namespace morvante
