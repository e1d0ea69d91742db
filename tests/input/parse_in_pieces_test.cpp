// A large file's object section parsed in pieces on several threads against the parse line by
// line: the same records to the bit, the same lights, warnings, refusals and line numbers, for
// plain scenes and for every kind of line the pieces leave to the parse line by line.
#include "input/parse_in_pieces.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "input/number_parser.h"
#include "scene/scene_arena.h"
#include "support/in_process_run.h"
#include "support/random.h"

namespace morvante::testing {
namespace {

const std::string kView =
    "v\nfrom 0 0 -10\nat 0 0 0\nup 0 1 0\nangle 45\nhither 1\nresolution 4 4\n";

// The arena's bytes up to nextFree, each 8-byte word that points into the arena taken as its
// distance from the bottom, so that two arenas at different places compare.
std::vector<std::uint64_t> arenaWords(ParsedScene& parsed) {
    const SceneArena& arena = parsed.arena();
    const auto bottom = reinterpret_cast<std::uintptr_t>(arena.bottom());
    const auto top = bottom + arena.freeBytes() + (arena.nextFree() - arena.bottom());
    std::vector<std::uint64_t> words((arena.nextFree() - arena.bottom()) / 8);
    std::memcpy(words.data(), arena.bottom(), words.size() * 8);
    for (std::uint64_t& word : words)
        if (word >= bottom && word <= top)
            word = (word - bottom) | (std::uint64_t{1} << 63);
    return words;
}

void expectSameParse(ParsedScene& lineByLine, ParsedScene& inPieces) {
    ASSERT_EQ(inPieces.endedRun(), lineByLine.endedRun());
    EXPECT_EQ(inPieces.status(), lineByLine.status());
    EXPECT_EQ(inPieces.console(), lineByLine.console());
    EXPECT_EQ(inPieces.errors(), lineByLine.errors());
    if (lineByLine.endedRun())
        return;
    ASSERT_EQ(inPieces.outcome(), lineByLine.outcome());
    EXPECT_EQ(inPieces.arena().freeBytes(), lineByLine.arena().freeBytes());
    EXPECT_EQ(arenaWords(inPieces), arenaWords(lineByLine));
    const auto& a = lineByLine.scene().lights;
    const auto& b = inPieces.scene().lights;
    ASSERT_EQ(b.size(), a.size());
    EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(LightRecord)), 0);
}

std::string number(Random& random) {
    static const char* const kForms[] = {"0",   "1",   "-2.5",      "0.125",           "3.",
                                         ".75", "1e2", "-0.000001", "12345.678901234", "7"};
    if (random.chance(0.5))
        return kForms[random.below(std::size(kForms))];
    return std::to_string(random.between(-100, 100));
}

std::string numbers(Random& random, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += " " + number(random);
    return text;
}

// A scene of plain object lines, and now and then one line of a kind the pieces do not take.
std::string randomScene(Random& random, bool withOdd) {
    std::string text = kView;
    if (random.chance(0.9))
        text += "f" + numbers(random, 8) + "\n";
    const std::size_t lines = 5 + random.below(120);
    for (std::size_t i = 0; i < lines; ++i) {
        const double kind = random.uniform();
        if (kind < 0.4) {
            text += "s" + numbers(random, 4) + "\n";
        } else if (kind < 0.5) {
            text += "f" + numbers(random, 8) + "\n";
        } else if (kind < 0.6) {
            text += "l" + numbers(random, random.chance(0.5) ? 3 : 6) + "\n";
        } else if (kind < 0.75) {
            const bool patch = random.chance(0.3);
            const std::size_t count = 3 + random.below(5);
            text += (patch ? "pp " : "p ") + std::to_string(count) + "\n";
            for (std::size_t v = 0; v < count; ++v) {
                if (random.chance(0.1))
                    text += "\n";  // an empty line inside the list
                text += numbers(random, patch ? 6 : 3).substr(1) + "\n";
            }
        } else if (kind < 0.8) {
            text += random.chance(0.5) ? "\n" : "   \t  \n";
        } else if (kind < 0.85) {
            text += "  s" + numbers(random, 4) + "\n";  // leading blanks
        } else if (withOdd && kind < 0.87) {
            static const char* const kOdd[] = {
                "s 1 2 3\n",                       // malformed
                "s 1 2 3 4 # note\n",              // a comment
                "s 1 2 3 4\r\n",                   // a CR
                "s 1\t2 3 4\n",                    // a tab inside
                "c 0 0 0 1 0 1 0 0.5\n",           // a cone
                "c\n0 0 0 1\n0 1 0 1\n",           // a cone of three lines
                "t 1 2 3\n",                       // breaks the format
                "p 3\n0 0 0\n1 0 0\ns 1 1 1 1\n",  // a word as a vertex
                "p 2\n0 0 0\n1 0 0\n",             // too few vertices
                "s 1 2 3 4\f\n",                   // a control byte cuts the file short
                "f 1 1 1\n",                       // malformed material
                "l 1 2 3 0.5\n",                   // half a colour
                "pp 3\n0 0 0 0 0 1\n",             // the file ends inside the list (when last)
            };
            text += kOdd[random.below(std::size(kOdd))];
        } else {
            text += "s" + numbers(random, 4) + "\n";
        }
    }
    if (random.chance(0.2) && !text.empty())
        text.pop_back();  // the last line without its LF
    return text;
}

