// What is wrong with a scene line that the parser reads all the same.
#include "input/line_faults.h"

#include <algorithm>
#include <charconv>

#include "input/number_parser.h"
#include "input/shown_line.h"

namespace morvante {

namespace {

// Reads a line's fields again with parseNumber and parseCount to find the first malformed one, or
// scans the bytes behind a keyword, and puts what was found into words. The find functions return
// a LineFault holding just a kind, offsets and numbers, so no string is built before describeFault
// is called. describeFault cuts its quotes out of the line by those offsets, so it must be given
// the same bytes the fault was found in.
bool isLetter(std::uint8_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Where the field that begins at `from` has its first character that is not a blank.
std::size_t firstCharacter(std::span<const std::uint8_t> line, std::size_t from) {
    while (from < line.size() && line[from] == ' ') ++from;
    return from;
}

// Only blanks up to the line's end or its comment.
bool nothingLeft(std::span<const std::uint8_t> line, std::size_t from) {
    const std::size_t at = firstCharacter(line, from);
    // The size test must come first: the field before may have taken the LF or "#" as its
    // terminator, which leaves `at` past the last byte.
    return at >= line.size() || line[at] == '\n' || line[at] == '#';
}

std::string plural(std::uint32_t n, std::string_view word) {
    return std::to_string(n) + " " + std::string(word) + (n == 1 ? "" : "s");
}

}  // namespace

// Stops at the first bad field. "1 2x 3" with a count of 3 gives notANumber at offset 2 with value
// 2; "1 2" gives missingNumbers with `numbers` 2.
LineFault findNumberFault(std::span<const std::uint8_t> line, std::size_t position,
                          std::uint32_t count) {
    FieldCursor fields{line, position};
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t start = fields.position;
        bool hasDigits = false;
        const double value = parseNumber(fields, hasDigits);
        // parseNumber clears this flag and never sets it again, so it speaks for the current field
        // only because the loop ends at the first failure.
        if (fields.wellFormed)
            continue;
        // An exhausted line fails to parse too, so this test must precede notANumber, which would
        // otherwise quote an empty field.
        if (nothingLeft(line, start))
            return {FaultKind::missingNumbers, start, 0, i, 0.0};
        return {FaultKind::notANumber, firstCharacter(line, start), 0, 0, value};
    }
    return {};
}

// Works as findNumberFault does, but a point or sign is a fault here: "3.5" is read as 3 and "-4"
// as 0.
LineFault findCountFault(std::span<const std::uint8_t> line, std::size_t position,
                         std::uint32_t count) {
    FieldCursor fields{line, position};
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t start = fields.position;
        const std::uint32_t value = parseCount(fields);
        if (fields.wellFormed)
            continue;
        if (nothingLeft(line, start))
            return {FaultKind::missingNumbers, start, 0, i, 0.0};
        return {FaultKind::notACount, firstCharacter(line, start), 0, 0,
                static_cast<double>(value)};
    }
    return {};
}

LineFault findGapFault(std::span<const std::uint8_t> line, std::size_t compared,
                       std::size_t position) {
    // `end` is exclusive and kept within the line; if `compared` is not below it, there is no gap
    // and no fault.
    const std::size_t end = std::min(position, line.size());
    for (std::size_t at = compared; at < end; ++at) {
        if (!isLetter(line[at]) && line[at] != ' ' && line[at] != '\n')
            return {FaultKind::gapNotBlank, at, end, 0, 0.0};
    }
    return {};
}

// Either count being bad or missing gives the same kind, and `at` is moved back to the first count
// so that the message quotes both.
LineFault findResolutionFault(std::span<const std::uint8_t> line, std::size_t position) {
    if (!findCountFault(line, position, 2))
        return {};
    return {FaultKind::notAResolution, firstCharacter(line, position), line.size(), 0, 0.0};
}

