// The line reader over the real file buffer: stored lines, line numbers, the end of the input.
#include "input/line_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "io/io_buffer.h"
#include "io/platform_files.h"
#include "run/console.h"
#include "run/run_seams.h"
#include "scene/working_memory.h"
#include "support/in_process_run.h"
#include "support/random.h"
#include "support/temp_dir.h"

namespace morvante::testing {
namespace {

using namespace std::string_literals;

[[noreturn]] void throwRunEnded(int status) {
    throw RunEnded{status};
}

struct Delivered {
    std::string text;          // the stored bytes
    std::uint32_t lineNumber;  // lineNumber right after the line was delivered

    bool operator==(const Delivered&) const = default;
};

void PrintTo(const Delivered& d, std::ostream* os) {
    *os << d.lineNumber << ":\"";
    for (const char c : d.text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F)
            *os << c;
        else
            *os << "\\x" << std::hex << static_cast<int>(byte) << std::dec;
    }
    *os << '"';
}

// A scene file read through an IoBuffer of the given capacity, as a run reads it.
class FileReader {
   public:
    explicit FileReader(std::string_view text, std::uint32_t capacity = 512)
        : memory_(64, capacity),
          buffer_(memory_.arenaTop(), capacity, run_.files, run_.currentFile, diskFullSeam(run_)),
          reader_(buffer_, syntaxErrorSeam(run_)) {
        const std::string path = dir_.file("scene.nff");
        writeFile(path, text);
        run_.currentFile = posixFileSystem.openForReading(path.c_str()).fd;
        buffer_.setUpInput();
    }
    ~FileReader() {
        if (run_.currentFile >= 0)
            posixFileSystem.close(run_.currentFile);
    }

    LineReader& reader() { return reader_; }
    std::string stored() const {
        const auto line = reader_.line();
        return {line.begin(), line.end()};
    }
    // Every line up to the end of the input.
    std::vector<Delivered> readAll() {
        std::vector<Delivered> lines;
        while (reader_.readLine() == LineResult::line) lines.push_back({stored(), lineNumber()});
        return lines;
    }
    // The same, every byte taken one at a time; a line too long for the buffer ends the list.
    std::vector<Delivered> readAllPlain() { return readAllCatching(&LineReader::readLinePlain); }
    std::vector<Delivered> readAllFast() { return readAllCatching(&LineReader::readLine); }
    std::uint32_t lineNumber() const { return reader_.lineNumber(); }
    const std::string& console() const { return console_; }

   private:
    std::vector<Delivered> readAllCatching(LineResult (LineReader::*read)()) {
        std::vector<Delivered> lines;
        try {
            while ((reader_.*read)() == LineResult::line) lines.push_back({stored(), lineNumber()});
        } catch (const RunEnded&) {
            lines.push_back({"(refused)", lineNumber()});
        }
        return lines;
    }

