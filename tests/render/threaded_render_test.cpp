// The threaded render in process: the one-thread loop's bytes for every thread count and
// picture shape, row ranges, the window's bound, and what a short write does to the workers.
#include "render/threaded_render.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "output/image_writer.h"
#include "render/render_probes.h"

namespace morvante::testing {
namespace {

// A record kind of the tests' own: every ray hits it at distance 1 and shows one of 256
// materials picked by a hash of all the bits of the ray's direction, so a sample that differs
// in its last bit changes its pixel's bytes (nearly always). It may count its walks.
struct HashRecord {
    RecordHead head;
    const RecordHead* next;
    const MaterialRecord* materials;    // 256 of them
    std::atomic<std::uint64_t>* walks;  // nullptr: not counted
};
static_assert(sizeof(HashRecord) % 8 == 0);

std::uint64_t mixBits(std::uint64_t h, double value) {
    h ^= bitsOf(value);
    h *= 0x9E3779B97F4A7C15u;
    return h ^ (h >> 29);
}

const RecordHead* hashIntersect(const RecordHead& self, WalkState& walk) noexcept {
    const auto& record = reinterpret_cast<const HashRecord&>(self);
    if (record.walks != nullptr)
        record.walks->fetch_add(1, std::memory_order_relaxed);
    const Vec3& d = walk.ray.direction;
    const std::uint64_t h = mixBits(mixBits(mixBits(0, d.x), d.y), d.z);
    walk.ray.nearestT = 1.0;
    walk.ray.hitObject = &self;
    walk.ray.hitMaterial = &record.materials[h >> 56];
    walk.ray.hitInside = 0;
    return record.next;
}

ShadowStep hashShadow(const RecordHead& self, WalkState&) noexcept {
    return {reinterpret_cast<const HashRecord&>(self).next, 0.0};
}

Vec3 hashNormal(const RecordHead&, const RayState& ray) noexcept {
    return -ray.direction;
}

constexpr RecordOps hashOps = {hashIntersect, hashShadow, hashNormal, RecordRole::object};

// A picture of `columns` × `rows` whose every pixel fingerprints its sample.
class HashPicture {
   public:
    HashPicture(std::uint32_t columns, std::uint32_t rows,
                std::atomic<std::uint64_t>* walks = nullptr) {
        for (std::uint32_t k = 0; k < 256; ++k) {
            const double level = k / 255.0;
            const double other = ((k * 37) & 255) / 255.0;
            materials_.push_back({{&materialOps}, {}, {level, other, 1.0 - level}, 0, 0, 0, 1});
        }
        void* place = scene_.arena().placeChainRecord(sizeof(HashRecord));
        if (place == nullptr)
            std::abort();
        auto* record = new (place) HashRecord{{&hashOps}, nullptr, materials_.data(), walks};
        record->next = reinterpret_cast<const RecordHead*>(record + 1);
        scene_.close();
        setPictureSize(scene_.scene().view, columns, rows);
    }
    const Scene& scene() { return scene_.scene(); }

