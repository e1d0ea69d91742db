// The line reader: delivers each line of the scene text that holds something.
#include "input/line_reader.h"

#include <cstdlib>

namespace morvante {

namespace {

constexpr std::uint8_t kBlank = 0x20;
constexpr std::uint8_t kTab = 0x09;
constexpr std::uint8_t kLineFeed = 0x0A;
constexpr std::uint8_t kCarriageReturn = 0x0D;
constexpr std::uint8_t kEndOfFile = 0x1A;
constexpr std::uint8_t kComment = '#';

}  // namespace

LineResult LineReader::readLine() {
    if (ended_)
        return LineResult::endOfInput;
    for (;;) {
        length_ = 0;
        std::uint8_t byte = input_.takeByte();
        while (byte == kBlank || byte == kTab) byte = input_.takeByte();
        for (;; byte = input_.takeByte()) {
            if (byte == kCarriageReturn)
                continue;
            if (byte == kTab)
                byte = kBlank;
            if (!store(byte)) {
                // Too long for the line buffer: reported as the line it is.
                ++lineNumber_;
                abortAtLine("a line of at most 223 characters before its comment or line end");
            }
            if (byte == kLineFeed)
                break;
            if (byte == kComment) {
                // Only the line end or the end of the input count inside a comment.
                do byte = input_.takeByte();
                while (byte != kLineFeed && byte != kEndOfFile);
                if (byte == kEndOfFile)
                    return endInput(byte);
                break;
            }
            if (byte < 0x1B)
                return endInput(byte);  // a control byte ends the input here
        }
        ++lineNumber_;
        if (length_ > 1)
            return LineResult::line;
        // Only the LF, or only a "#": an empty line, counted and skipped.
    }
}

bool LineReader::store(std::uint8_t byte) {
    if (length_ == kCapacity)
        return false;
    bytes_[length_++] = byte;
    return true;
}

void LineReader::abortAtLine(std::string_view reason) const {
    onSyntaxError_.handler(onSyntaxError_.context, {lineNumber_, line(), reason, ended_});
    std::abort();  // the seam ends the run
}

}  // namespace morvante