    TempDir dir_;
    std::string console_;
    Console sink_{&console_};
    RunServices run_{sink_, posixFileSystem, throwRunEnded};
    WorkingMemory memory_;
    IoBuffer buffer_;
    LineReader reader_;
};

struct LineCase {
    const char* name;
    std::string text;
    std::vector<Delivered> lines;
    std::uint32_t endLineNumber;  // after the end of the input
    std::string leftover;         // what the buffer holds then
};

void PrintTo(const LineCase& c, std::ostream* os) {
    *os << c.name;
}

const LineCase kLineCases[] = {
    {"CommentIsCutAtItsHash",
     "s 1 2 3 # note\n# only\n   # indented\nx\n",
     {{"s 1 2 3 #", 1}, {"x\n", 4}},
     5,
     "\x1A"},
    {"EmptyLinesAreCounted", "\n   \n\t\t\n\r\n\r\r\nab\n", {{"ab\n", 6}}, 7, "\x1A"},
    {"LeadingBlanksDroppedInnerTabsBlank", " \t s\t1  2\t\n", {{"s 1  2 \n", 1}}, 2, "\x1A"},
    {"LeadingCrEndsTheSkip",
     "\r   x\n\r  \nz\n",
     {{"   x\n", 1}, {"  \n", 2}, {"z\n", 3}},
     4,
     "\x1A"},
    {"CrInsideLineDropped", "a\rb\r\r\n", {{"ab\n", 1}}, 2, "\x1A"},
    {"LastLineWithoutLineEnd", "a\nb", {{"a\n", 1}, {"b\n", 2}}, 2, "\x1A"},
    {"LastLineWithLineEnd", "a\nb\n", {{"a\n", 1}, {"b\n", 2}}, 3, "\x1A"},
    {"EmptyFile", "", {}, 1, "\x1A"},
    {"CommentAtTheEnd", "a\n# c", {{"a\n", 1}}, 2, "\x1A"},
    {"NulEndsTheInput", "a\nb\0c\nd\n"s, {{"a\n", 1}}, 1, "b\0"s},
    {"SubstituteEndsTheInput",
     "a\nb\x1A"
     "c\nd\n",
     {{"a\n", 1}},
     1,
     "b\x1A"},
    {"ControlByteAfterBlanks",
     "   \x03"
     "abc\n",
     {},
     0,
     "\x03"},
    {"HighAndEscapeBytesAreCharacters",
     "\x1B\x1F\x7F\x80\xFF\n",
     {{"\x1B\x1F\x7F\x80\xFF\n", 1}},
     2,
     "\x1A"},
    {"CommentPassesControlBytes", "x # a\0b\x01\x0B\r\n y\n"s, {{"x #", 1}, {"y\n", 2}}, 3, "\x1A"},
    {"SubstituteInsideCommentEndsTheInput", "x\n# a\x1A\nb\n", {{"x\n", 1}}, 1, "#"},
    {"UnfinishedLineWithCommentIsNoLine",
     "x\nab # c\x1A"
     "d\n",
     {{"x\n", 1}},
     1,
     "ab #"},
};

class LineReading : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineReading, LinesNumbersAndWhatTheEndLeaves) {
    const LineCase& c = GetParam();
    FileReader file(c.text);
    EXPECT_EQ(file.readAll(), c.lines);
    EXPECT_EQ(file.lineNumber(), c.endLineNumber);
    EXPECT_EQ(file.stored(), c.leftover);
}

INSTANTIATE_TEST_SUITE_P(Cases, LineReading, ::testing::ValuesIn(kLineCases),
                         [](const auto& tested) { return std::string(tested.param.name); });

TEST(LineReader, EveryControlByteEndsTheInputOutsideAComment) {
    for (int byte = 0x00; byte < 0x1B; ++byte) {
        if (byte == 0x09 || byte == 0x0A || byte == 0x0D)
            continue;  // tab, LF and CR have rules
        SCOPED_TRACE(byte);
        const std::string control(1, static_cast<char>(byte));
        FileReader file("a\nb" + control + "c\nd\n");
        EXPECT_EQ(file.readAll(), (std::vector<Delivered>{{"a\n", 1}}));
        EXPECT_EQ(file.stored(), "b" + control);
        EXPECT_EQ(file.lineNumber(), 1u);
    }
}

// How the input ended: the run warns of a scene cut short by a byte other than 0x1A.
TEST(LineReader, TellsTheByteThatEndedTheInput) {
    struct Case {
        std::string text;
        std::uint8_t byte;
    };
    const Case cases[] = {
        {"a\nb\n", 0x1A},  // the end marker
        {"a\nb", 0x1A},    // the end marker, after its own LF
        {"a\nb\x1A"
         "c\n",
         0x1A},                           // an end-of-file byte in the file
        {"a\n# c\x1A\n", 0x1A},           // one inside a comment
        {"a\n\f\nb\n", 0x0C},             // a form-feed line
        {"a\nb\0c\n"s, 0x00},             // a NUL, which is a byte like the others here
        {"a # \x01\x02\nb\x03\n", 0x03},  // control bytes in a comment pass
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.text));
        FileReader file(c.text);
        EXPECT_FALSE(file.reader().ended());
        file.readAll();
        EXPECT_TRUE(file.reader().ended());
        EXPECT_EQ(file.reader().endingByte(), c.byte);
    }
}