   private:
    std::vector<MaterialRecord> materials_;
    TestScene scene_;
};

std::string asString(const std::vector<std::uint8_t>& bytes) {
    return {bytes.begin(), bytes.end()};
}

// The plain one-thread loop's file.
std::string oneThreadImage(const Scene& scene, std::uint32_t samplesPerSide = 1) {
    ImageFileCapture file(512);
    TraceContext context;
    file.buffer().flushRest(renderImage(scene, context, file.buffer(), {}, samplesPerSide));
    return asString(file.bytes());
}

std::uint32_t claimsOf(std::uint32_t columns, std::uint32_t rows) {
    return planRowWindow(columns, rows, rows).workers;
}

struct Shape {
    std::uint32_t columns;
    std::uint32_t rows;
};

TEST(ThreadedRender, EverySampleAsTheOneThreadLoopTakesIt) {
    const Shape shapes[] = {{37, 23}, {1, 300}, {300, 1}, {120, 3}, {2, 2}, {700, 5}, {5, 700}};
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(::testing::Message() << shape.columns << " x " << shape.rows);
        HashPicture picture(shape.columns, shape.rows);
        const std::string expected = oneThreadImage(picture.scene());
        for (const std::uint32_t threads : {1u, 2u, 3u, 7u, 16u, 64u}) {
            SCOPED_TRACE(::testing::Message() << threads << " threads");
            ImageFileCapture file(512);
            const RenderResult result = renderPicture(picture.scene(), file.buffer(), {threads});
            file.buffer().flushRest(result.pending);
            EXPECT_TRUE(asString(file.bytes()) == expected) << "the image differs";
            EXPECT_EQ(result.counts.rays.primary, std::uint64_t{shape.columns} * shape.rows);
            EXPECT_EQ(result.threads, std::min(threads, claimsOf(shape.columns, shape.rows)));
        }
    }
}

// With N × N samples a pixel (-aN) each worker takes every sample of its pixels as the
// one-thread loop does, and the means are the same to the bit.
TEST(ThreadedRender, SamplesPerPixelAsTheOneThreadLoopTakesThem) {
    const Shape shapes[] = {{37, 23}, {1, 40}, {90, 2}};
    for (const Shape& shape : shapes) {
        for (const std::uint32_t side : {2u, 3u}) {
            SCOPED_TRACE(::testing::Message()
                         << shape.columns << " x " << shape.rows << ", " << side << " x " << side);
            HashPicture picture(shape.columns, shape.rows);
            const std::string expected = oneThreadImage(picture.scene(), side);
            EXPECT_FALSE(expected == oneThreadImage(picture.scene())) << "the samples count";
            for (const std::uint32_t threads : {1u, 2u, 5u, 16u}) {
                SCOPED_TRACE(::testing::Message() << threads << " threads");
                ImageFileCapture file(512);
                const RenderResult result =
                    renderPicture(picture.scene(), file.buffer(), {threads, false, side});
                file.buffer().flushRest(result.pending);
                EXPECT_TRUE(asString(file.bytes()) == expected) << "the image differs";
                EXPECT_EQ(result.counts.rays.primary,
                          std::uint64_t{shape.columns} * shape.rows * side * side);
            }
        }
    }
}

// The run records of each row of a whole picture's file, the header taken off.
std::vector<std::string> rowsOf(const std::string& image, std::uint32_t columns) {
    std::vector<std::string> rows;
    std::string row;
    std::uint32_t filled = 0;
    for (std::size_t at = kImageHeaderBytes; at + 4 <= image.size(); at += 4) {
        row += image.substr(at, 4);
        filled += static_cast<std::uint8_t>(image[at]);
        if (filled == columns) {
            rows.push_back(row);
            row.clear();
            filled = 0;
        }
    }
    EXPECT_EQ(filled, 0u) << "a row is left unfinished";
    return rows;
}

TEST(ThreadedRender, RowRangesAreSlicesOfTheWholePicture) {
    constexpr std::uint32_t kColumns = 50;
    constexpr std::uint32_t kRows = 40;
    HashPicture picture(kColumns, kRows);
    const std::vector<std::string> rows = rowsOf(oneThreadImage(picture.scene()), kColumns);
    ASSERT_EQ(rows.size(), kRows);
    const RowRange ranges[] = {{0, kRows}, {0, 1}, {kRows - 1, 1}, {7, 13}, {20, 20}, {3, 0}};
    for (const RowRange& range : ranges) {
        for (const std::uint32_t threads : {1u, 4u, 9u}) {
            SCOPED_TRACE(::testing::Message() << "rows " << range.first << " + " << range.count
                                              << " on " << threads << " threads");
            ImageFileCapture file(512);
            const RenderResult result =
                renderRows(picture.scene(), file.buffer(), range, {threads});
            file.buffer().flushRest(result.pending);
            std::string expected;
            for (std::uint32_t row = range.first; row < range.first + range.count; ++row)
                expected += rows[row];
            EXPECT_TRUE(asString(file.bytes()) == expected);
            EXPECT_EQ(result.counts.rays.primary, std::uint64_t{kColumns} * range.count);
        }
    }
}

TEST(ThreadedRender, PutsTheBuffersSeamBackAfterARender) {
    HashPicture picture(30, 30);
    ImageFileCapture file(512);
    const ShortWriteSeam before = file.buffer().shortWriteSeam();
    const RenderResult result = renderPicture(picture.scene(), file.buffer(), {4});
    EXPECT_EQ(result.threads, 4u);
    EXPECT_EQ(file.buffer().shortWriteSeam().handler, before.handler);
    EXPECT_EQ(file.buffer().shortWriteSeam().context, before.context);
}

TEST(RowWindowPlan, BoundedWhateverThePicturesHeight) {
    for (const std::uint32_t columns : {1u, 7u, 512u, 65535u}) {
        for (const std::uint32_t threads : {2u, 15u, 1024u}) {
            SCOPED_TRACE(::testing::Message() << columns << " columns, " << threads << " threads");
            const RowWindow tall = planRowWindow(columns, 1u << 24, threads);
            EXPECT_EQ(planRowWindow(columns, 1u << 30, threads).windowRows, tall.windowRows);
            // Every worker can hold a claim; a claim has a few dozen pixels at least.
            EXPECT_GE(tall.windowRows, tall.workers * tall.rowsPerClaim);
            EXPECT_GE(tall.rowsPerClaim * columns, 64u);
            // Some 32 MiB of runs in flight, unless the workers need more to hold a claim each.
            const std::uint64_t runBytes = 4ull * columns;  // a row's runs at most
            EXPECT_LE(tall.windowRows * runBytes,
                      std::max<std::uint64_t>(32ull << 20,
                                              tall.workers * tall.rowsPerClaim * (runBytes + 128)));
        }
    }
}

TEST(RowWindowPlan, NoMoreWorkersThanClaims) {
    EXPECT_EQ(planRowWindow(100, 3, 16).workers, 3u);
    EXPECT_EQ(planRowWindow(3, 2, 16).workers, 1u);    // both rows in one claim
    EXPECT_EQ(planRowWindow(1, 200, 16).workers, 4u);  // 64 rows a claim
    EXPECT_EQ(planRowWindow(512, 512, 15).workers, 15u);
    EXPECT_EQ(planRowWindow(512, 0, 15).workers, 1u);
}

// ---- Short writes -------------------------------------------------------------------------

// An image file in memory whose write number `shortWrite` (from 1) comes up one byte short;
// the buffer's seam notes the fault and unwinds, as the tests' run hook does.
struct ShortWriteSeen {};

class ShortFile {
   public:
    explicit ShortFile(std::size_t shortWrite)
        : memory_(kCapacity + 2),
          buffer_(memory_.data(), kCapacity, files_, fd_, {&ShortFile::onShortWrite, this}) {
        active_ = this;
        shortWrite_ = shortWrite;
        buffer_.setUpOutput();
    }
    ~ShortFile() { active_ = nullptr; }
    ShortFile(const ShortFile&) = delete;
    ShortFile& operator=(const ShortFile&) = delete;