LineFault findVertexFault(std::span<const std::uint8_t> line, std::uint32_t count) {
    LineFault fault = findNumberFault(line, 0, count);
    // Only a failure in the very first field counts as a word; "1 x 2" stays notANumber.
    if (fault.kind == FaultKind::notANumber && fault.at == 0 && !line.empty() && isLetter(line[0]))
        fault.kind = FaultKind::wordAsVertex;
    return fault;
}

// The view points into the line's own bytes, so it must not outlive them.
std::string_view keywordOf(std::span<const std::uint8_t> line) {
    std::size_t end = 0;
    while (end < line.size() && isLetter(line[end])) ++end;
    return {reinterpret_cast<const char*>(line.data()), end};
}

// Quotes more than the parser may have consumed: "1.2.3" is read as 1.2, up to the second point,
// but is shown whole.
std::string quotedField(std::span<const std::uint8_t> line, std::size_t at) {
    std::size_t end = std::min(at, line.size());
    while (end < line.size() && line[end] != ' ' && line[end] != '\n' && line[end] != '#') ++end;
    return "\"" + shownLine(line.subspan(std::min(at, end), end - std::min(at, end))) + "\"";
}

std::string shownNumber(double value) {
    char text[32];
    // The shortest form of a double takes at most 24 characters, so 32 suffice. No terminating
    // null is written, hence the string built from two pointers.
    const auto result = std::to_chars(text, text + sizeof text, value);
    return {text, result.ptr};
}

FaultText describeFault(const LineFault& fault, std::span<const std::uint8_t> line,
                        const FaultSubject& subject) {
    switch (fault.kind) {
        case FaultKind::none:
            return {};
        case FaultKind::notANumber: {
            const std::string field = quotedField(line, fault.at);
            return {field + " is not a number; read as " + shownNumber(fault.value),
                    "a number, not " + field};
        }
        case FaultKind::notACount: {
            const std::string field = quotedField(line, fault.at);
            return {field + " is not a whole number; read as " + shownNumber(fault.value),
                    "a whole number, not " + field};
        }
        case FaultKind::missingNumbers: {
            const std::string held =
                fault.numbers == 0 ? "no numbers" : plural(fault.numbers, "number");
            const std::string expected(subject.numbersExpected);
            // With 2 numbers held and "4" expected: "2 numbers where 4 are expected" and "4
            // numbers, not 2".
            return {held + " where " + expected + " are expected; the missing ones read as 0",
                    expected + " numbers, not " +
                        (fault.numbers == 0 ? "none" : std::to_string(fault.numbers))};
        }
        case FaultKind::gapNotBlank: {
            const std::size_t from = std::min(fault.at, line.size());
            // The max keeps the unsigned subtraction from wrapping when `end` lies before `from`.
            const std::string passed =
                "\"" + shownLine(line.subspan(from, std::max(fault.end, from) - from)) + "\"";
            const std::string keyword = "\"" + std::string(subject.keyword) + "\"";
            return {passed + " after " + keyword + " is passed over",
                    "a blank after " + keyword + ", not " + passed};
        }
        case FaultKind::notAResolution: {
            const std::size_t from = std::min(fault.at, line.size());
            const std::string numbers = "\"" + shownLine(line.subspan(from)) + "\"";
            return {numbers + " is not two whole numbers; the picture is " +
                        std::to_string(subject.columns) + " x " + std::to_string(subject.rows),
                    "the width and height as two whole numbers, not " + numbers};
        }
        case FaultKind::wordAsVertex: {
            // The whole line is quoted, not just its first word, as all of it was taken for a
            // vertex.
            const std::string shown = "\"" + shownLine(line) + "\"";
            const std::string vertex = "vertex " + std::to_string(subject.vertex) + " of " +
                                       std::to_string(subject.vertices) + " of the " +
                                       std::string(subject.flatKind) + " in line " +
                                       std::to_string(subject.flatLine);
            return {shown + " read as " + vertex, vertex + ", not " + shown};
        }
    }
    // Each kind returns inside the switch, so only a value outside the enumerators gets here.
    return {};
}

}  // namespace morvante