TEST(LineReader, CallsAfterTheEndChangeNothing) {
    FileReader file("a\nb\0tail\n"s);
    ASSERT_EQ(file.reader().readLine(), LineResult::line);
    ASSERT_EQ(file.reader().readLine(), LineResult::endOfInput);
    for (int call = 0; call < 3; ++call) {
        EXPECT_EQ(file.reader().readLine(), LineResult::endOfInput);
        EXPECT_EQ(file.stored(), "b\0"s);
        EXPECT_EQ(file.lineNumber(), 1u);
    }
}

std::string withCrLf(const std::string& lf) {
    std::string crlf;
    for (const char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return crlf;
}

TEST(LineReader, CrLfAndLfGiveTheSameLinesAndNumbers) {
    const std::string body = "b 0 0 0\n\nv\n  # comment\nfrom 1 2 3 # eye\n\t\nat 0 0 0\nend";
    const std::string lead = std::string(200, 'p') + "\n" + std::string(200, 'q') + "\n";
    // In the CR LF file the third line's CR and LF fall on either side of the buffer's end.
    for (std::size_t length = 103; length < 111; ++length) {
        SCOPED_TRACE(length);
        const std::string lf = lead + std::string(length, 'r') + "\n" + body;
        FileReader lfFile(lf);
        FileReader crlfFile(withCrLf(lf));
        const std::vector<Delivered> lines = lfFile.readAll();
        EXPECT_EQ(crlfFile.readAll(), lines);
        EXPECT_EQ(crlfFile.lineNumber(), lfFile.lineNumber());
        ASSERT_EQ(lines.size(), 8u);
        EXPECT_EQ(lines[2], (Delivered{std::string(length, 'r') + "\n", 3}));
        EXPECT_EQ(lines[5], (Delivered{"from 1 2 3 #", 8}));
        EXPECT_EQ(lines[7], (Delivered{"end\n", 11}));
    }
}

// 224 bytes is the whole line buffer, the LF or "#" that ends the line included.
TEST(LineReader, LongestLineFitsTheBuffer) {
    const std::string fits(223, 'a');
    const std::string padded = "\t   " + fits + "\r\n";  // leading blanks and CRs are not stored
    FileReader file("v\n" + fits + "\n" + padded + fits + "#comment\n" + fits.substr(1) + "\t\r\n");
    const std::vector<Delivered> lines = file.readAll();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[1], (Delivered{fits + "\n", 2}));
    EXPECT_EQ(lines[2], (Delivered{fits + "\n", 3}));
    EXPECT_EQ(lines[3], (Delivered{fits + "#", 4}));
    EXPECT_EQ(lines[4], (Delivered{fits.substr(1) + " \n", 5}));
    EXPECT_EQ(file.console(), "");
}

TEST(LineReader, LongerLineIsAnErrorInItsLine) {
    const std::string fits(223, 'a');
    const std::string tails[] = {
        fits + "a\nnext\n",   // 225 bytes with its LF
        fits + "a#\nnext\n",  // 225 with its "#"
        fits + "\t\nnext\n",  // a tab inside the line is stored as a blank
        fits + "a",           // the end marker's LF would be the 225th byte
    };
    for (const std::string& tail : tails) {
        SCOPED_TRACE(tail.size());
        FileReader file("v\n\n# c\n" + tail);
        ASSERT_EQ(file.reader().readLine(), LineResult::line);
        try {
            file.reader().readLine();
            ADD_FAILURE() << "the long line was delivered";
        } catch (const RunEnded& ended) {
            EXPECT_EQ(ended.status, 1);
        }
        EXPECT_EQ(file.console(), "error in line 4\r\n");
    }
}

