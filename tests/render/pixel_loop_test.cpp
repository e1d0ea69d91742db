// The pixel loop: channel quantisation, where each pixel samples, runs of equal pixels, files.
#include "render/pixel_loop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "render/camera.h"
#include "render/render_probes.h"

namespace morvante::testing {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

TEST(QuantizeChannel, RoundsAndClampsEveryKindOfValue) {
    struct Case {
        const char* name;
        double channel;
        std::uint8_t expected;
    };
    const Case cases[] = {
        {"Zero", 0.0, 0},
        {"NegativeZero", -0.0, 0},
        {"HalfTiesUpToEven", 0.5, 128},  // 127.5
        {"One", 1.0, 255},
        {"AboveOne", 1.2, 255},
        {"NegativeGivesZero", -0.2, 0},  // -51: black, not white
        {"SmallNegativeRoundsToZero", -0.001, 0},
        {"NearestDown", 254.4 / 255.0, 254},
        {"NearestUp", 254.6 / 255.0, 255},
        {"OneStep", 1.0 / 255.0, 1},
        {"NotANumber", std::numeric_limits<double>::quiet_NaN(), 255},
        {"PlusInfinity", kInfinity, 255},
        {"MinusInfinity", -kInfinity, 0},
        {"TooLargeForThirtyTwoBits", 1e10, 255},
        {"TooNegativeForThirtyTwoBits", -1e10, 0},
        {"Largest", std::numeric_limits<double>::max(), 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(quantizeChannel(c.channel), c.expected);
    }
}

TEST(QuantizeChannel, TiesGoToTheEvenByte) {
    struct Case {
        double tie;  // channel × 255, exactly
        std::uint8_t expected;
    };
    const Case cases[] = {{0.5, 0},     {1.5, 2},     {126.5, 126},
                          {127.5, 128}, {253.5, 254}, {254.5, 254}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tie);
        const double channel = c.tie / 255.0;
        ASSERT_EQ(channel * 255.0, c.tie) << "the channel does not make an exact tie";
        EXPECT_EQ(quantizeChannel(channel), c.expected);
    }
}

// A scene whose every ray misses: only the probe at the chain's head, seeing each primary ray.
class PixelSampling : public ::testing::Test {
   protected:
    void render(std::uint32_t columns, std::uint32_t rows, std::uint32_t samplesPerSide = 1) {
        addProbe(scene_, log_);
        scene_.close();
        ViewSetup& view = scene_.scene().view;
        view.from = {0, 0, -10};
        view.at = {0, 0, 0};
        view.up = {0, 1, 0};
        view.angle = 45.0;
        setPictureSize(view, columns, rows);
        ImageFileCapture file(512);
        TraceContext context;
        renderImage(scene_.scene(), context, file.buffer(), {}, samplesPerSide);
        ASSERT_EQ(log_.calls.size(), std::size_t{columns} * rows * samplesPerSide * samplesPerSide);
    }
    const Vec3& direction(std::uint32_t column, std::uint32_t row) {
        return log_.calls[std::size_t{row} * scene_.scene().view.columns + column].direction;
    }

