// The line reader: delivers each line of the scene text that holds something.
#include "input/line_reader.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace morvante {

namespace {

constexpr std::uint8_t kBlank = 0x20;
constexpr std::uint8_t kTab = 0x09;
constexpr std::uint8_t kLineFeed = 0x0A;
constexpr std::uint8_t kCarriageReturn = 0x0D;
constexpr std::uint8_t kEndOfFile = 0x1A;
constexpr std::uint8_t kComment = '#';
constexpr std::uint8_t kByteOrderMark[] = {0xEF, 0xBB, 0xBF};

}  // namespace

const std::uint8_t* LineReader::findSpecial(const std::uint8_t* at, const std::uint8_t* end) {
#if defined(__SSE2__)
    const __m128i highestControl = _mm_set1_epi8(static_cast<char>(kEndOfFile));
    const __m128i comment = _mm_set1_epi8(static_cast<char>(kComment));
    for (; end - at >= 16; at += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(bytes, highestControl), bytes);
        const int found = _mm_movemask_epi8(_mm_or_si128(control, _mm_cmpeq_epi8(bytes, comment)));
        if (found != 0)
            return at + __builtin_ctz(static_cast<unsigned>(found));
    }
#endif
    while (at<end&& * at> kEndOfFile && *at != kComment) ++at;
    return at;
}

LineReader::LineReader(IoBuffer& input, const LineReader& before)
    : input_(input),
      onSyntaxError_(before.onSyntaxError_),
      onWarning_(before.onWarning_),
      lineNumber_(before.lineNumber_),
      warnings_(before.warnings_),
      warningsFinished_(before.warningsFinished_),
      started_(true) {}

void LineReader::takeEndFrom(const LineReader& after) {
    lineNumber_ = after.lineNumber_;
    warnings_ = after.warnings_;
    warningsFinished_ = after.warningsFinished_;
    ended_ = after.ended_;
    endingByte_ = after.endingByte_;
    // Its text lies in memory that goes with it.
    length_ = static_cast<std::uint32_t>(std::min<std::size_t>(after.length_, kCapacity));
    std::memcpy(bytes_.data(), after.lineStart_, length_);
    lineStart_ = bytes_.data();
}

void LineReader::endAfter(std::uint32_t lineEnds) {
    lineNumber_ += lineEnds;
    bytes_[0] = kEndOfFile;
    lineStart_ = bytes_.data();
    length_ = 1;
    endInput(kEndOfFile);
}

LineResult LineReader::readLine() {
    if (ended_)
        return LineResult::endOfInput;
    if (!started_)
        skipByteOrderMark();
    for (;;) {
        switch (scanPlainLine()) {
            case Scan::line:
                return LineResult::line;
            case Scan::emptyLine:
                continue;
            case Scan::byteByByte:
                return readBytes();
        }
    }
}

LineResult LineReader::readLinePlain() {
    if (ended_)
        return LineResult::endOfInput;
    if (!started_)
        skipByteOrderMark();
    return readBytes();
}

// Most lines hold no CR, tab, comment or control byte and lie whole in the loaded bytes: such
// a line is delivered where it lies, as the byte loop would have stored it. Anything else is
// left to the byte loop, from the line's first byte.
LineReader::Scan LineReader::scanPlainLine() {
    const auto* const start = reinterpret_cast<const std::uint8_t*>(input_.cursor());
    const auto* const end = reinterpret_cast<const std::uint8_t*>(input_.loadedEnd());
    const std::uint8_t* first = start;
    while (first < end && (*first == kBlank || *first == kTab)) ++first;
    const std::uint8_t* const special = findSpecial(first, end);
    if (special == end || *special != kLineFeed)
        return Scan::byteByByte;
    const auto length = static_cast<std::uint32_t>(special - first + 1);
    if (length > kCapacity)
        return Scan::byteByByte;  // the byte loop reports it
    input_.advanceTo(input_.cursor() + (special + 1 - start));
    ++lineNumber_;
    if (length == 1)
        return Scan::emptyLine;
    length_ = length;
    // The fields' reader may look a few bytes past the line, which the buffer's last bytes lack.
    const auto* const room =
        reinterpret_cast<const std::uint8_t*>(input_.start()) + input_.capacity() + 2;
    if (room - (special + 1) >= static_cast<std::ptrdiff_t>(kLinePadding)) {
        lineStart_ = first;
    } else {
        std::memcpy(bytes_.data(), first, length);
        lineStart_ = bytes_.data();
    }
    return Scan::line;
}

LineResult LineReader::readBytes() {
    lineStart_ = bytes_.data();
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

// Some editors begin a UTF-8 file with the mark; it is no character of the scene.
void LineReader::skipByteOrderMark() {
    started_ = true;
    if (input_.cursor() == input_.loadedEnd())
        input_.refill();
    const auto* const start = reinterpret_cast<const std::uint8_t*>(input_.cursor());
    const auto* const end = reinterpret_cast<const std::uint8_t*>(input_.loadedEnd());
    if (end - start < 3)
        return;
    for (std::size_t i = 0; i < 3; ++i)
        if (start[i] != kByteOrderMark[i])
            return;
    input_.advanceTo(input_.cursor() + 3);
}

bool LineReader::store(std::uint8_t byte) {
    if (length_ == kCapacity)
        return false;
    bytes_[length_++] = byte;
    return true;
}

void LineReader::abortAtLine(std::string_view reason) {
    finishWarnings();
    onSyntaxError_.handler(onSyntaxError_.context, {lineNumber_, line(), reason, ended_});
    std::abort();  // the seam ends the run
}

void LineReader::warnAtLine(std::string_view what) {
    if (warnings_++ >= kShownWarnings || onWarning_.handler == nullptr)
        return;
    std::string text = "line " + std::to_string(lineNumber_) + ": warning: ";
    text += what;
    onWarning_.handler(onWarning_.context, text);
}

void LineReader::finishWarnings() {
    if (warningsFinished_)
        return;
    warningsFinished_ = true;
    if (warnings_ <= kShownWarnings || onWarning_.handler == nullptr)
        return;
    const std::uint32_t rest = warnings_ - kShownWarnings;
    const std::string text = "warning: " + std::to_string(rest) + " more malformed line" +
                             (rest == 1 ? "" : "s") + ", not shown (the first " +
                             std::to_string(kShownWarnings) + " are)";
    onWarning_.handler(onWarning_.context, text);
}

}  // namespace morvante