// Lines split by LF, straightforwardly: each with its LF, a last one without gets the marker's.
std::vector<Delivered> linesOf(const std::string& text) {
    std::vector<Delivered> lines;
    std::size_t from = 0;
    while (from < text.size()) {
        const std::size_t lf = text.find('\n', from);
        const std::size_t to = lf == std::string::npos ? text.size() : lf;
        lines.push_back(
            {text.substr(from, to - from) + "\n", static_cast<std::uint32_t>(lines.size() + 1)});
        from = to + 1;
    }
    return lines;
}

// Lines of letters and digits, `total` bytes in all, the last line ended by LF or not.
std::string textOfLength(std::size_t total, bool finalLineEnd) {
    std::string text;
    for (int n = 0; text.size() + 80 < total; ++n) {
        std::string line = "s " + std::to_string(n) + " ";
        line += std::string(40 + n % 17, static_cast<char>('a' + n % 26));
        text += line + "\n";
    }
    text += std::string(total - text.size() - (finalLineEnd ? 1 : 0), 'q');
    if (finalLineEnd)
        text += "\n";
    return text;
}

struct BoundaryCase {
    const char* name;
    std::size_t bytes;
    bool finalLineEnd;
};

void PrintTo(const BoundaryCase& c, std::ostream* os) {
    *os << c.name;
}

// Capacity 512: a full load, a load one short (the marker's 0x1A lands in the byte of room after
// the buffer and no further load follows), and loads on either side of a second buffer.
const BoundaryCase kBoundaryCases[] = {
    {"FullBufferWithLineEnd", 512, true},
    {"FullBufferNoLineEnd", 512, false},
    {"OneShortWithLineEnd", 511, true},
    {"OneShortNoLineEnd", 511, false},
    {"TwoShortWithLineEnd", 510, true},
    {"OneOverWithLineEnd", 513, true},
    {"OneOverNoLineEnd", 513, false},
    {"TwoBuffersWithLineEnd", 1024, true},
    {"TwoBuffersNoLineEnd", 1024, false},
    {"TwoBuffersOneShortWithLineEnd", 1023, true},
    {"TwoBuffersOneShortNoLineEnd", 1023, false},
};

class BufferBoundary : public ::testing::TestWithParam<BoundaryCase> {};

TEST_P(BufferBoundary, LinesAcrossLoadsAndTheEndMarker) {
    const BoundaryCase& c = GetParam();
    const std::string text = textOfLength(c.bytes, c.finalLineEnd);
    ASSERT_EQ(text.size(), c.bytes);
    const std::vector<Delivered> expected = linesOf(text);
    FileReader file(text, 512);
    EXPECT_EQ(file.readAll(), expected);
    // The marker's LF counts as one more line end after a final LF of the file's own.
    const auto lineEnds = static_cast<std::uint32_t>(expected.size() + (c.finalLineEnd ? 1 : 0));
    EXPECT_EQ(file.lineNumber(), lineEnds);
    EXPECT_EQ(file.stored(), "\x1A");
}

INSTANTIATE_TEST_SUITE_P(Cases, BufferBoundary, ::testing::ValuesIn(kBoundaryCases),
                         [](const auto& tested) { return std::string(tested.param.name); });

TEST(LineReader, LineStraddlingARefillArrivesWhole) {
    const std::string first = std::string(200, 'a') + "\n" + std::string(200, 'b') + "\n";
    const std::string straddling = "s " + std::string(150, 'c') + "#";  // bytes 402 to 555
    for (const std::uint32_t capacity : {512u, 514u, 1024u}) {
        SCOPED_TRACE(capacity);
        FileReader file(first + straddling + " comment\tacross\r\nlast\n", capacity);
        const std::vector<Delivered> lines = file.readAll();
        ASSERT_EQ(lines.size(), 4u);
        EXPECT_EQ(lines[2], (Delivered{straddling, 3}));
        EXPECT_EQ(lines[3], (Delivered{"last\n", 4}));
        EXPECT_EQ(file.lineNumber(), 5u);
    }
}