    TestScene scene_;
    ProbeLog log_;
};

TEST_F(PixelSampling, SamplesTopLeftCornersRowAfterRow) {
    ASSERT_NO_FATAL_FAILURE(render(3, 3));
    const ViewSetup& view = scene_.scene().view;
    const CameraFrame camera = makeCameraFrame(view);
    // Each row steps from its start; the next row starts at the negation of where it ended.
    double sampleX = -1.0;
    double sampleY = -1.0;
    for (std::uint32_t row = 0; row < view.rows; ++row) {
        for (std::uint32_t column = 0; column < view.columns; ++column) {
            SCOPED_TRACE(::testing::Message() << "row " << row << " column " << column);
            expectSameBits(direction(column, row), sampleDirection(camera, sampleX, sampleY));
            sampleX = sampleX + 2.0 / 3.0;
        }
        sampleX = -sampleX;
        sampleY = sampleY + 2.0 / 3.0;
    }
}

// N × N samples per pixel, row by row inside the pixel's square: the first at its corner, each
// step an N-th of the pixel's; the corners step as with one sample.
TEST_F(PixelSampling, GridOfSamplesInsideEachPixel) {
    constexpr std::uint32_t kSide = 3;
    ASSERT_NO_FATAL_FAILURE(render(4, 2, kSide));
    const ViewSetup& view = scene_.scene().view;
    const CameraFrame camera = makeCameraFrame(view);
    const double stepX = camera.stepX / 3.0;
    const double stepY = camera.stepY / 3.0;
    std::size_t call = 0;
    double sampleX = -1.0;
    double sampleY = -1.0;
    for (std::uint32_t row = 0; row < view.rows; ++row) {
        for (std::uint32_t column = 0; column < view.columns; ++column) {
            for (std::uint32_t j = 0; j < kSide; ++j) {
                for (std::uint32_t i = 0; i < kSide; ++i) {
                    SCOPED_TRACE(::testing::Message() << "row " << row << " column " << column
                                                      << " sample " << i << ", " << j);
                    const Vec3 expected =
                        sampleDirection(camera, sampleX + i * stepX, sampleY + j * stepY);
                    expectSameBits(log_.calls[call].direction, expected);
                    EXPECT_TRUE(log_.calls[call].origin == view.from);
                    ++call;
                }
            }
            sampleX = sampleX + camera.stepX;
        }
        sampleX = -sampleX;
        sampleY = sampleY + camera.stepY;
    }
}

TEST_F(PixelSampling, FirstRowTowardUpFirstPixelAgainstForwardCrossUp) {
    ASSERT_NO_FATAL_FAILURE(render(3, 3));
    // forward × up = (0, 0, 10) × (0, 1, 0) = (−10, 0, 0): the first pixel lies toward +x.
    EXPECT_GT(direction(0, 0).y, 0.0);
    EXPECT_GT(direction(0, 0).x, 0.0);
    EXPECT_LT(direction(2, 0).x, 0.0);
    EXPECT_GT(direction(2, 0).y, 0.0);
    EXPECT_LT(direction(0, 2).y, 0.0);
    EXPECT_GT(direction(0, 2).x, 0.0);
}

TEST_F(PixelSampling, WidthOneSamplesAtMinusOneInEveryRow) {
    ASSERT_NO_FATAL_FAILURE(render(1, 4));
    const CameraFrame camera = makeCameraFrame(scene_.scene().view);
    double sampleY = -1.0;
    for (std::uint32_t row = 0; row < 4; ++row) {
        SCOPED_TRACE(row);
        expectSameBits(direction(0, row), sampleDirection(camera, -1.0, sampleY));
        sampleY = sampleY + 0.5;
    }
}

TEST(RenderImage, EveryPrimaryRayStartsAtTheEyeWithAnEmptyStack) {
    // A transparent pane fills the view: each pixel's transmitted ray leaves its material on
    // the stack and its hit point in the ray's origin, which the next pixel must not inherit.
    TestScene scene;
    ProbeLog log;
    addProbe(scene, log);
    const MaterialRecord& glass = scene.addMaterial({.transmission = 0.5, .refractionIndex = 1.5});
    scene.addPolygon({{-100, -100, 0}, {-100, 100, 0}, {100, 100, 0}, {100, -100, 0}});
    scene.close();
    // Fewer pixels than the stack has entries: each should leave one there.
    setPictureSize(scene.scene().view, 3, 2);
    ImageFileCapture file(512);
    TraceContext context;
    log.media = &context.media;
    renderImage(scene.scene(), context, file.buffer());

    const Vec3 from = scene.scene().view.from;
    ASSERT_EQ(log.calls.size(), 2u * 6u);
    for (std::size_t i = 0; i < log.calls.size(); i += 2) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(log.calls[i].origin == from);
        EXPECT_EQ(log.calls[i].depth, 0u);
        EXPECT_FALSE(log.calls[i + 1].origin == from);
        EXPECT_EQ(log.calls[i + 1].depth, 1u);
        EXPECT_EQ(log.calls[i + 1].entries[0], &glass);
    }
}

// The records a picture should be made of, written as (count, colour letter) pairs.
using Records = std::vector<std::pair<int, char>>;

struct RunCase {
    std::string name;
    std::uint32_t columns;
    std::uint32_t rows;
    std::string pixels;  // scan order; 'X' hits the probe, 'B' misses
    Records records;
};

std::string repeated(std::size_t count, char letter) {
    return std::string(count, letter);
}

