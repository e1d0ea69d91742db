// The one file buffer: capacity, loads with the end marker, byte-pair output, short writes.
#include "io/io_buffer.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "run/run_seams.h"

namespace morvante::testing {
namespace {

TEST(BufferCapacity, RoundedDownToMultipleOf512WithinBounds) {
    struct Case {
        std::uint32_t preferred;
        std::uint32_t capacity;
    };
    const Case cases[] = {
        {0, 512},       {1, 512},         {511, 512},           {512, 512},     {513, 512},
        {1023, 512},    {1024, 1024},     {1536, 1536},         {4095, 3584},   {4096, 4096},
        {4097, 4096},   {32767, 32256},   {32768, 32768},       {32769, 32768}, {33280, 32768},
        {65536, 32768}, {1048576, 32768}, {4294967295u, 32768},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.preferred);
        EXPECT_EQ(bufferCapacityFor(c.preferred), c.capacity);
    }
}

// A file in memory behind the FileSystem table. The table's functions are plain functions,
// so they reach the file of the test that runs through this one pointer.
struct FakeFile {
    std::string data;  // what reads deliver
    std::size_t readAt = 0;
    std::vector<std::size_t> readsAsked;
    std::string written;  // what writes accepted, in order
    std::vector<std::size_t> writesAsked;
    std::size_t writeRoom = SIZE_MAX;  // bytes the disk takes before writes come up short
    std::vector<int> closed;
    int lastFd = -1;
};
FakeFile* fakeFile = nullptr;

struct RunEndedHere {
    int status;
};
[[noreturn]] void throwRunEnded(int status) {
    throw RunEndedHere{status};
}

constexpr int kFakeFd = 7;

OpenResult fakeOpen(const char*) {
    return {kFakeFd, DosError::none};
}
std::size_t fakeRead(int fd, std::byte* into, std::size_t count) {
    fakeFile->lastFd = fd;
    fakeFile->readsAsked.push_back(count);
    if (fakeFile->readsAsked.size() > 1000)
        throw RunEndedHere{-2};  // asking after the end
    const std::size_t n = std::min(count, fakeFile->data.size() - fakeFile->readAt);
    for (std::size_t i = 0; i < n; ++i)
        into[i] = static_cast<std::byte>(fakeFile->data[fakeFile->readAt + i]);
    fakeFile->readAt += n;
    return n;
}
std::size_t fakeWrite(int fd, const std::byte* from, std::size_t count) {
    fakeFile->lastFd = fd;
    if (count == 0)
        return 0;  // a write of nothing changes nothing, so it is not counted
    fakeFile->writesAsked.push_back(count);
    const std::size_t n = std::min(count, fakeFile->writeRoom);
    fakeFile->writeRoom -= n;
    for (std::size_t i = 0; i < n; ++i) fakeFile->written += static_cast<char>(from[i]);
    return n;
}
void fakeClose(int fd) {
    fakeFile->closed.push_back(fd);
}
std::uint32_t fakeTransferSize(int) {
    return 512;
}
bool fakeIsSameFile(int, const char*) {
    return false;
}

const FileSystem fakeFileSystem = {fakeOpen,  fakeOpen,         fakeRead,      fakeWrite,
                                   fakeClose, fakeTransferSize, fakeIsSameFile};

constexpr std::uint32_t kCapacity = 512;
constexpr std::byte kUntouched{0xEE};

// A 512-byte buffer with its two bytes of room, over the fake file; the room is all the
// memory there is, so the sanitizers see any store past it.
class IoBufferTest : public ::testing::Test {
   protected:
    IoBufferTest() { fakeFile = &file_; }
    ~IoBufferTest() override { fakeFile = nullptr; }

    // Bytes taken through the reader's door, one at a time.
    std::string take(std::size_t count) {
        std::string bytes;
        for (std::size_t i = 0; i < count; ++i) bytes += static_cast<char>(buffer.takeByte());
        return bytes;
    }

    static std::string patterned(std::size_t size) {
        std::string data;
        for (std::size_t i = 0; i < size; ++i) data += static_cast<char>((i * 7 + 3) % 251);
        return data;
    }

