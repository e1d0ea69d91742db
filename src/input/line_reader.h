// The line reader: delivers each line of the scene text that holds something.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "input/number_parser.h"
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

// Told of a line that the parser reads all the same although it is malformed, as the text
// that follows the scene's name: "line N: warning: WHAT", or once at the end the count of
// those not shown. No handler: nobody is told.
struct WarningSeam {
    void (*handler)(void* context, std::string_view text) = nullptr;
    void* context = nullptr;
};

// A line is stored from its first character that is not a blank or tab, with CRs removed and
// tabs turned into blanks, ending with its LF, or with the "#" that began a comment.
class LineReader {
   public:
    static constexpr std::size_t kCapacity = 224;
    // Warnings shown in full; the others are counted.
    static constexpr std::uint32_t kShownWarnings = 20;

    LineReader(IoBuffer& input, SyntaxErrorSeam onSyntaxError, WarningSeam onWarning = {})
        : input_(input), onSyntaxError_(onSyntaxError), onWarning_(onWarning) {}
    // Goes on where `before` stands (its line count, its warnings, its seams), reading `input`,
    // which holds the rest of the same file.
    LineReader(IoBuffer& input, const LineReader& before);

    // After the end of the input the stored text is what was left unfinished, up to and
    // including the byte that ended it; every later call reports the end again at once.
    // A UTF-8 byte-order mark (EF BB BF) at the very start of the file is not part of it.
    LineResult readLine();

    // The same, taking every byte through the buffer one at a time: the reference that
    // readLine's scan ahead is tested against.
    LineResult readLinePlain();

    // The stored bytes of the current line (or of the unfinished text). Valid until the next
    // readLine: a line that needs no change may be shown where it lies in the file buffer.
    // kLinePadding bytes after it may be read too (FieldCursor::paddedLine).
    std::span<const std::uint8_t> line() const { return {lineStart_, length_}; }

    // Line ends read so far: after a line is delivered, that line's number in the file.
    std::uint32_t lineNumber() const { return lineNumber_; }

    // How the input ended: not yet, or at the byte that ended it (0x1A, the end of the
    // data or an end-of-file byte in the file; or another control byte, which cuts the
    // file short there: the rest is never read).
    bool ended() const { return ended_; }
    std::uint8_t endingByte() const { return endingByte_; }

    // Reports the current line as breaking the format, for `reason`; the seam ends the run.
    // The count of warnings not shown goes first.
    [[noreturn]] void abortAtLine(std::string_view reason);

    // Whether a warning now would be shown in full: worth putting its text together.
    bool showsNextWarning() const { return warnings_ < kShownWarnings; }
    // Tells of the current line's fault ("line N: warning: " and `what`), or only counts it
    // once kShownWarnings have been shown.
    void warnAtLine(std::string_view what);
    // Tells how many warnings were counted and not shown, if any; once.
    void finishWarnings();

    // The file buffer it reads, for a parser that takes the rest of the file at once.
    IoBuffer& input() const { return input_; }
    // The state in which `after` (a reader that went on from this one) ended.
    void takeEndFrom(const LineReader& after);
    // The input was read to its end elsewhere: `lineEnds` more line ends, the last of them the
    // end marker's, and then its 0x1A.
    void endAfter(std::uint32_t lineEnds);

    // The first byte from `at` on that a line's bytes cannot simply be stored with: a control
    // byte (LF, CR and tab among them) or a comment's "#"; `end` when there is none.
    static const std::uint8_t* findSpecial(const std::uint8_t* at, const std::uint8_t* end);

   private:
    enum class Scan { line, emptyLine, byteByByte };
    Scan scanPlainLine();
    LineResult readBytes();
    void skipByteOrderMark();
    bool store(std::uint8_t byte);
    LineResult endInput(std::uint8_t byte) {
        ended_ = true;
        endingByte_ = byte;
        return LineResult::endOfInput;
    }

    IoBuffer& input_;
    SyntaxErrorSeam onSyntaxError_;
    WarningSeam onWarning_;
    std::array<std::uint8_t, kCapacity + kLinePadding> bytes_{};
    const std::uint8_t* lineStart_ = bytes_.data();
    std::uint32_t length_ = 0;
    std::uint32_t lineNumber_ = 0;
    std::uint32_t warnings_ = 0;
    bool warningsFinished_ = false;
    bool started_ = false;
    bool ended_ = false;
    std::uint8_t endingByte_ = 0;
};

}  // namespace morvante