std::vector<RunCase> runCases() {
    const std::string b300 = repeated(300, 'B');
    std::string oneThenOther = repeated(300, 'X');
    oneThenOther[0] = 'B';
    return {
        {"Width300", 300, 2, b300 + b300, {{255, 'B'}, {45, 'B'}, {255, 'B'}, {45, 'B'}}},
        {"Width510", 510, 1, repeated(510, 'B'), {{255, 'B'}, {255, 'B'}}},
        {"Width511", 511, 1, repeated(511, 'B'), {{255, 'B'}, {255, 'B'}, {1, 'B'}}},
        {"Width255", 255, 2, repeated(510, 'B'), {{255, 'B'}, {255, 'B'}}},
        {"Width256", 256, 1, repeated(256, 'B'), {{255, 'B'}, {1, 'B'}}},
        {"ColourChanges", 6, 1, "BBXXXB", {{2, 'B'}, {3, 'X'}, {1, 'B'}}},
        {"LongRunAfterAChange", 300, 1, oneThenOther, {{1, 'B'}, {255, 'X'}, {44, 'X'}}},
        {"SingleSwaps", 4, 1, "XBXB", {{1, 'X'}, {1, 'B'}, {1, 'X'}, {1, 'B'}}},
        {"RowsOfOneColourApart", 4, 3, repeated(12, 'X'), {{4, 'X'}, {4, 'X'}, {4, 'X'}}},
        {"RowEndsAsTheNextBegins", 3, 2, "BBXXBB", {{2, 'B'}, {1, 'X'}, {1, 'X'}, {2, 'B'}}},
    };
}

std::vector<std::uint8_t> headerBytes(std::uint32_t columns, std::uint32_t rows) {
    const std::uint32_t yOffset = rows - 1;
    return {static_cast<std::uint8_t>(columns >> 8),
            static_cast<std::uint8_t>(columns & 0xFF),
            static_cast<std::uint8_t>(rows >> 8),
            static_cast<std::uint8_t>(rows & 0xFF),
            0,
            0,
            static_cast<std::uint8_t>(yOffset >> 8),
            static_cast<std::uint8_t>(yOffset & 0xFF),
            0,
            24};
}

// A scene where pixel i shows the probe's material (X) or the background (B) as `pixels` says.
// The case name, instead of the bytes of the whole row, in test listings.
void PrintTo(const RunCase& c, std::ostream* out) {
    *out << c.name;
}

class PixelRuns : public ::testing::TestWithParam<RunCase> {};

TEST_P(PixelRuns, RecordsCoverEachRowExactly) {
    const RunCase& c = GetParam();
    ASSERT_EQ(c.pixels.size(), std::size_t{c.columns} * c.rows);
    TestScene scene;
    ProbeLog log;
    scene.addMaterial({.ambient = {0.0, 1.0, 0.0}});  // X: green
    addProbe(scene, log);
    scene.close();
    for (const char pixel : c.pixels) log.hits.push_back(pixel == 'X');
    scene.scene().background = {1.0, 0.0, 0.5};  // B: red with blue 128
    setPictureSize(scene.scene().view, c.columns, c.rows);

    ImageFileCapture file(512);
    TraceContext context;
    const std::uint32_t pending = renderImage(scene.scene(), context, file.buffer());
    file.buffer().flushRest(pending);

    std::vector<std::uint8_t> expected = headerBytes(c.columns, c.rows);
    for (const auto& [count, colour] : c.records) {
        const bool x = colour == 'X';
        expected.insert(expected.end(), {static_cast<std::uint8_t>(count),
                                         static_cast<std::uint8_t>(x ? 0x00 : 0x80),
                                         static_cast<std::uint8_t>(x ? 0xFF : 0x00),
                                         static_cast<std::uint8_t>(x ? 0x00 : 0xFF)});
    }
    EXPECT_EQ(file.bytes(), expected);
    EXPECT_EQ(log.calls.size(), c.pixels.size());
}

INSTANTIATE_TEST_SUITE_P(Cases, PixelRuns, ::testing::ValuesIn(runCases()),
                         [](const auto& caseInfo) { return caseInfo.param.name; });