TEST(ParseInPieces, SameRecordsAsLineByLine) {
    constexpr std::uint64_t kSeed = 5;
    Random random(kSeed);
    SCOPED_TRACE("seed " + std::to_string(kSeed));
    for (int round = 0; round < 300; ++round) {
        const std::string text = randomScene(random, round % 2 == 1);
        SCOPED_TRACE("round " + std::to_string(round) + ": " + ::testing::PrintToString(text));
        // Now and then an arena too small, so that the parse ends out of memory.
        const std::size_t arenaBytes =
            random.chance(0.15) ? 512 + 8 * random.below(400) : std::size_t{1} << 20;
        const bool cones = random.chance(0.2);
        ParsedScene lineByLine(text, arenaBytes, 512, {.drawCones = cones});
        const ParseOptions pieces{.drawCones = cones,
                                  .threads = static_cast<std::uint32_t>(2 + random.below(6)),
                                  .piecesFrom = 0,
                                  .smallestPiece = 16 + random.below(300)};
        ParsedScene inPieces(text, arenaBytes, 512, pieces);
        expectSameParse(lineByLine, inPieces);
        if (::testing::Test::HasFailure())
            return;
    }
}

// The object section of `body` as FileRest would hold it: the end marker and padding after it.
std::vector<std::uint8_t> restText(const std::string& body) {
    std::vector<std::uint8_t> text(body.begin(), body.end());
    text.push_back(0x0A);
    text.push_back(0x1A);
    return text;
}

struct Arena {
    std::vector<std::byte> memory = std::vector<std::byte>(std::size_t{1} << 16);
    SceneArena arena{memory.data(), memory.data() + memory.size()};
};

std::string plainBody(int spheres) {
    std::string body = "f 1 1 1 1 0 0 0 1\nl 1 2 3\n";
    for (int i = 0; i < spheres; ++i) {
        body += "s " + std::to_string(i) + " 0 0 1\n";
        if (i % 7 == 0)
            body += "p 3\n0 0 0\n1 0 0\n\n0 1 0\n";
        if (i % 11 == 0)
            body += "\npp 3\n0 0 0 0 0 1\n1 0 0 0 0 1\n0 1 0 0 0 1\n";
    }
    return body;
}

// Plain scenes are taken in pieces (so the comparison above compares two ways), in many
// pieces, with the lights in file order.
TEST(ParseInPieces, PlainLinesAreTaken) {
    for (const std::size_t piece : {16u, 100u, 1000u, 1u << 20}) {
        SCOPED_TRACE(piece);
        std::vector<std::uint8_t> text = restText(plainBody(60) + "l 4 5 6 0.5 0.5 0.5\n");
        text.resize(text.size() + kLinePadding);
        Arena arena;
        PiecesOutcome outcome;
        ASSERT_TRUE(parseInPieces(std::span(text).first(text.size() - kLinePadding), arena.arena, 8,
                                  piece, outcome));
        ASSERT_EQ(outcome.lights.size(), 2u);
        EXPECT_EQ(outcome.lights[0].position.x, 1.0);
        EXPECT_EQ(outcome.lights[1].color.red, 0.5);
        EXPECT_GT(arena.arena.nextFree(), arena.arena.bottom());
    }
}

// Whatever the pieces do not take leaves the arena as it was.
TEST(ParseInPieces, AnythingElseLeavesTheArenaAsItWas) {
    const std::string tails[] = {
        "s 1 2 3\n",           "s 1 2 3 4 # note\n",
        "s 1 2 3 4\r\n",       "c 0 0 0 1 0 1 0 0.5\n",
        "t 1 2 3\n",           "p 3\n0 0 0\n1 0 0\ns 1 1 1 1\n",
        "p 2\n0 0 0\n1 0 0\n", "s 1 2 3 4\f\n",
        "pp 3\n0 0 0 0 0 1\n", "s 1 2 " + std::string(230, '1') + "\n",
    };
    for (const std::string& tail : tails) {
        SCOPED_TRACE(tail);
        std::vector<std::uint8_t> text = restText(plainBody(20) + tail + plainBody(5));
        text.resize(text.size() + kLinePadding);
        Arena arena;
        const std::size_t freeBefore = arena.arena.freeBytes();
        PiecesOutcome outcome;
        EXPECT_FALSE(parseInPieces(std::span(text).first(text.size() - kLinePadding), arena.arena,
                                   4, 64, outcome));
        EXPECT_EQ(arena.arena.nextFree(), arena.arena.bottom());
        EXPECT_EQ(arena.arena.freeBytes(), freeBefore);
    }
    // An object before the first material, and a scene that does not fit.
    for (const std::string& body : {"s 0 0 0 1\n" + plainBody(5), plainBody(2000)}) {
        std::vector<std::uint8_t> text = restText(body);
        text.resize(text.size() + kLinePadding);
        Arena arena;
        PiecesOutcome outcome;
        EXPECT_FALSE(parseInPieces(std::span(text).first(text.size() - kLinePadding), arena.arena,
                                   4, 64, outcome));
        EXPECT_EQ(arena.arena.nextFree(), arena.arena.bottom());
    }
}

}  // namespace
}  // namespace morvante::testing
