// What is wrong with a scene line that the parser reads all the same: found without building
// any text, then told as a warning or, under --strict, as the reason of a refusal.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace morvante {

// A line is malformed where one of the fields the parser reads from it is not a whole decimal
// number (isWellFormedField), where it holds fewer numbers than its keyword takes, where a
// count is not a whole number, or where a keyword's letters run into the numbers after it.
enum class FaultKind : std::uint8_t {
    none,
    notANumber,      // a field read as a number is something else
    missingNumbers,  // the line ends before its numbers do
    notACount,       // a vertex count or a resolution is not a whole number
    gapNotBlank,     // characters a view-block keyword passes over are not letters or blanks
    notAResolution,  // the resolution's two counts are not two whole numbers
    wordAsVertex,    // a vertex line begins with a word, as an object line does
};

struct LineFault {
    FaultKind kind = FaultKind::none;
    std::size_t at = 0;         // where the faulty field's first character or the gap stands
    std::size_t end = 0;        // gapNotBlank: where the passed-over characters end
    std::uint32_t numbers = 0;  // missingNumbers: the numbers the line does hold
    double value = 0.0;         // notANumber, notACount: what the field is read as

    explicit operator bool() const { return kind != FaultKind::none; }
};

// The first fault among `count` number fields of `line` from `position` on.
LineFault findNumberFault(std::span<const std::uint8_t> line, std::size_t position,
                          std::uint32_t count);
// The first fault among `count` count fields from `position` on.
LineFault findCountFault(std::span<const std::uint8_t> line, std::size_t position,
                         std::uint32_t count);
// Characters other than letters and blanks among those from `compared` (the end of the bytes
// a keyword test compares) up to `position` (where its first field is read).
LineFault findGapFault(std::span<const std::uint8_t> line, std::size_t compared,
                       std::size_t position);
// The two counts of a resolution line from `position` on, each a whole number.
LineFault findResolutionFault(std::span<const std::uint8_t> line, std::size_t position);
// The `count` numbers of a vertex line; a line that begins with a letter is an object line
// read as a vertex.
LineFault findVertexFault(std::span<const std::uint8_t> line, std::uint32_t count);

// A fault in the two phrasings the parser needs.
struct FaultText {
    std::string warning;   // what follows "warning: "
    std::string expected;  // what follows "expected " in a refusal
};

// What the line is, for the words around the fault.
struct FaultSubject {
    std::string_view numbersExpected = {};  // missingNumbers: "4", "3 or 6"
    std::string_view keyword = {};          // gapNotBlank: the keyword as the file has it
    std::uint32_t columns = 0;              // notAResolution: the picture's size as read
    std::uint32_t rows = 0;
    std::string_view flatKind = {};  // wordAsVertex: "polygon" or "patch"
    std::uint32_t flatLine = 0;      //   and the line of its count
    std::uint32_t vertex = 0;        //   and which of its vertices the line is, from 1
    std::uint32_t vertices = 0;
};

FaultText describeFault(const LineFault& fault, std::span<const std::uint8_t> line,
                        const FaultSubject& subject);

// The leading letters of a line: its keyword as the file has it.
std::string_view keywordOf(std::span<const std::uint8_t> line);

// The field that starts at `at`, up to its blank, LF or comment, as a message quotes it.
std::string quotedField(std::span<const std::uint8_t> line, std::size_t at);

// A number as a message shows it: the shortest text that reads back as the same double.
std::string shownNumber(double value);

}  // namespace morvante