// Four pixels of 2 × 2 samples, of which 0, 1, 2 and 4 show the probe's green and the rest the
// background: each pixel is the mean of its samples, quantised once.
TEST(RenderImage, PixelIsTheMeanOfItsSamples) {
    TestScene scene;
    ProbeLog log;
    scene.addMaterial({.ambient = {0.0, 1.0, 0.0}});
    addProbe(scene, log);
    scene.close();
    log.hits = {false, false, false, false, false, false, true, false,
                true,  false, false, true,  true,  true,  true, true};
    scene.scene().background = {1.0, 0.0, 0.5};
    setPictureSize(scene.scene().view, 4, 1);
    ImageFileCapture file(512);
    TraceContext context;
    file.buffer().flushRest(renderImage(scene.scene(), context, file.buffer(), {}, 2));
    std::vector<std::uint8_t> expected = headerBytes(4, 1);
    // Records are count, blue, green, red: 0.375 × 255 = 95.625 gives 96; 0.5 × 255 = 127.5
    // ties to 128.
    const std::vector<std::uint8_t> records = {1, 128, 0,   255, 1, 96, 64,  191,
                                               1, 64,  128, 128, 1, 0,  255, 0};
    expected.insert(expected.end(), records.begin(), records.end());
    EXPECT_EQ(file.bytes(), expected);
    EXPECT_EQ(log.calls.size(), 16u);
}

// A picture in which every ray misses, so every pixel has the background's bytes.
class BackgroundPicture : public ::testing::Test {
   protected:
    std::uint32_t render(ImageFileCapture& file, std::uint32_t columns, std::uint32_t rows,
                         const Color& background) {
        scene_.close();
        scene_.scene().background = background;
        setPictureSize(scene_.scene().view, columns, rows);
        TraceContext context;
        return renderImage(scene_.scene(), context, file.buffer());
    }

    TestScene scene_;
};

TEST_F(BackgroundPicture, ThreeByTwoFileBytes) {
    ImageFileCapture file(512);
    const std::uint32_t pending = render(file, 3, 2, {1.0, 0.5, 0.0});
    EXPECT_EQ(pending, 18u);
    EXPECT_TRUE(file.writes().empty());
    file.buffer().flushRest(pending);
    const std::vector<std::uint8_t> expected = {0x00, 0x03, 0x00, 0x02, 0x00, 0x00,
                                                0x00, 0x01, 0x00, 0x18, 0x03, 0x00,
                                                0x80, 0xFF, 0x03, 0x00, 0x80, 0xFF};
    EXPECT_EQ(file.bytes(), expected);
}

TEST_F(BackgroundPicture, OneByOneFileIsFourteenBytes) {
    ImageFileCapture file(512);
    const std::uint32_t pending = render(file, 1, 1, {0.25, 0.5, 1.0});
    EXPECT_EQ(pending, 14u);
    file.buffer().flushRest(pending);
    const std::vector<std::uint8_t> expected = {0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00,
                                                0x00, 0x00, 0x18, 0x01, 0xFF, 0x80, 0x40};
    EXPECT_EQ(file.bytes(), expected);
}

// 126 records of one pixel each, alternating the probe's colour and the background's: the
// header and 125 records fill 510 bytes, and the 126th straddles a 512-byte buffer or ends a
// 514-byte one exactly.
TEST(RenderImage, PendingBytesAfterTheLastFullBuffer) {
    struct Case {
        std::uint32_t capacity;
        std::uint32_t pending;
    };
    const Case cases[] = {{512, 2}, {514, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.capacity);
        TestScene scene;
        ProbeLog log;
        scene.addMaterial({.ambient = {0.0, 0.0, 1.0}});
        addProbe(scene, log);
        scene.close();
        for (int i = 0; i < 126; ++i) log.hits.push_back(i % 2 == 0);
        setPictureSize(scene.scene().view, 126, 1);
        ImageFileCapture file(c.capacity);
        TraceContext context;
        const std::uint32_t pending = renderImage(scene.scene(), context, file.buffer());
        EXPECT_EQ(pending, c.pending);
        ASSERT_EQ(file.writes(), std::vector<std::size_t>{c.capacity});
        file.buffer().flushRest(pending);
        EXPECT_EQ(file.writes().size(), c.pending == 0 ? 1u : 2u);
        const std::vector<std::uint8_t>& bytes = file.bytes();
        ASSERT_EQ(bytes.size(), 10u + 4u * 126u);
        for (std::size_t i = 0; i < 126; ++i) {
            SCOPED_TRACE(i);
            const std::uint8_t blue = i % 2 == 0 ? 0xFF : 0x00;
            const std::vector<std::uint8_t> record(bytes.begin() + 10 + 4 * i,
                                                   bytes.begin() + 14 + 4 * i);
            EXPECT_EQ(record, (std::vector<std::uint8_t>{1, blue, 0, 0}));
        }
    }
}

}  // namespace
}  // namespace morvante::testing