    IoBuffer& buffer() { return buffer_; }
    const std::string& bytes() const { return bytes_; }
    std::size_t writes() const { return writes_; }
    int seamCalls() const { return seamCalls_; }

    static constexpr std::uint32_t kCapacity = 512;

   private:
    static std::size_t write(int, const std::byte* from, std::size_t count) {
        ShortFile& file = *active_;
        ++file.writes_;
        const std::size_t written = file.writes_ == file.shortWrite_ ? count - 1 : count;
        file.bytes_.append(reinterpret_cast<const char*>(from), written);
        return written;
    }
    static void onShortWrite(void* self) {
        ++static_cast<ShortFile*>(self)->seamCalls_;
        throw ShortWriteSeen{};
    }

    inline static ShortFile* active_ = nullptr;
    inline static std::size_t shortWrite_ = 0;

    const FileSystem files_{nullptr, nullptr, nullptr, write, nullptr, nullptr, nullptr};
    int fd_ = 3;
    std::vector<std::byte> memory_;
    IoBuffer buffer_;
    std::string bytes_;
    std::size_t writes_ = 0;
    int seamCalls_ = 0;
};

// One pixel a row, 4 bytes a row: a 512-byte buffer holds the header and 125.5 rows.
TEST(ThreadedRender, ShortWriteStopsTheWorkersWithinTheWindow) {
    constexpr std::uint32_t kRows = 65535;
    constexpr std::uint32_t kThreads = 4;
    for (const std::size_t shortWrite : {1u, 2u, 5u}) {
        SCOPED_TRACE(::testing::Message() << "write " << shortWrite << " is short");
        std::atomic<std::uint64_t> walks{0};
        HashPicture picture(1, kRows, &walks);
        const std::string whole = oneThreadImage(picture.scene());
        walks = 0;
        ShortFile file(shortWrite);
        bool unwound = false;
        try {
            renderPicture(picture.scene(), file.buffer(), {kThreads});
        } catch (const ShortWriteSeen&) {
            unwound = true;
        }
        ASSERT_TRUE(unwound) << "the render went past the short write";
        EXPECT_EQ(file.seamCalls(), 1);
        EXPECT_EQ(file.writes(), shortWrite) << "a write after the short one";
        const std::size_t kept = shortWrite * ShortFile::kCapacity - 1;
        EXPECT_TRUE(file.bytes() == whole.substr(0, kept));
        // Rows emitted before the fault, and at most a window's more: none traced beyond.
        const std::uint64_t emittedRows = (shortWrite * ShortFile::kCapacity) / 4;
        const RowWindow window = planRowWindow(1, kRows, kThreads);
        EXPECT_LE(walks.load(), emittedRows + window.windowRows);
        ASSERT_LT(window.windowRows, kRows / 2) << "the picture is too short to show it";
        EXPECT_LT(walks.load(), std::uint64_t{kRows} / 2);
        EXPECT_EQ(file.buffer().shortWriteSeam().context, &file) << "the seam stays ours";
    }
}

}  // namespace
}  // namespace morvante::testing
