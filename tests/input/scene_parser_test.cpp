// The scene parser: view block, record fields, lights, cones, syntax errors and full arenas.
#include "input/scene_parser.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "support/chain_census.h"
#include "support/in_process_run.h"

namespace morvante::testing {
namespace {

using namespace std::string_literals;

// Comparing the bit pattern is stricter than comparing doubles: 0.0 and -0.0 differ here though ==
// calls them equal, and a result one unit in the last place off fails.
std::uint64_t bits(double value) {
    return std::bit_cast<std::uint64_t>(value);
}

// Values the number reader gives for one-decimal fractions: floor(d * 2^32 / 10) / 2^32.
double tenths(std::uint64_t d) {
    // The integer division does the floor. For d = 1, 4294967296 / 10 gives 429496729, a little
    // under a tenth once scaled by 2^-32; for d = 5 it gives 2147483648, which is exactly 0.5. The
    // quotient is far below 2^53 for the one-digit d used here, so the conversion to double loses
    // nothing.
    return std::ldexp(static_cast<double>((d << 32) / 10), -32);
}

// The single-precision 0.1, 0x3DCCCCCD: 13421773 * 2^-27.
const double kSingleTenth = std::ldexp(13421773.0, -27);

// Seven lines: objects start at line 8.
const std::string kView =
    "v\nfrom 0 0 -10\nat 0 0 0\nup 0 1 0\nangle 45\nhither 1\nresolution 4 4\n";
const std::string kMaterial = "f 1 1 1 1 0 0 0 1\n";

// Exact to the bit, sign of zero included, which the plane case with a z of -0.0 needs. The
// streamed decimals may print alike when only the last bits differ.
void expectVec(const Vec3& actual, const Vec3& expected) {
    EXPECT_EQ(bits(actual.x), bits(expected.x)) << actual.x << " vs " << expected.x;
    EXPECT_EQ(bits(actual.y), bits(expected.y)) << actual.y << " vs " << expected.y;
    EXPECT_EQ(bits(actual.z), bits(expected.z)) << actual.z << " vs " << expected.z;
}

// Borrows the bitwise comparison of expectVec, so a failure reports red, green and blue as x, y
// and z.
void expectColor(const Color& actual, const Color& expected) {
    expectVec({actual.red, actual.green, actual.blue},
              {expected.red, expected.green, expected.blue});
}

// The console must hold this one message and nothing else, CR LF included, and the run must have
// ended with status 1. The whole text is compared, so a second message or a different number
// fails.
void expectSyntaxError(const ParsedScene& parsed, std::uint32_t line) {
    // ASSERT returns from this helper only, not from the test that called it; it keeps the status
    // and console from being compared for a run that did not end.
    ASSERT_TRUE(parsed.endedRun()) << "parsed without an error";
    EXPECT_EQ(parsed.status(), 1);
    EXPECT_EQ(parsed.console(), "error in line " + std::to_string(line) + "\r\n");
}

// Success means three things together: the run was not ended, the outcome is success rather than
// outOfMemory, and the console stayed empty. On a failure the console text is streamed, which
// shows the line the parser refused.
void expectSuccess(const ParsedScene& parsed) {
    ASSERT_FALSE(parsed.endedRun()) << parsed.console();
    EXPECT_EQ(parsed.outcome(), ParseOutcome::success);
    EXPECT_EQ(parsed.console(), "");
}

// Views the bytes at the entry's head as the given record type, without looking at entry.kind. The
// caller has to know the kind from the scene text or check it first; a wrong Record would read the
// fields of another layout.
template <class Record>
const Record& recordAt(const ChainEntry& entry) {
    return reinterpret_cast<const Record&>(*entry.head);
}

// ---- The view block -------------------------------------------------------------------------

struct ViewCase {
    // Becomes the last part of the test's name, so it must be unique in the table and made of
    // letters and digits, as GoogleTest requires of parameter names.
    const char* name;
    // A std::string rather than a C string, because one case holds a zero byte that would
    // otherwise end the text early.
    std::string text;
    Color background;
    Vec3 from, at, up;
    double angle;
    // The two numbers of the resolution line are expected twice: here as doubles and below as
    // whole numbers. The parser stores both, and the test checks that they agree with the same
    // text.
    double width, height;
    std::uint32_t columns, rows;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of a dump
// of the struct's bytes. It must stay in the namespace of ViewCase for that to work.
void PrintTo(const ViewCase& c, std::ostream* os) {
    *os << c.name;
}

// Keywords match by their beginning, and one character after the keyword is skipped before the
// numbers are read. So "angles 30" gives 30, "angle45" loses the 4 and gives 5, and "at9 8 7"
// loses the 9, reads 8 and 7, and takes 0 for the missing third number. The s suffix on the last
// case keeps its zero byte in the string.
const ViewCase kViewCases[] = {
    {"StartsWithView", kView, {}, {0, 0, -10}, {0, 0, 0}, {0, 1, 0}, 45, 4, 4, 4, 4},
    {"BackgroundFirst",
     "b 0.5 0.25 0.125\n" + kView,
     {0.5, 0.25, 0.125},
     {0, 0, -10},
     {0, 0, 0},
     {0, 1, 0},
     45,
     4,
     4,
     4,
     4},
    {"KeywordPrefixes",
     "view\nfrom 1 2 3\nat 4 5 6\nup 0 0 1\nangles 30\nhither\nresolution 320 200\n",
     {},
     {1, 2, 3},
     {4, 5, 6},
     {0, 0, 1},
     30,
     320,
     200,
     320,
     200},
    {"HitherValueIgnored",
     "v\nfrom 0 0 1\nat 0 0 0\nup 0 1 0\nangle 90\nhither 0.001\nresolution 4096 3072\n",
     {},
     {0, 0, 1},
     {0, 0, 0},
     {0, 1, 0},
     90,
     4096,
     3072,
     4096,
     3072},
    {"CommentsAndBlankLinesBetween",
     "# scene\n\nb 0 0 0.5 # sky\n\n  v\n\t# eye\nfrom 1 0 0 # here\n\r\nat 0 0 0\nup\t0 1 0\n"
     "angle 45\n\nhither 1\nresolution 8 2 # small\n",
     {0, 0, 0.5},
     {1, 0, 0},
     {0, 0, 0},
     {0, 1, 0},
     45,
     8,
     2,
     8,
     2},
    // The character after each keyword is passed over unread: "-" and "9" are lost.
    {"FixedFieldPositions",
     "v\nfrom-1 2 3\nat9 8 7\nup 0 0 1\nangle45\nhither\nresolutionX64 48\n",
     {},
     {1, 2, 3},
     {8, 7, 0},
     {0, 0, 1},
     5,
     64,
     48,
     64,
     48},
    {"LargestResolution",
     "v\nfrom 0 0 -1\nat 0 0 0\nup 0 1 0\nangle 1\nhither\nresolution 65535 1\n",
     {},
     {0, 0, -1},
     {0, 0, 0},
     {0, 1, 0},
     1,
     65535,
     1,
     65535,
     1},
    // The input ends inside the "resolution" line: its text is taken, then the parse ends.
    {"ResolutionEndedByControlByte",
     "v\nfrom 0 0 -1\nat 0 0 0\nup 0 1 0\nangle 1\nhither\nresolution 6 3\0"s,
     {},
     {0, 0, -1},
     {0, 0, 0},
     {0, 1, 0},
     1,
     6,
     3,
     6,
     3},
};

// Has no state of its own: each case builds its own ParsedScene, so the cases cannot affect one
// another.
class SceneParserView : public ::testing::TestWithParam<ViewCase> {};

// None of the cases has an object line, so besides the view values this pins the chain of an empty
// scene: its head is still set, and points at the bottom of the arena where a first record would
// go.
TEST_P(SceneParserView, BackgroundAndViewAsRead) {
    const ViewCase& c = GetParam();
    ParsedScene parsed(c.text);
    expectSuccess(parsed);
    const Scene& scene = parsed.scene();
    expectColor(scene.background, c.background);
    expectVec(scene.view.from, c.from);
    expectVec(scene.view.at, c.at);
    expectVec(scene.view.up, c.up);
    EXPECT_EQ(scene.view.angle, c.angle);
    EXPECT_EQ(scene.view.width, c.width);
    EXPECT_EQ(scene.view.height, c.height);
    EXPECT_EQ(scene.view.columns, c.columns);
    EXPECT_EQ(scene.view.rows, c.rows);
    EXPECT_EQ(reinterpret_cast<const std::byte*>(scene.chainHead), parsed.arena().bottom());
}

// The lambda names each test after its case instead of its index, so adding or moving a row does
// not rename the others.
INSTANTIATE_TEST_SUITE_P(Cases, SceneParserView, ::testing::ValuesIn(kViewCases),
                         [](const auto& tested) { return std::string(tested.param.name); });

// ---- Syntax errors --------------------------------------------------------------------------

struct ErrorCase {
    // Unique and alphanumeric, since it ends up in the test name; the table of cone errors further
    // down uses this struct too.
    const char* name;
    std::string text;
    std::uint32_t line;  // the number "error in line" names
};

void PrintTo(const ErrorCase& c, std::ostream* os) {
    *os << c.name;
}

std::string viewWith(const std::string& from, const std::string& at, const std::string& up,
                     const std::string& angle, const std::string& resolution) {
    return "v\n" + from + "\n" + at + "\n" + up + "\n" + angle + "\nhither\n" + resolution + "\n";
}

// This and the four strings after it form a valid view. A case replaces one of them, so the
// refusal can only come from the replaced line.
const std::string kFrom = "from 0 0 -10";
const std::string kAt = "at 0 0 0";
const std::string kUp = "up 0 1 0";
const std::string kAngle = "angle 45";
const std::string kResolution = "resolution 4 4";

// The expected numbers fit a count of line ends passed, the LF of the end marker included: the
// empty file gives 1, and a view cut after four lines gives 5 with its last LF but 4 without it. A
// control byte stops the count where it stands, hence 2 for one in the third line. The count
// 4294967296 is 2^32, which is 0 in 32 bits and is refused like a zero.
const ErrorCase kErrorCases[] = {
    {"EmptyFile", "", 1},
    {"OnlyCommentsAndBlanks", "# nothing\n\n", 3},
    {"NoViewLine", "from 0 0 0\nv\n", 1},
    {"BackgroundTwice", "b 0 0 0\nb 1 1 1\n" + kView, 2},
    {"BackgroundAfterView", "v\nb 0 0 0\n" + kView.substr(2), 2},
    {"ViewOutOfOrder", "v\nat 0 0 0\nfrom 0 0 -10\n", 2},
    {"BackgroundWithoutBlank", "b\n" + kView, 1},
    {"ViewCutOffAfterLineEnd", "v\nfrom 0 0 -10\n\nat 0 0 0\n", 5},
    {"ViewCutOffWithoutLineEnd", "v\nfrom 0 0 -10\n\nat 0 0 0", 4},
    {"ViewCutOffByControlByte", "v\nfrom 0 0 -10\nat 0\x01 0 0\n", 2},
    {"ResolutionWithPoints", viewWith(kFrom, kAt, kUp, kAngle, "resolution 320.0 200.0"), 7},
    {"ResolutionZeroWidth", viewWith(kFrom, kAt, kUp, kAngle, "resolution 0 4"), 7},
    {"ResolutionWithoutHeight", viewWith(kFrom, kAt, kUp, kAngle, "resolution 4"), 7},
    {"ResolutionTooWide", viewWith(kFrom, kAt, kUp, kAngle, "resolution 65536 4"), 7},
    {"ResolutionTooHigh", viewWith(kFrom, kAt, kUp, kAngle, "resolution 4 65536"), 7},
    {"ResolutionCountWrapsToZero", viewWith(kFrom, kAt, kUp, kAngle, "resolution 4294967296 4"), 7},
    // A degenerate view is refused on the line that makes it so, comment lines counted.
    {"AtEqualsFrom", "v\nfrom 1 2 3\n# eye and target\nat 1 2 3\nup 0 1 0\n", 4},
    {"AtEqualsFromAtOrigin", "v\nfrom\nat\nup 0 1 0\n", 3},
    {"UpAlongForward", viewWith(kFrom, kAt, "up 0 0 2", kAngle, kResolution), 4},
    {"UpAgainstForward", viewWith(kFrom, kAt, "up 0 0 -1", kAngle, kResolution), 4},
    {"UpZero", viewWith(kFrom, kAt, "up 0 0 0", kAngle, kResolution), 4},
    {"AngleInfinite", viewWith(kFrom, kAt, kUp, "angle 1e40", kResolution), 5},
    {"AngleNegativeInfinite", viewWith(kFrom, kAt, kUp, "angle -1e40", kResolution), 5},
    // Lines of the object section that match none of its six forms.
    {"UnknownKeyword", kView + "t 1 2 3\n", 8},
    {"SphereWordWithoutBlank", kView + kMaterial + "sphere 0 0 0 1\n", 9},
    {"SecondView", kView + kMaterial + "\nv\n", 10},
    {"BackgroundInObjects", kView + "b 0 0 0\n", 8},
    {"SphereKeywordAlone", kView + kMaterial + "s", 9},
    {"LightWithoutBlank", kView + "light 1 2 3\n", 8},
    {"MaterialWithoutBlank", kView + "fill 1 1 1 1 0 0 0 1\n", 8},
    {"PolygonCountTwo", kView + kMaterial + "p 2\n0 0 0\n1 0 0\n", 9},
    {"PatchCountTwo", kView + kMaterial + "pp 2\n0 0 0 0 0 1\n1 0 0 0 0 1\n", 9},
    {"PatchCountGluedToKeyword", kView + kMaterial + "pp4\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n", 9},
    {"PolygonCountWrapsToZero", kView + kMaterial + "p 4294967296\n", 9},
    {"PolygonWithoutCount", kView + kMaterial + "p\n", 9},
    // Objects need a material before them; lights and cones do not.
    {"SphereBeforeMaterial", kView + "l 1 1 1\nc 1 2 3\ns 0 0 0 1\n" + kMaterial, 10},
    {"PolygonBeforeMaterial", kView + "p 3\n0 0 0\n1 0 0\n0 1 0\n", 8},
    {"PatchBeforeMaterial", kView + "pp 3\n0 0 0 0 0 1\n1 0 0 0 0 1\n0 1 0 0 0 1\n", 8},
};

class SceneParserError : public ::testing::TestWithParam<ErrorCase> {};

// Each text has to stop the parse at the first offending line. Where later lines are wrong as
// well, the number shows which one was met first.
TEST_P(SceneParserError, NamesTheLine) {
    const ErrorCase& c = GetParam();
    expectSyntaxError(ParsedScene(c.text), c.line);
}

INSTANTIATE_TEST_SUITE_P(Cases, SceneParserError, ::testing::ValuesIn(kErrorCases),
                         [](const auto& tested) { return std::string(tested.param.name); });

// ---- Records --------------------------------------------------------------------------------

TEST(SceneParser, MaterialProductsAndFields) {
    ParsedScene parsed(kView + "f 1 0.5 0 0.8 0.2 10 0 1\nf 0.5 0.25 1 0.5 0 2.5 0.75 1.5\n");
    expectSuccess(parsed);
    const auto records = chainRecords(parsed.arena());
    ASSERT_EQ(records.size(), 2u);
    ASSERT_EQ(records[0].kind, RecordKind::material);
    const auto& first = recordAt<MaterialRecord>(records[0]);
    // 0.8 has no exact form in the number reader's 32 fraction bits, so the expected products must
    // start from the reader's value and not from the literal 0.8, or the bitwise comparison would
    // fail.
    const double kd = tenths(8);
    expectColor(first.diffuse, {1.0 * kd, 0.5 * kd, 0.0 * kd});
    // The ambient tenth is the single-precision constant, slightly above 0.1, while tenths(1) is
    // slightly below it. The two are not interchangeable in a comparison to the bit. The
    // material's diffuse factor plays no part in it.
    expectColor(first.ambient, {kSingleTenth, 0.5 * kSingleTenth, 0.0});
    EXPECT_EQ(bits(first.specular), bits(tenths(2)));
    EXPECT_EQ(first.shine, 10.0);
    EXPECT_EQ(bits(first.transmission), bits(0.0));
    EXPECT_EQ(first.refractionIndex, 1.0);
    // Every number in the second line is a sum of powers of two, so the expected values can be
    // written as plain literals.
    const auto& second = recordAt<MaterialRecord>(records[1]);
    expectColor(second.diffuse, {0.25, 0.125, 0.5});
    expectColor(second.ambient, {0.5 * kSingleTenth, 0.25 * kSingleTenth, kSingleTenth});
    EXPECT_EQ(second.specular, 0.0);
    EXPECT_EQ(second.shine, 2.5);
    EXPECT_EQ(second.transmission, 0.75);
    EXPECT_EQ(second.refractionIndex, 1.5);
}

// The squared radius is stored beside the radius and must be the product of the radius as read. -2
// gives 4, so the sign is kept in one field and lost in the other.
TEST(SceneParser, SphereFields) {
    ParsedScene parsed(kView + kMaterial + "s 1 2 3 -2\ns -0.5 0 0.25 0.1\n");
    expectSuccess(parsed);
    const auto records = chainRecords(parsed.arena());
    ASSERT_EQ(records.size(), 3u);
    const auto& negative = recordAt<SphereRecord>(records[1]);
    expectVec(negative.center, {1, 2, 3});
    EXPECT_EQ(negative.radius, -2.0);  // stays negative
    EXPECT_EQ(negative.radiusSquared, 4.0);
    const auto& small = recordAt<SphereRecord>(records[2]);
    expectVec(small.center, {-0.5, 0, 0.25});
    // The square is taken in double precision from the truncated tenth. Squaring the literal 0.1
    // would give other bits.
    const double radius = tenths(1);
    EXPECT_EQ(bits(small.radius), bits(radius));
    EXPECT_EQ(bits(small.radiusSquared), bits(radius * radius));
}

// Nine entries go in and seven records come out: the light is stored elsewhere and the three-line
// cone is passed over when cones are not drawn. The polygons of three and four vertices and the
// patch make the record sizes vary, so a wrong size would break the walk along the chain.
TEST(SceneParser, RecordsLieBackToBackInFileOrder) {
    ParsedScene parsed(kView + kMaterial + "s 0 0 0 1\nl 0 5 0\np 3\n0 0 0\n1 0 0\n0 1 0\n" +
                       kMaterial + "pp 3\n0 0 0 0 0 1\n1 0 0 0 0 1\n0 1 0 0 0 1\nc\n1\n2\n" +
                       "s 0 0 1 1\np 4\n0 0 0\n1 0 0\n1 1 0\n0 1 0\n");
    expectSuccess(parsed);
    const auto records = chainRecords(parsed.arena());
    const RecordKind kinds[] = {RecordKind::material, RecordKind::sphere, RecordKind::polygon,
                                RecordKind::material, RecordKind::patch,  RecordKind::sphere,
                                RecordKind::polygon};
    ASSERT_EQ(records.size(), std::size(kinds));
    for (std::size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(records[i].kind, kinds[i]);
        // Materials are left out because the check below reads an object's next pointer, and a
        // material record is not an object.
        if (records[i].kind == RecordKind::material)
            continue;
        // An object's next is the place right after its last field: the following record.
        const auto* after = reinterpret_cast<const std::byte*>(records[i].head) + records[i].bytes;
        EXPECT_EQ(reinterpret_cast<const std::byte*>(objectNext(records[i])), after);
    }
    // Closes the gap the loop leaves at the end: the last record must stop exactly where the arena
    // will place the next one, with no padding between them.
    EXPECT_EQ(reinterpret_cast<const std::byte*>(records.back().head) + records.back().bytes,
              parsed.arena().nextFree());
    EXPECT_EQ(recordAt<PolygonRecord>(records[6]).vertices().size(), 4u);
}

// One triangle and the plane expected for it. axisU and axisV are the two coordinate axes kept for
// flat work, 0 to 2 for x to z; the axis left out is the one where the normal is largest in size.
struct PlaneCase {
    const char* name;
    // Whole numbers only, because vertexLines casts the coordinates to int when it writes them; a
    // fraction would be cut off and the record would no longer match p1 and p2.
    Vec3 p0, p1, p2;
    // Unit length, and compared to the bit, so a zero component has to be given the sign the cross
    // product produces.
    Vec3 planeNormal;
    std::uint32_t axisU, axisV;
};

void PrintTo(const PlaneCase& c, std::ostream* os) {
    *os << c.name;
}

// Written as a division to get the same rounding as a component 1 divided by the length.
// std::sqrt(0.5) is the same number on paper but differs in the last bit as a double.
const double kRootHalf = 1.0 / std::sqrt(2.0);

// The normal follows (p1 - p0) x (p2 - p0), scaled to unit length. In the last case the edges (0,
// 0, 2) and (0, 2, 0) give (-4, 0, 0), hence (-1, 0, 0). Its x is the smallest signed component
// yet x is the axis left out, so the choice goes by absolute value.
const PlaneCase kPlaneCases[] = {
    {"FacingZ", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 0, 1},
    {"FacingY", {0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}, 0, 2},
    // n = (1, 1, 0 * -1 - 0 * 1) / sqrt(2), its z a negative zero: x and y tie, and the
    // earlier one, x, is left out.
    {"TieOfXAndY", {0, 0, 0}, {0, 0, 1}, {1, -1, 0}, {kRootHalf, kRootHalf, -0.0}, 1, 2},
    {"FacingMinusX", {0, 0, 0}, {0, 0, 2}, {0, 2, 0}, {-1, 0, 0}, 1, 2},
};

// Writes the same three points for a polygon or a patch. A patch line needs a normal as well, and
// 0 0 3 is chosen with length 3 so that the test can tell a normal kept as read from one scaled to
// length 1.
std::string vertexLines(const PlaneCase& c, bool patch) {
    std::string lines;
    for (const Vec3& p : {c.p0, c.p1, c.p2}) {
        lines += std::to_string(static_cast<int>(p.x)) + " " +
                 std::to_string(static_cast<int>(p.y)) + " " +
                 std::to_string(static_cast<int>(p.z));
        lines += patch ? " 0 0 3\n" : "\n";
    }
    return lines;
}

class SceneParserPlane : public ::testing::TestWithParam<PlaneCase> {};

// The same triangle goes in once as a polygon and once as a patch. Both must get the same plane
// from their positions; the patch's own vertex normals, which point along z in every case, must
// not influence it.
TEST_P(SceneParserPlane, NormalAndAxesOfPolygonAndPatch) {
    const PlaneCase& c = GetParam();
    ParsedScene parsed(kView + kMaterial + "p 3\n" + vertexLines(c, false) + "pp 3\n" +
                       vertexLines(c, true));
    expectSuccess(parsed);
    const auto records = chainRecords(parsed.arena());
    ASSERT_EQ(records.size(), 3u);
    for (const ChainEntry& entry : {records[1], records[2]}) {
        // Polygon and patch records begin with the same fields, so one view serves both kinds. It
        // would read wrong values if the two layouts stopped sharing that beginning.
        const auto& flat = reinterpret_cast<const FlatFields&>(*entry.head);
        expectVec(flat.planeNormal, c.planeNormal);
        EXPECT_EQ(flat.axisU, c.axisU);
        EXPECT_EQ(flat.axisV, c.axisV);
        EXPECT_EQ(flat.vertexCount, 3u);
    }
    const auto& polygon = recordAt<PolygonRecord>(records[1]);
    expectVec(polygon.vertices()[2], c.p2);
    const auto& patch = recordAt<PatchRecord>(records[2]);
    expectVec(patch.vertices()[1].position, c.p1);
    expectVec(patch.vertices()[1].normal, {0, 0, 3});  // as read, not normalised
}

INSTANTIATE_TEST_SUITE_P(Cases, SceneParserPlane, ::testing::ValuesIn(kPlaneCases),
                         [](const auto& tested) { return std::string(tested.param.name); });

// The edges (1, 1, 1) and (2, 2, 2) are parallel, so their cross product is zero and cannot be
// scaled to unit length: all three components come out as NaN. The parse accepts this and still
// keeps the record in the chain, so code that reads planes has to expect NaN normals.
TEST(SceneParser, CollinearVerticesKeepTheRecordWithNoPlane) {
    ParsedScene parsed(kView + kMaterial + "p 3\n0 0 0\n1 1 1\n2 2 2\n");
    expectSuccess(parsed);
    const auto records = chainRecords(parsed.arena());
    ASSERT_EQ(records.size(), 2u);
    const auto& flat = reinterpret_cast<const FlatFields&>(*records[1].head);
    // isnan is needed because a NaN compares unequal even to itself, and its exact bits are not
    // something to rely on.
    EXPECT_TRUE(std::isnan(flat.planeNormal.x));
    EXPECT_TRUE(std::isnan(flat.planeNormal.y));
    EXPECT_TRUE(std::isnan(flat.planeNormal.z));
    // With no largest component to find, the axes take the values of a plane facing z, so they
    // remain valid indices.
    EXPECT_EQ(flat.axisU, 0u);
    EXPECT_EQ(flat.axisV, 1u);
}

// While a list is being read, a leading word counts as a field that reads 0. "s 1 2 3 4" is
// therefore the vertex (0, 1, 2) with the rest dropped, and "l 1 2 3" in a patch gives position
// (0, 1, 2) and normal (3, 0, 0). Comment lines do not count towards the three vertices. The last
// "s" line comes after the count is reached and is a sphere again.
TEST(SceneParser, VertexLinesAreNumbersWhateverTheyBeginWith) {
    ParsedScene parsed(kView + kMaterial + "p 3\n0 0 0\ns 1 2 3 4\nv 5 6\n" +
                       "pp 3\nf 1 2 3 4 5 6\n# c\n\tl 1 2 3\np 1 1 1 1 1 1\ns 1 1 1 1\n");
    expectSuccess(parsed);
    const auto records = chainRecords(parsed.arena());
    ASSERT_EQ(records.size(), 4u);
    const auto& polygon = recordAt<PolygonRecord>(records[1]);
    expectVec(polygon.vertices()[1], {0, 1, 2});
    expectVec(polygon.vertices()[2], {0, 5, 6});
    const auto& patch = recordAt<PatchRecord>(records[2]);
    expectVec(patch.vertices()[0].position, {0, 1, 2});
    expectVec(patch.vertices()[0].normal, {3, 4, 5});
    expectVec(patch.vertices()[1].position, {0, 1, 2});
    expectVec(patch.vertices()[1].normal, {3, 0, 0});
    expectVec(patch.vertices()[2].position, {0, 1, 1});
    EXPECT_EQ(records[3].kind, RecordKind::sphere);
}

// ---- Lights ---------------------------------------------------------------------------------

TEST(SceneParser, LastLightLineIsLowest) {
    // Records grow from the bottom of the arena and lights from the top downwards, each new light
    // directly below the previous one. The span starts at the lowest address, so it lists the
    // lights in reverse file order.
    ParsedScene parsed(kView + "l 1 0 0\n" + kMaterial +
                       "l 2 0 0 0.5 0.5 0.5\ns 0 0 0 1\nl 3 0 0\n");
    expectSuccess(parsed);
    const auto lights = parsed.scene().lights;
    ASSERT_EQ(lights.size(), 3u);
    expectVec(lights[0].position, {3, 0, 0});
    expectVec(lights[1].position, {2, 0, 0});
    expectVec(lights[2].position, {1, 0, 0});
    expectColor(lights[1].color, {0.5, 0.5, 0.5});
    SceneArena& arena = parsed.arena();
    // One past the light that was read first, which is the upper end of the block. Measured from
    // here, three lights must fill exactly three record sizes, without gaps.
    const auto* top = reinterpret_cast<const std::byte*>(&lights[2] + 1);
    EXPECT_EQ(reinterpret_cast<const std::byte*>(&lights[0]), top - 3 * sizeof(LightRecord));
    // The free space is what lies between the two growing ends: from the place of the next record
    // up to the lowest light.
    EXPECT_EQ(arena.freeBytes(),
              static_cast<std::size_t>(reinterpret_cast<const std::byte*>(&lights[0]) -
                                       arena.nextFree()));
    // The lights take no place in the chain.
    EXPECT_EQ(chainRecords(arena).size(), 2u);
}

// A light with nothing but blanks or a comment after its position is white. As soon as one colour
// number is there, the missing ones read 0 instead of 1, so "l 1 2 3 0.5" is a dark red and not a
// pale one. Commas separate numbers as blanks do.
TEST(SceneParser, LightColourForms) {
    const struct {
        const char* line;
        Color color;
    } cases[] = {
        {"l 1 2 3", {1, 1, 1}},
        {"l 1 2 3 ", {1, 1, 1}},
        {"l 1 2 3 \t ", {1, 1, 1}},
        {"l 1 2 3 # key light", {1, 1, 1}},
        {"l 1 2 3# key light", {1, 1, 1}},
        {"l 1 2 3 0.5 0.25 0.125", {0.5, 0.25, 0.125}},
        {"l 1 2 3 0.5 0.25 0.125 # fill", {0.5, 0.25, 0.125}},
        {"l 1 2 3,0.5,0.25,2", {0.5, 0.25, 2}},
        {"l 1 2 3 0.5", {0.5, 0, 0}},  // a field missing among others reads 0
        {"l 1 2 3 0.5 0.25 # dim", {0.5, 0.25, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // A longer line before it leaves stale bytes in the line buffer past the light's end.
        const ParsedScene parsed(kView + "l 9 9 9 7 7 7 7 7 7 7 7 7 7 7 7 7\n" + c.line + "\n");
        expectSuccess(parsed);
        const auto lights = parsed.scene().lights;
        // The long line comes first in the file, so it is lights[1]; the light under test is
        // lights[0].
        ASSERT_EQ(lights.size(), 2u);
        expectVec(lights[0].position, {1, 2, 3});
        expectColor(lights[0].color, c.color);
    }
}

// ---- Cones, and the end of the input inside a line group -----------------------------------

TEST(SceneParser, OneLineConeIsPassedOverAlone) {
    // Each of these cone lines carries its numbers with it, so only that line is skipped. The
    // sphere, the material and the sphere that directly follow them must all survive, which gives
    // two of each kind; a parser that skipped further lines would lose some.
    ParsedScene parsed(kView + kMaterial + "c 0 0 0 0.15 0 0 1 0.1\ns 0 0 0 1\n" +
                       "cylinder 1 2 3 1 4 5 6 1\nf 1 0 0 1 0 0 0 1\ncone 0 0 0 1 0 0 1 0\n" +
                       "s 0 0 2 1\n");
    expectSuccess(parsed);
    const auto counts = countRecords(chainRecords(parsed.arena()));
    EXPECT_EQ(counts.materials, 2u);
    EXPECT_EQ(counts.spheres, 2u);
}

TEST(SceneParser, ConeWithoutDigitsTakesTwoMoreLines) {
    for (const char* keyword : {"c", "cone", "cylinder", "c # base and apex follow"}) {
        SCOPED_TRACE(keyword);
        // The two lines after it would be errors if they were read as object lines.
        ParsedScene parsed(kView + kMaterial + keyword + "\n# comment\n0 0 0 1\n\n" +
                           "t 0 0 1 1\ns 0 0 0 1\n");
        expectSuccess(parsed);
        const auto counts = countRecords(chainRecords(parsed.arena()));
        EXPECT_EQ(counts.materials, 1u);
        EXPECT_EQ(counts.spheres, 1u);
    }
    // The line after the three is an object line again.
    expectSyntaxError(ParsedScene(kView + "c\n1\n2\nt\n"), 11);
}

// A list cut short by the end of the file is not an error, unlike a count that is too small. The
// sphere before it stays, the incomplete record disappears and the parse succeeds. A vertex line
// broken by a control byte does not count as read, so three vertices of which the last is cut also
// leave the polygon incomplete.
TEST(SceneParser, EndOfInputInsideALineGroupIsSuccess) {
    const struct {
        const char* name;
        std::string objects;
    } cases[] = {
        {"PolygonShortOfVertices", "s 0 0 0 1\np 4\n0 0 0\n1 0 0\n0 1 0\n"},
        {"PatchWithoutVertices", "s 0 0 0 1\npp 3\n"},
        {"PolygonCutByControlByte", "s 0 0 0 1\np 3\n0 0 0\n1 0 0\n0 1 0\x01\n"},
        {"ConeLinesMissing", "s 0 0 0 1\nc\n0 0 0 1\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ParsedScene parsed(kView + kMaterial + c.objects);
        expectSuccess(parsed);
        const auto records = chainRecords(parsed.arena());
        ASSERT_EQ(records.size(), 2u);  // the unfinished record is left out
        EXPECT_EQ(records[1].kind, RecordKind::sphere);
        // Leaving the record out of the chain is not enough: the next free place must also be
        // directly behind the sphere, so that no room stays taken by the unfinished record.
        EXPECT_EQ(parsed.arena().nextFree(),
                  reinterpret_cast<const std::byte*>(records[1].head) + sizeof(SphereRecord));
    }
}

// The view's last line may lack its LF, and blank or comment lines after it do not make an object
// section. In all three cases no record and no light takes room.
TEST(SceneParser, FileEndingAfterTheViewHasAnEmptyChain) {
    const std::string texts[] = {kView, kView.substr(0, kView.size() - 1), kView + "\n# end\n"};
    for (const std::string& text : texts) {
        ParsedScene parsed(text);
        expectSuccess(parsed);
        EXPECT_EQ(parsed.arena().nextFree(), parsed.arena().bottom());
        EXPECT_TRUE(parsed.scene().lights.empty());
    }
}

// Scene files of one buffer load, one byte short of it and one byte over, with and without a
// final line end, read through a 512-byte buffer: the last line is an object line either way.
TEST(SceneParser, LastLineAtTheBufferBoundary) {
    // The three sizes put the end of the text just before, at and just after the end of a 512-byte
    // buffer, so the last line or the end marker falls on either side of a refill.
    for (const std::size_t bytes : {511u, 512u, 513u}) {
        for (const bool finalLineEnd : {true, false}) {
            SCOPED_TRACE(std::to_string(bytes) + (finalLineEnd ? " with" : " without"));
            const std::string head = kView + kMaterial;
            const std::string last = "s 0 0 0 1";
            // Whatever remains after the fixed parts goes into one comment line. It has to be at
            // least two bytes, one for the # and one for the LF, which sizes near 512 leave plenty
            // of room for.
            const std::size_t padding = bytes - head.size() - last.size() - (finalLineEnd ? 1 : 0);
            std::string pad(padding, '-');  // a comment line, line 9
            pad.front() = '#';
            pad.back() = '\n';
            const std::string text = head + pad + last + (finalLineEnd ? "\n" : "");
            ASSERT_EQ(text.size(), bytes);
            ParsedScene parsed(text, 4096, 512);
            expectSuccess(parsed);
            EXPECT_EQ(countRecords(chainRecords(parsed.arena())).spheres, 1u);
            // The same file with a line that breaks the format there names line 10.
            std::string broken = text;
            broken[head.size() + pad.size()] = 't';
            expectSyntaxError(ParsedScene(broken, 4096, 512), 10);
            // Cut after the pad the file ends at line 10 (the marker's LF) with an empty chain.
            ParsedScene cut(head + pad, 4096, 512);
            expectSuccess(cut);
        }
    }
}

// ---- A full arena ---------------------------------------------------------------------------

// Every placement leaves the 8 bytes of a ChainEnd free.
TEST(SceneParser, ArenaExactlyFullOrOneRecordShort) {
    // The sums follow from the record sizes: 88 for a material, 56 for a sphere, 48 for a light,
    // 56 plus 24 per vertex for a polygon and 56 plus 48 per vertex for a patch. A patch of three
    // takes 56 + 144 = 200 bytes. A change to a record layout has to be carried over here.
    const struct {
        const char* name;
        std::string objects;
        std::size_t bytes;  // the records' bytes, the ChainEnd's room not included
    } cases[] = {
        {"Material", kMaterial, 88},
        {"MaterialAndSphere", kMaterial + "s 0 0 0 1\n", 88 + 56},
        {"MaterialAndLight", kMaterial + "l 0 0 0\n", 88 + 48},
        {"PolygonOfThree", kMaterial + "p 3\n0 0 0\n1 0 0\n0 1 0\n", 88 + 56 + 72},
        {"PatchOfThree", kMaterial + "pp 3\n0 0 0 0 0 1\n1 0 0 0 0 1\n0 1 0 0 0 1\n",
         88 + 56 + 144},
        {"TwoLightsAndASphere", "l 0 0 0\n" + kMaterial + "l 1 1 1\ns 0 0 0 1\n",
         48 + 88 + 48 + 56},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The 8 bytes added are the room for the ChainEnd and nothing more, so afterwards exactly
        // those are free.
        ParsedScene full(kView + c.objects, c.bytes + 8);
        expectSuccess(full);
        EXPECT_EQ(full.arena().freeBytes(), 8u);
        // Now the last placement would fill the arena to the end and leave no ChainEnd. It is
        // refused whole: with a material alone, 88 bytes are there but 96 are needed. This is
        // reported through the outcome, without ending the run or writing to the console.
        ParsedScene shortOfOne(kView + c.objects, c.bytes);
        ASSERT_FALSE(shortOfOne.endedRun()) << shortOfOne.console();
        EXPECT_EQ(shortOfOne.outcome(), ParseOutcome::outOfMemory);
        EXPECT_EQ(shortOfOne.console(), "");
        EXPECT_GE(shortOfOne.arena().freeBytes(), 8u);  // the record was not written
    }
}

// The room for a ChainEnd is checked before the keyword is looked at. Malformed lines, a sphere
// without a material and even a cone that would only be skipped therefore all give outOfMemory in
// an arena of 0 bytes, where a larger arena would give a syntax error or go on.
TEST(SceneParser, FullArenaTurnsAnyObjectLineIntoOutOfMemory) {
    for (const char* line : {"t 1 2 3", "c 1 2 3", "c", "sphere 0 0 0 1", "s 0 0 0 1", "v"}) {
        SCOPED_TRACE(line);
        ParsedScene full(kView + line + "\n", 0);
        ASSERT_FALSE(full.endedRun()) << full.console();
        EXPECT_EQ(full.outcome(), ParseOutcome::outOfMemory);
    }
    // With room for the ChainEnd the arena is not full, and a bad line is a syntax error.
    expectSyntaxError(ParsedScene(kView + "t 1 2 3\n", 8), 8);
    // The end of the input comes first: a full arena with no object line is success.
    expectSuccess(ParsedScene(kView + "# only a comment\n", 0));
}

// The size must be worked out in more than 32 bits. 56 + 24 * 4294967295 would wrap to 32, and 56
// + 48 * 4294967295 to 8, both of which seem to fit into 4096 bytes. The count of 300000 does not
// wrap and is simply too big, at 7200056 bytes.
TEST(SceneParser, HugeVertexCountIsOutOfMemory) {
    for (const char* line : {"p 4294967295", "pp 4294967295", "p 300000"}) {
        SCOPED_TRACE(line);
        ParsedScene parsed(kView + kMaterial + line + "\n0 0 0\n1 0 0\n0 1 0\n", 4096);
        ASSERT_FALSE(parsed.endedRun()) << parsed.console();
        EXPECT_EQ(parsed.outcome(), ParseOutcome::outOfMemory);
        // The material read before stays in place, and the refused record takes nothing after it.
        EXPECT_EQ(parsed.arena().nextFree(), parsed.arena().bottom() + sizeof(MaterialRecord));
    }
}

// ---- Cones drawn (-c) ------------------------------------------------------------------------

const ParseOptions kDrawCones{.drawCones = true};

// Parses with cones drawn and a 512-byte line buffer. The scene is returned as a temporary and so
// built directly in the caller's variable, without a copy or move, which matters for records that
// point into their own arena.
ParsedScene parsedWithCones(const std::string& text,
                            std::size_t arenaBytes = std::size_t{1} << 20) {
    return ParsedScene(text, arenaBytes, 512, kDrawCones);
}

// Both forms, under every keyword spelling, become cone records in file order.
const std::string kConeObjects = kMaterial +
                                 "s 0 0 0 1\n"
                                 "c 0 0 0 0.5 0 0 1 0.25\n"
                                 "cone 1 2 3 1 4 5 6 0.5 # one line\n"
                                 "f 1 0 0 1 0 0 0 1\n"
                                 "c\n# base\n-1 -2 -3 -0.5\n\n4 5 6.5 0 # apex\n"
                                 "cylinder\n0 0 0 2\n0 0 3 2\n"
                                 "s 0 0 2 1\n";

// In the chain, cones take their place among the other records instead of being passed over. The
// one-line and the three-line form must give the same kind of record, with comments and blank
// lines between base and apex ignored.
TEST(SceneParserCones, BothFormsBecomeRecordsInFileOrder) {
    ParsedScene parsed = parsedWithCones(kView + kConeObjects);
    expectSuccess(parsed);
    const std::vector<ChainEntry> records = chainRecords(parsed.arena());
    const RecordKind expected[] = {RecordKind::material, RecordKind::sphere,   RecordKind::cone,
                                   RecordKind::cone,     RecordKind::material, RecordKind::cone,
                                   RecordKind::cone,     RecordKind::sphere};
    ASSERT_EQ(records.size(), std::size(expected));
    for (std::size_t i = 0; i < records.size(); ++i) EXPECT_EQ(records[i].kind, expected[i]) << i;
    // The first member is the index in the chain above, so 2, 3, 5 and 6 are the four cones. Radii
    // are kept as read: the negative one stays negative, and 0 is allowed at one end.
    const struct {
        std::size_t record;
        Vec3 base;
        double baseRadius;
        Vec3 apex;
        double apexRadius;
    } fields[] = {
        {2, {0, 0, 0}, tenths(5), {0, 0, 1}, 0.25},
        {3, {1, 2, 3}, 1, {4, 5, 6}, tenths(5)},
        {5, {-1, -2, -3}, -tenths(5), {4, 5, 6 + tenths(5)}, 0},
        {6, {0, 0, 0}, 2, {0, 0, 3}, 2},
    };
    for (const auto& f : fields) {
        SCOPED_TRACE(f.record);
        const auto& cone = recordAt<ConeRecord>(records[f.record]);
        expectVec(cone.base, f.base);
        EXPECT_EQ(bits(cone.baseRadius), bits(f.baseRadius));
        expectVec(cone.apex, f.apex);
        EXPECT_EQ(bits(cone.apexRadius), bits(f.apexRadius));
        // One radius of zero, a negative radius or two equal radii do not keep a cone from being
        // drawn.
        EXPECT_EQ(cone.drawn, 1u);
        EXPECT_EQ(reinterpret_cast<const std::byte*>(cone.next),
                  reinterpret_cast<const std::byte*>(&cone) + sizeof(ConeRecord));
    }
}

// Without the switch the same text leaves exactly the records of the other kinds, byte for
// byte but for where their `next` points, which moves with the cones left out.
TEST(SceneParserCones, OtherRecordsAreTheSameWithoutTheSwitch) {
    // The switch may add cones and nothing else. The text mixes cones with every other kind of
    // record and ends with a light, so a side effect on a later entry would show.
    const std::string text = kView + kConeObjects + "p 3\n0 0 0\n1 0 0\n0 1 0\nl 1 2 3\n";
    ParsedScene with = parsedWithCones(text);
    ParsedScene without(text);
    expectSuccess(with);
    expectSuccess(without);
    // The first chain without its cones, which should match the second chain entry by entry.
    std::vector<ChainEntry> others;
    for (const ChainEntry& e : chainRecords(with.arena()))
        if (e.kind != RecordKind::cone)
            others.push_back(e);
    const std::vector<ChainEntry> plain = chainRecords(without.arena());
    ASSERT_EQ(others.size(), plain.size());
    for (std::size_t i = 0; i < plain.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(others[i].kind, plain[i].kind);
        ASSERT_EQ(others[i].bytes, plain[i].bytes);
        // Both records are copied out because the next pointer has to be blanked before the
        // comparison, and the arenas themselves should stay as parsed.
        std::vector<std::byte> a(others[i].bytes);
        std::vector<std::byte> b(plain[i].bytes);
        std::memcpy(a.data(), others[i].head, a.size());
        std::memcpy(b.data(), plain[i].head, b.size());
        if (plain[i].kind != RecordKind::material) {  // `next` follows the ops pointer
            // The pointer is checked here, before it is blanked, since the byte comparison below
            // can no longer see it.
            EXPECT_EQ(reinterpret_cast<const std::byte*>(objectNext(others[i])),
                      reinterpret_cast<const std::byte*>(others[i].head) + others[i].bytes);
            // The two scenes lie in different arenas, so their next pointers differ even when
            // everything else is equal. A material is compared in full.
            std::memset(a.data() + sizeof(RecordHead), 0, sizeof(void*));
            std::memset(b.data() + sizeof(RecordHead), 0, sizeof(void*));
        }
        EXPECT_TRUE(a == b);
    }
    ASSERT_EQ(with.scene().lights.size(), 1u);
    EXPECT_EQ(std::memcmp(&with.scene().lights[0], &without.scene().lights[0], sizeof(LightRecord)),
              0);
}

// Such cones are no syntax errors: each keeps its record and its place in the chain and is only
// marked as not drawn. 1e400 is beyond the range of a double and counts as an infinite radius. The
// fourth cone, an ordinary one, shows that the mark does not carry over from the ones before it.
TEST(SceneParserCones, DegenerateConesAreKeptAndNeverDrawn) {
    ParsedScene parsed = parsedWithCones(kView + kMaterial +
                                         "c 1 1 1 0.5 1 1 1 0.25\n"  // base equals apex
                                         "c 0 0 0 0 0 0 1 0\n"       // both radii 0
                                         "c 0 0 0 1e400 0 0 1 1\n"   // an infinite radius
                                         "c 0 0 0 1 0 0 1 1\n");
    expectSuccess(parsed);
    const std::vector<ChainEntry> records = chainRecords(parsed.arena());
    ASSERT_EQ(records.size(), 5u);
    for (std::size_t i = 1; i < 4; ++i) EXPECT_EQ(recordAt<ConeRecord>(records[i]).drawn, 0u) << i;
    EXPECT_EQ(recordAt<ConeRecord>(records[4]).drawn, 1u);
}

const ErrorCase kConeErrorCases[] = {
    {"OneLineShortOfNumbers", kView + kMaterial + "c 0 0 0 1 0 0 1\n", 9},
    {"OneLineHalfOfThem", kView + kMaterial + "c 0 0 0 1\n", 9},
    {"OneLineCommentForANumber", kView + kMaterial + "c 0 0 0 1 0 0 1 # r\n", 9},
    {"OneLineLetterForANumber", kView + kMaterial + "c 0 0 0 x 0 0 1 1\n", 9},
    {"BaseLineShort", kView + kMaterial + "c\n0 0 0\n0 0 1 1\n", 10},
    {"ApexLineShort", kView + kMaterial + "cone\n# base\n0 0 0 1\n0 0 1\n", 12},
    {"ApexLineAKeyword", kView + kMaterial + "c\n0 0 0 1\ns 0 0 1 1\n", 11},
    {"ConeBeforeMaterial", kView + "l 1 1 1\nc 0 0 0 1 0 0 1 1\n" + kMaterial, 9},
    {"ThreeLineConeBeforeMaterial", kView + "c\n0 0 0 1\n0 0 1 1\n", 8},
};

// Separate from SceneParserError because these texts are errors only with the switch on.
class SceneParserConeError : public ::testing::TestWithParam<ErrorCase> {};

// Without the switch each of these parses: the cone lines are passed over unread.
TEST_P(SceneParserConeError, NamesTheLineOnlyWhenConesAreDrawn) {
    // The same text is parsed twice, so the refusal is shown to depend on the switch alone and not
    // on something else in the text.
    const ErrorCase& c = GetParam();
    expectSyntaxError(parsedWithCones(c.text), c.line);
    expectSuccess(ParsedScene(c.text));
}

INSTANTIATE_TEST_SUITE_P(Cases, SceneParserConeError, ::testing::ValuesIn(kConeErrorCases),
                         [](const auto& tested) { return std::string(tested.param.name); });

// A line that is there but too short is an error, while a line that is not there at all only drops
// the cone. The last text has its base line without an LF and still counts as ending before the
// apex.
TEST(SceneParserCones, EndOfInputInsideTheEntryLeavesTheConeOut) {
    for (const char* cut : {"c\n", "c\n0 0 0 1\n", "cone\n0 0 0 1"}) {
        SCOPED_TRACE(cut);
        ParsedScene parsed = parsedWithCones(kView + kMaterial + "s 0 0 0 1\n" + cut);
        expectSuccess(parsed);
        const auto records = chainRecords(parsed.arena());
        ASSERT_EQ(records.size(), 2u);
        EXPECT_EQ(records[1].kind, RecordKind::sphere);
        // The cone's record is placed before its two lines are read, so this shows that the room
        // is given back when they do not come.
        EXPECT_EQ(parsed.arena().nextFree(),
                  reinterpret_cast<const std::byte*>(records[1].head) + sizeof(SphereRecord));
    }
}

// A cone takes 216 bytes; the record is placed before the lines after a "c" line are read.
TEST(SceneParserCones, ArenaExactlyFullOrOneRecordShort) {
    // Both forms must need the same room. 88 + 216 + 8 = 312 bytes just fit; with 304 the cone
    // would leave nothing for the ChainEnd and is refused.
    for (const char* cone : {"c 0 0 0 1 0 0 1 1\n", "c\n0 0 0 1\n0 0 1 1\n"}) {
        SCOPED_TRACE(cone);
        const std::string text = kView + kMaterial + cone;
        ParsedScene full = parsedWithCones(text, 88 + 216 + 8);
        expectSuccess(full);
        EXPECT_EQ(full.arena().freeBytes(), 8u);
        ParsedScene shortOfOne = parsedWithCones(text, 88 + 216);
        ASSERT_FALSE(shortOfOne.endedRun()) << shortOfOne.console();
        EXPECT_EQ(shortOfOne.outcome(), ParseOutcome::outOfMemory);
    }
}

// Each prefix in a fresh arena and buffer, so AddressSanitizer sees any read past the line.
// Cut at a line end, a prefix is a whole scene unless it ends inside a cone's numbers.
TEST(SceneParserCones, EveryPrefixParsesOrNamesALine) {
    // Adds to the objects above an infinite radius and a cone whose base equals its apex, so the
    // cuts also pass through cones that are kept but not drawn.
    const std::string scene = kView + "# objects\n" + kConeObjects +
                              "c 0 0 0 1 0 0 1 1e400\nc\n1 1 1 1\n1 1 1 1\ns 5 5 5 1\n";
    for (std::size_t length = 0; length <= scene.size(); ++length) {
        // 8192 bytes hold the whole scene, so running out of memory would be a failure here and
        // the only outcomes allowed are success and a named line.
        const ParsedScene parsed = parsedWithCones(scene.substr(0, length), 8192);
        if (parsed.endedRun()) {
            EXPECT_EQ(parsed.status(), 1) << length;
            // rfind with position 0 can only match at the very start, so this tests for a
            // beginning without scanning the rest. The number itself is not checked, since it
            // changes with the cut.
            EXPECT_EQ(parsed.console().rfind("error in line ", 0), 0u) << length;
        } else {
            EXPECT_EQ(parsed.outcome(), ParseOutcome::success) << length;
        }
    }
    ParsedScene whole = parsedWithCones(scene);
    expectSuccess(whole);
    // Four cones come from kConeObjects and two from the lines added here; the degenerate ones are
    // counted as well.
    EXPECT_EQ(countRecords(chainRecords(whole.arena())).cones, 6u);
}

// ---- Every prefix of a small scene ----------------------------------------------------------

// Each prefix is parsed in a fresh arena and buffer, so AddressSanitizer sees any read past the
// stored line or write past a record. The scene is longer than the 512-byte buffer.
TEST(SceneParser, EveryPrefixParsesOrNamesALine) {
    // Holds every kind of object line, with comments, a CR LF, a leading tab, both cone forms and
    // counts of three and four, so that a cut falls once at each position inside each of them.
    const std::string scene = "b 0.1 0.2 0.3\n" + kView + "# objects\n" + kMaterial +
                              "l 1 2 3\nl -1 2 -3 0.5 0.5 0.5 # dim\n"
                              "s 0 0 0 1.11022e-16\n"
                              "p 4\n0 0 0\n1 0 0\n1 1 0\n0 1 0\n"
                              "c 0 0 0 0.15 0 0 1 0.1\n"
                              "cone\n0 0 0 1\n0 0 1 0.5\n"
                              "f 0.9 0.1 0.1 0.7 0.3 50 0.5 1.5\r\n"
                              "pp 3\n0 0 0 0 0 1\n1 0 0 0 0 1\n0 1 0 0 0 1\n"
                              "\ts 1 1 1 0.5 # last sphere\n"
                              "p 3\n-1 -1 -1\n-2 -1 -1\n-1 -2 -1\n"
                              "s 2 2 2 2\ns 3 3 3 3\ns 4 4 4 4\ns 5 5 5 5\ns 6 6 6 6\n"
                              "pp 4\n0 0 0 0 0 1\n1 0 0 0 0 1\n1 1 0 0 0 1\n0 1 0 0 0 1\n"
                              "f 0.2 0.8 0.2 0.6 0 0 0 1 # green\n"
                              "s -2 -2 -2 0.25\ns -3 -3 -3 0.125\nl 0 10 0 1 1 1\n"
                              "p 3\n0 0 5\n0 5 5\n5 0 5\n";
    ASSERT_GT(scene.size(), 512u);
    // Marks where the view block is over. Before this point a cut leaves an incomplete view, which
    // is an error even at a line end.
    const std::size_t objectsStart = scene.find("# objects");
    // The longest prefix for which the stricter check below was made.
    std::size_t lastComplete = 0;
    // Runs from the empty text up to and including the whole scene, one byte at a time.
    for (std::size_t length = 0; length <= scene.size(); ++length) {
        const ParsedScene parsed(scene.substr(0, length), 4096);
        if (parsed.endedRun()) {
            EXPECT_EQ(parsed.status(), 1) << length;
            EXPECT_EQ(parsed.console().rfind("error in line ", 0), 0u) << length;
        } else {
            EXPECT_EQ(parsed.outcome(), ParseOutcome::success) << length;
        }
        // Cut at a line end after the view block, every prefix is a whole scene.
        if (length > objectsStart && scene[length - 1] == '\n') {
            // This holds inside a polygon, a patch or a three-line cone too, because the end of
            // the input there only leaves the unfinished entry out. The length test in the
            // condition also keeps length 0 from reaching the index before the text.
            EXPECT_FALSE(parsed.endedRun()) << "prefix of " << length << ": " << parsed.console();
            lastComplete = length;
        }
    }
    // The scene ends in an LF, so its full length must be the last one checked. It fails if the
    // condition above stops matching, which would otherwise let the strict check drop out
    // unnoticed.
    EXPECT_EQ(lastComplete, scene.size());
    ParsedScene whole(scene);
    // Neither cone appears in the counts, as this parse does not draw them; the sphere with a
    // leading tab does.
    const ChainCounts counts = countRecords(chainRecords(whole.arena()));
    EXPECT_EQ(counts.materials, 3u);
    EXPECT_EQ(counts.spheres, 9u);
    EXPECT_EQ(counts.polygons, 3u);
    EXPECT_EQ(counts.patches, 2u);
    EXPECT_EQ(whole.scene().lights.size(), 3u);
}

}  // namespace
}  // namespace morvante::testing
