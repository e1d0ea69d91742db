// The line reader: delivers each line of the scene text that holds something.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "run/io_buffer.h"

namespace morvante {

enum class LineResult { line, endOfInput };

// A line is stored from its first character that is not a blank or tab, with CRs removed and
// tabs turned into blanks, ending with its LF, or with the "#" that began a comment.
class LineReader {
   public:
    static constexpr std::size_t kCapacity = 224;

    explicit LineReader(IoBuffer& input) : input_(input) {}

    // After the end of the input the stored text is what was left unfinished, up to and
    // including the byte that ended it; every later call reports the end again at once.
    LineResult readLine();

    // The stored bytes of the current line (or of the unfinished text).
    std::span<const std::uint8_t> line() const { return {bytes_.data(), length_}; }

    // Line ends read so far: after a line is delivered, that line's number in the file.
    std::uint32_t lineNumber() const { return lineNumber_; }

    // "error in line N" and the end of the run.
    [[noreturn]] void abortAtLine() const;

   private:
    bool store(std::uint8_t byte);
    LineResult endInput() {
        ended_ = true;
        return LineResult::endOfInput;
    }

    IoBuffer& input_;
    std::array<std::uint8_t, kCapacity> bytes_{};
    std::uint32_t length_ = 0;
    std::uint32_t lineNumber_ = 0;
    bool ended_ = false;
};

}  // namespace morvante
