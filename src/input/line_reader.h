// The line reader: delivers each line of the scene text that holds something.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "io/io_buffer.h"

namespace morvante {

enum class LineResult { line, endOfInput };

// What a line that breaks the format is reported with.
struct SyntaxError {
    std::uint32_t lineNumber;            // the line's number in the file, as the reader counts
    std::span<const std::uint8_t> line;  // its stored bytes (or the unfinished text)
    std::string_view reason;             // what the format asked for there
    bool inputEnded = false;             // the input had ended: `line` is the unfinished text
};

// Told of a syntax error. It ends the run and does not return.
struct SyntaxErrorSeam {
    void (*handler)(void* context, const SyntaxError& error) = nullptr;
    void* context = nullptr;
};

// A line is stored from its first character that is not a blank or tab, with CRs removed and
// tabs turned into blanks, ending with its LF, or with the "#" that began a comment.
class LineReader {
   public:
    static constexpr std::size_t kCapacity = 224;

    LineReader(IoBuffer& input, SyntaxErrorSeam onSyntaxError)
        : input_(input), onSyntaxError_(onSyntaxError) {}

    // After the end of the input the stored text is what was left unfinished, up to and
    // including the byte that ended it; every later call reports the end again at once.
    LineResult readLine();

    // The stored bytes of the current line (or of the unfinished text).
    std::span<const std::uint8_t> line() const { return {bytes_.data(), length_}; }

    // Line ends read so far: after a line is delivered, that line's number in the file.
    std::uint32_t lineNumber() const { return lineNumber_; }

    // How the input ended: not yet, or at the byte that ended it (0x1A, the end of the
    // data or an end-of-file byte in the file; or another control byte, which cuts the
    // file short there: the rest is never read).
    bool ended() const { return ended_; }
    std::uint8_t endingByte() const { return endingByte_; }

    // Reports the current line as breaking the format, for `reason`; the seam ends the run.
    [[noreturn]] void abortAtLine(std::string_view reason) const;

   private:
    bool store(std::uint8_t byte);
    LineResult endInput(std::uint8_t byte) {
        ended_ = true;
        endingByte_ = byte;
        return LineResult::endOfInput;
    }

    IoBuffer& input_;
    SyntaxErrorSeam onSyntaxError_;
    std::array<std::uint8_t, kCapacity> bytes_{};
    std::uint32_t length_ = 0;
    std::uint32_t lineNumber_ = 0;
    bool ended_ = false;
    std::uint8_t endingByte_ = 0;
};

}  // namespace morvante