// The scan ahead against the byte loop: random texts of every kind of byte the rules name,
// through buffers of several sizes, give the same lines, numbers, end and unfinished text.
TEST(LineReader, ScanAheadReadsAsTheByteLoop) {
    constexpr std::uint64_t kSeed = 19;
    Random random(kSeed);
    SCOPED_TRACE("seed " + std::to_string(kSeed));
    const std::string pieces[] = {" ",
                                  "  ",
                                  "\t",
                                  "\r",
                                  "\n",
                                  "\n",
                                  "\n",
                                  "\r\n",
                                  "#",
                                  "# note",
                                  "s",
                                  "0.25",
                                  "-1",
                                  "12345678",
                                  "x",
                                  "\x7F",
                                  "\xFF",
                                  "\x1B",
                                  "\x0C",
                                  std::string(1, '\0'),
                                  "\x1A",
                                  "\xEF\xBB\xBF",
                                  std::string(100, 'a'),
                                  std::string(223, 'b')};
    for (int round = 0; round < 400; ++round) {
        std::string text;
        if (random.chance(0.2))
            text = "\xEF\xBB\xBF";
        const std::size_t count = random.below(300);
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t which = random.below(std::size(pieces));
            // Bytes that end the input are rare, so that most texts run long.
            if (pieces[which].size() == 1 && pieces[which][0] != '\t' && pieces[which][0] != '\r' &&
                pieces[which][0] != '\n' && static_cast<unsigned char>(pieces[which][0]) < 0x1B &&
                !random.chance(0.05))
                continue;
            text += pieces[which];
        }
        const std::uint32_t capacity = random.chance(0.5) ? 512 : 514 + 2 * random.below(300);
        SCOPED_TRACE(::testing::PrintToString(text) + " capacity " + std::to_string(capacity));
        FileReader fast(text, capacity);
        FileReader plain(text, capacity);
        ASSERT_EQ(fast.readAllFast(), plain.readAllPlain());
        EXPECT_EQ(fast.lineNumber(), plain.lineNumber());
        EXPECT_EQ(fast.stored(), plain.stored());
        EXPECT_EQ(fast.reader().ended(), plain.reader().ended());
        EXPECT_EQ(fast.reader().endingByte(), plain.reader().endingByte());
        EXPECT_EQ(fast.console(), plain.console());
    }
}

// A byte-order mark at the very start is no part of the text; anywhere else it is characters.
TEST(LineReader, ByteOrderMarkOnlyAtTheStart) {
    const struct {
        std::string text;
        std::vector<Delivered> lines;
    } cases[] = {
        {"\xEF\xBB\xBFv\n", {{"v\n", 1}}},
        {"\xEF\xBB\xBF  v\n", {{"v\n", 1}}},  // the first line's blanks are skipped
        {"\xEF\xBB\xBF\nv\n", {{"v\n", 2}}},  // an empty first line after it
        {"\xEF\xBB\xBF", {}},                 // a file of the mark alone is empty
        {"\xEF\xBB\xBF\xEF\xBB\xBFv\n", {{"\xEF\xBB\xBFv\n", 1}}},  // one mark only
        {"\xEF\xBBv\n", {{"\xEF\xBBv\n", 1}}},                      // not the whole mark
        {" \xEF\xBB\xBFv\n", {{"\xEF\xBB\xBFv\n", 1}}},             // not at the start
        {"v\n\xEF\xBB\xBFw\n", {{"v\n", 1}, {"\xEF\xBB\xBFw\n", 2}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.text));
        FileReader fast(c.text);
        EXPECT_EQ(fast.readAll(), c.lines);
        FileReader plain(c.text);
        EXPECT_EQ(plain.readAllPlain(), c.lines);
    }
}

}  // namespace
}  // namespace morvante::testing