    FakeFile file_;
    std::string console_;
    Console console{&console_};
    RunServices run{console, fakeFileSystem, throwRunEnded, kFakeFd};
    std::vector<std::byte> memory = std::vector<std::byte>(kCapacity + 2, kUntouched);
    IoBuffer buffer{memory.data(), kCapacity, run.files, run.currentFile, diskFullSeam(run)};
};

TEST_F(IoBufferTest, SetUpReadsNothingUntilTheFirstByteIsTaken) {
    file_.data = "v\n";
    buffer.setUpInput();
    EXPECT_TRUE(file_.readsAsked.empty());
    EXPECT_EQ(buffer.takeByte(), 'v');
    EXPECT_EQ(file_.readsAsked, std::vector<std::size_t>{kCapacity});
    EXPECT_EQ(file_.lastFd, kFakeFd);
}

struct LoadCase {
    const char* name;
    std::size_t fileSize;
    std::size_t reads;  // loads asked for up to the marker's 0x1A
};

// Every load asks for the whole capacity; the short one (0 bytes after an exact multiple)
// gets LF and 0x1A after its data, and no load follows it.
const LoadCase kLoadCases[] = {
    {"Empty", 0, 1},
    {"OneByte", 1, 1},
    {"Short", 300, 1},
    {"TwoBelowCapacity", 510, 1},
    {"OneBelowCapacity", 511, 1},
    {"ExactlyCapacity", 512, 2},
    {"OneAboveCapacity", 513, 2},
    {"OneBelowTwoLoads", 1023, 2},
    {"ExactlyTwoLoads", 1024, 3},
    {"ThreeLoadsAndSome", 1600, 4},
};

// The case name, instead of the bytes of the whole row, in test listings.
void PrintTo(const LoadCase& c, std::ostream* out) {
    *out << c.name;
}

class IoBufferLoad : public IoBufferTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(IoBufferLoad, DataThenLineFeedThenEndByte) {
    const LoadCase& c = GetParam();
    file_.data = patterned(c.fileSize);
    buffer.setUpInput();
    const std::string taken = take(c.fileSize + 2);
    EXPECT_EQ(taken, file_.data + "\n\x1A");
    EXPECT_EQ(file_.readsAsked, std::vector<std::size_t>(c.reads, kCapacity));
    // The marker sits right after the last load's data, in the byte of room when need be.
    const std::size_t markerAt = c.fileSize % kCapacity;
    EXPECT_EQ(memory[markerAt], std::byte{0x0A});
    EXPECT_EQ(memory[markerAt + 1], std::byte{0x1A});
}

INSTANTIATE_TEST_SUITE_P(Cases, IoBufferLoad, ::testing::ValuesIn(kLoadCases),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(IoBufferTest, LoadOfCapacityLessOneEndsInTheByteOfRoom) {
    // The LF takes the buffer's last byte and 0x1A the byte of room after it; the reader
    // meets the 0x1A without asking the file again.
    file_.data = patterned(kCapacity - 1);
    buffer.setUpInput();
    EXPECT_EQ(take(kCapacity - 1), file_.data);
    EXPECT_EQ(buffer.takeByte(), 0x0A);
    EXPECT_EQ(buffer.cursor(), buffer.start() + kCapacity);  // at the end, yet no load
    EXPECT_EQ(buffer.takeByte(), 0x1A);
    EXPECT_EQ(file_.readsAsked.size(), 1u);
    EXPECT_EQ(memory[kCapacity - 1], std::byte{0x0A});
    EXPECT_EQ(memory[kCapacity], std::byte{0x1A});
    EXPECT_EQ(memory[kCapacity + 1], kUntouched);
}

TEST_F(IoBufferTest, FullLoadLeavesNoMarker) {
    file_.data = patterned(kCapacity + 5);
    buffer.setUpInput();
    EXPECT_EQ(take(kCapacity), file_.data.substr(0, kCapacity));
    EXPECT_EQ(memory[kCapacity], kUntouched);
    EXPECT_EQ(memory[kCapacity + 1], kUntouched);
    EXPECT_EQ(file_.readsAsked.size(), 1u);
    // The next byte loads again, from the buffer's start.
    EXPECT_EQ(take(7), file_.data.substr(kCapacity) + "\n\x1A");
    EXPECT_EQ(file_.readsAsked.size(), 2u);
    EXPECT_EQ(memory[5], std::byte{0x0A});
}

TEST_F(IoBufferTest, DataThatLooksLikeTheMarkerIsData) {
    // Only a short load ends the input: LF and 0x1A inside a full load are plain bytes.
    file_.data = std::string(kCapacity - 2, 'x') + "\n\x1A" + "tail";
    buffer.setUpInput();
    EXPECT_EQ(take(file_.data.size() + 2), file_.data + "\n\x1A");
    EXPECT_EQ(file_.readsAsked.size(), 2u);
}

// Output: a 10-byte header at the start, then byte pairs.
class IoBufferOutput : public IoBufferTest {
   protected:
    // What the renderer does before the first record: header bytes at the start, cursor after.
    std::string beginImage() {
        buffer.setUpOutput();
        const std::string header("\x00\x03\x00\x02\x00\x00\x00\x01\x00\x18", 10);
        for (std::size_t i = 0; i < header.size(); ++i)
            buffer.start()[i] = static_cast<std::byte>(header[i]);
        buffer.skipHeader(10);
        return header;
    }

    // `words` byte pairs, each different from its neighbours, and what they add to the file.
    std::string putWords(std::size_t from, std::size_t words) {
        std::string bytes;
        for (std::size_t i = from; i < from + words; ++i) {
            const auto first = static_cast<std::uint8_t>(i % 256);
            const auto second = static_cast<std::uint8_t>((i / 256) ^ 0xA5);
            buffer.putWord(first, second);
            bytes += static_cast<char>(first);
            bytes += static_cast<char>(second);
        }
        return bytes;
    }
};

TEST_F(IoBufferOutput, WordsFillingTheBufferExactlyLeaveNothingForTheRest) {
    std::string expected = beginImage();
    expected += putWords(0, (kCapacity - 10) / 2);  // 251 pairs: the last one fills the buffer
    EXPECT_EQ(file_.writesAsked, std::vector<std::size_t>{kCapacity});
    EXPECT_EQ(buffer.cursor(), buffer.start());
    EXPECT_EQ(buffer.pending(), 0u);
    buffer.flushRest(buffer.pending());
    EXPECT_EQ(file_.written, expected);
    EXPECT_EQ(file_.written.size(), kCapacity);
    EXPECT_TRUE(console_.empty());
}

TEST_F(IoBufferOutput, RecordStraddlingTwoWritesLeavesNoTrace) {
    // Records of two pairs after the header: the 126th record's first pair takes the last two
    // bytes, so the buffer is written between its two pairs.
    std::string expected = beginImage();
    expected += putWords(0, 2 * 125);
    EXPECT_TRUE(file_.writesAsked.empty());
    EXPECT_EQ(buffer.pending(), kCapacity - 2);
    expected += putWords(250, 1);
    EXPECT_EQ(file_.writesAsked, std::vector<std::size_t>{kCapacity});
    EXPECT_EQ(buffer.pending(), 0u);
    expected += putWords(251, 1);
    EXPECT_EQ(buffer.pending(), 2u);
    expected += putWords(252, 2 * 120);
    buffer.flushRest(buffer.pending());
    EXPECT_EQ(file_.writesAsked, (std::vector<std::size_t>{kCapacity, 2 + 4 * 120}));
    EXPECT_EQ(file_.written, expected);
    EXPECT_EQ(file_.lastFd, kFakeFd);
}

TEST_F(IoBufferOutput, OutputDisregardsWhatInputLeft) {
    // The scene's last load and its cursor do not reach the image file.
    file_.data = patterned(700);
    buffer.setUpInput();
    take(600);
    std::string expected = beginImage();
    expected += putWords(0, 3);
    buffer.flushRest(buffer.pending());
    EXPECT_EQ(file_.written, expected);
    EXPECT_EQ(file_.writesAsked, std::vector<std::size_t>{16});
}

struct ShortWriteCase {
    const char* name;
    std::size_t writeRoom;  // bytes the disk takes
    std::size_t words;      // byte pairs put after the header
    bool atRest;            // the short write is the last one, of the rest
};

const ShortWriteCase kShortWriteCases[] = {
    {"WholeBufferOneByteShort", kCapacity - 1, 251, false},
    {"WholeBufferNothingWritten", 0, 251, false},
    {"SecondWholeBufferShort", kCapacity + 100, 251 + 256, false},
    {"RestOneByteShort", kCapacity + 5, 251 + 3, true},
    {"RestNothingWritten", kCapacity, 251 + 3, true},
    {"RestOnlyWriteShort", 11, 3, true},
};

// The case name, instead of the bytes of the whole row, in test listings.
void PrintTo(const ShortWriteCase& c, std::ostream* out) {
    *out << c.name;
}

class IoBufferShortWrite : public IoBufferOutput,
                           public ::testing::WithParamInterface<ShortWriteCase> {};

TEST_P(IoBufferShortWrite, DiskFullClosesTheFileAndFails) {
    const ShortWriteCase& c = GetParam();
    file_.writeRoom = c.writeRoom;
    console_ = "Tracing ";
    beginImage();
    int status = -1;
    bool reachedRest = false;
    try {
        putWords(0, c.words);
        reachedRest = true;
        buffer.flushRest(buffer.pending());
    } catch (const RunEndedHere& ended) {
        status = ended.status;
    }
    EXPECT_EQ(reachedRest, c.atRest);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(console_, "Tracing Disk full!\r\n\a");
    EXPECT_EQ(file_.closed, std::vector<int>{kFakeFd});
    EXPECT_EQ(run.currentFile, -1);
    EXPECT_EQ(file_.written.size(), c.writeRoom);  // the file stays as far as written
}

INSTANTIATE_TEST_SUITE_P(Cases, IoBufferShortWrite, ::testing::ValuesIn(kShortWriteCases),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(IoBufferOutput, WritesThatFitTheDiskExactlyAreNotShort) {
    file_.writeRoom = 10 + 2 * 3;
    std::string expected = beginImage();
    expected += putWords(0, 3);
    buffer.flushRest(buffer.pending());
    EXPECT_EQ(file_.written, expected);
    EXPECT_TRUE(console_.empty());
    EXPECT_TRUE(file_.closed.empty());
}

// A band's header names its scene by a digest of every byte of the file, taken as the buffer
// loads them: also past an early end of the reading, and of a file of whole buffers.
TEST_F(IoBufferTest, TheInputDigestSeesEveryByteOfTheFile) {
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{511},
                                   std::size_t{kCapacity}, std::size_t{kCapacity + 1},
                                   std::size_t{3 * kCapacity}, std::size_t{3 * kCapacity + 77}}) {
        for (const std::size_t taken : {std::size_t{0}, std::size_t{1}, size / 2}) {
            SCOPED_TRACE(::testing::Message() << size << " bytes, " << taken << " taken");
            file_ = FakeFile{};
            file_.data = patterned(size);
            ByteDigest digest;
            buffer.setUpInput();
            buffer.setInputDigest(&digest);
            take(taken);
            buffer.readToEnd();
            ByteDigest expected;
            expected.add(file_.data);
            EXPECT_EQ(digest.value(), expected.value());
            EXPECT_EQ(file_.readAt, size);
            const std::size_t loads = size / kCapacity + 1;
            EXPECT_EQ(file_.readsAsked.size(), loads) << "a load after the short one";
            buffer.readToEnd();
            EXPECT_EQ(file_.readsAsked.size(), loads) << "a second readToEnd loaded again";
        }
    }
}

TEST_F(IoBufferTest, NoDigestIsKeptUnlessAskedFor) {
    file_.data = patterned(2000);
    ByteDigest digest;
    buffer.setUpInput();
    buffer.setInputDigest(&digest);
    buffer.setInputDigest(nullptr);
    take(1500);
    EXPECT_EQ(digest.value(), ByteDigest{}.value());
    // What was taken is unchanged by a digest being kept.
    file_ = FakeFile{};
    file_.data = patterned(2000);
    buffer.setUpInput();
    buffer.setInputDigest(&digest);
    EXPECT_EQ(take(1500), patterned(1500));
}

}  // namespace
}  // namespace morvante::testing
