// The command line: blank skipping, the bounding switch, the name's end, ".NFF".
#include "run/command_line.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>

namespace morvante::testing {
namespace {

using namespace std::string_view_literals;

struct CommandCase {
    const char* name;  // letters and digits only: it becomes the test name
    std::string_view text;
    BoundingMode mode;
    std::string_view sceneName;
};

const CommandCase kCommandCases[] = {
    // Blanks before the name are skipped; a tab is not a blank, so it begins the name.
    {"LeadingBlanksSkipped", "   scene", BoundingMode::both, "scene.NFF"},
    {"TabBeforeNameIsPartOfIt", "\tscene", BoundingMode::both, "\tscene.NFF"},
    {"BlanksThenTabBeforeName", "  \tscene", BoundingMode::both, "\tscene.NFF"},
    {"TabAloneIsAName", "\t", BoundingMode::both, "\t.NFF"},
    {"TabAfterNameEndsIt", "scene\tmore", BoundingMode::both, "scene.NFF"},
    {"TabAfterNameThenSwitch", "scene\t-bs", BoundingMode::spheres, "scene.NFF"},
    // The switch: the first "-b" or "-B" from the name on, decided by the byte after it.
    {"NoSwitch", "scene", BoundingMode::both, "scene.NFF"},
    {"LowerNone", "scene -bn", BoundingMode::none, "scene.NFF"},
    {"UpperNone", "scene -BN", BoundingMode::none, "scene.NFF"},
    {"LowerSpheres", "scene -bs", BoundingMode::spheres, "scene.NFF"},
    {"UpperSpheres", "scene -BS", BoundingMode::spheres, "scene.NFF"},
    {"MixedSpheres", "scene -Bs", BoundingMode::spheres, "scene.NFF"},
    {"MixedSpheresOtherWay", "scene -bS", BoundingMode::spheres, "scene.NFF"},
    {"LowerBoxes", "scene -bb", BoundingMode::boxes, "scene.NFF"},
    {"UpperBoxes", "scene -BB", BoundingMode::boxes, "scene.NFF"},
    {"UnknownLetter", "scene -bx", BoundingMode::both, "scene.NFF"},
    {"SwitchAtLineEnd", "scene -b", BoundingMode::both, "scene.NFF"},
    {"UpperSwitchAtLineEnd", "scene -B", BoundingMode::both, "scene.NFF"},
    {"SwitchBeforeBlank", "scene -b s", BoundingMode::both, "scene.NFF"},
    {"FirstSwitchCounts", "scene -bn -bs", BoundingMode::none, "scene.NFF"},
    {"FirstSwitchCountsEvenIfUnknown", "scene -bx -bs", BoundingMode::both, "scene.NFF"},
    {"BoxesBeforeNone", "scene -bb -bn", BoundingMode::boxes, "scene.NFF"},
    {"SwitchInsideLaterWord", "scene x-bb", BoundingMode::boxes, "scene.NFF"},
    {"DashWithoutB", "scene -s -n", BoundingMode::both, "scene.NFF"},
    // The switch in front is taken as the name, and sets the mode all the same.
    {"SwitchBeforeName", "-bs scene", BoundingMode::spheres, "-bs.NFF"},
    {"SwitchGluedToName", "-bnscene", BoundingMode::none, "-bnscene.NFF"},
    {"SwitchOnlyAfterBlanks", "  -bb", BoundingMode::boxes, "-bb.NFF"},
    // The name is searched for the switch too.
    {"NameMyBox", "my-box", BoundingMode::both, "my-box.NFF"},
    {"NameMyBnd", "my-bnd", BoundingMode::none, "my-bnd.NFF"},
    {"NameWithSwitchAndExtension", "scene-bs.nff", BoundingMode::spheres, "scene-bs.nff"},
    {"NameSwitchBeforeLaterSwitch", "my-bnd -bb", BoundingMode::none, "my-bnd.NFF"},
    // "-?" has no meaning of its own.
    {"QuestionAlone", "-?", BoundingMode::both, "-?.NFF"},
    {"QuestionAfterName", "scene -?", BoundingMode::both, "scene.NFF"},
    // The name ends before the first byte of 0x20 or less; 0x7F and 0x80..0xFF belong to it.
    {"HighBytesInName", "sc\x80\xA0\xFFne -bb", BoundingMode::boxes, "sc\x80\xA0\xFFne.NFF"},
    {"HighByteFirst", "\xF9scene", BoundingMode::both, "\xF9scene.NFF"},
    {"HighByteLast", "scene\xFF", BoundingMode::both, "scene\xFF.NFF"},
    {"DeleteByteInName", "sc\x7Fne", BoundingMode::both, "sc\x7Fne.NFF"},
    {"ExclamationInName", "sc!ne", BoundingMode::both, "sc!ne.NFF"},
    {"ControlByteEndsName", "scene\x01rest.x", BoundingMode::both, "scene.NFF"},
    {"CarriageReturnEndsName", "scene\r", BoundingMode::both, "scene.NFF"},
    {"ZeroByteEndsName", "scene\0.nff -bs"sv, BoundingMode::spheres, "scene.NFF"},
    {"ByteBeforeBlankEndsNothing", "sc\x21ne", BoundingMode::both, "sc!ne.NFF"},
    // The first character is never examined: it can be anything, a "." there does not count.
    {"ControlByteFirst", "\001ab cd", BoundingMode::both, "\001ab.NFF"},
    {"SingleCharacter", "s", BoundingMode::both, "s.NFF"},
    {"DotAlone", ".", BoundingMode::both, "..NFF"},
    {"DotFirstOnly", ".scene", BoundingMode::both, ".scene.NFF"},
    {"DotFirstAndLater", ".a.b", BoundingMode::both, ".a.b"},
    {"DotSlashScene", "./scene", BoundingMode::both, "./scene.NFF"},
    // Any "." after the first character keeps the name as it is, directories included.
    {"Extension", "scene.txt", BoundingMode::both, "scene.txt"},
    {"LowerCaseExtension", "scene.nff", BoundingMode::both, "scene.nff"},
    {"SeveralDots", "a.b.c", BoundingMode::both, "a.b.c"},
    {"TrailingDot", "scene.", BoundingMode::both, "scene."},
    {"DotInDirectoryOnly", "dir.x/scene", BoundingMode::both, "dir.x/scene"},
    {"ParentDirectory", "../scenes/a.nff", BoundingMode::both, "../scenes/a.nff"},
    {"DotAfterNameIsNotPartOfIt", "scene .x", BoundingMode::both, "scene.NFF"},
};

// The case name, instead of the bytes of the whole row, in test listings.
void PrintTo(const CommandCase& c, std::ostream* out) {
    *out << c.name;
}

class CommandLineTable : public ::testing::TestWithParam<CommandCase> {};

TEST_P(CommandLineTable, ModeAndSceneName) {
    const CommandCase& c = GetParam();
    const CommandLine command = parseCommandLine(c.text);
    EXPECT_FALSE(command.showUsage);
    EXPECT_EQ(command.mode, c.mode);
    EXPECT_EQ(command.sceneName, c.sceneName);
}

INSTANTIATE_TEST_SUITE_P(Cases, CommandLineTable, ::testing::ValuesIn(kCommandCases),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(CommandLine, NothingButBlanksShowsUsage) {
    for (const std::string_view text : {""sv, " "sv, "      "sv}) {
        SCOPED_TRACE(::testing::PrintToString(std::string(text)));
        const CommandLine command = parseCommandLine(text);
        EXPECT_TRUE(command.showUsage);
        EXPECT_TRUE(command.sceneName.empty());
    }
}

TEST(CommandLine, EveryByteAboveBlankBelongsToTheName) {
    // One name per byte value, between two letters: bytes up to 0x20 end it, all others stay.
    for (int byte = 1; byte < 256; ++byte) {
        SCOPED_TRACE(byte);
        std::string text = "a";
        text += static_cast<char>(byte);
        text += 'z';
        const CommandLine command = parseCommandLine(text);
        if (byte <= 0x20)
            EXPECT_EQ(command.sceneName, "a.NFF");
        else if (byte == '.')
            EXPECT_EQ(command.sceneName, "a.z");
        else
            EXPECT_EQ(command.sceneName, text + ".NFF");
    }
}

// Blanks before quotedUpTo are the name's own: those of a quoted first argument.
TEST(CommandLine, QuotedBlanksBelongToTheName) {
    struct Case {
        std::string_view text;
        std::size_t quotedUpTo;
        BoundingMode mode;
        std::string_view sceneName;
    };
    const Case cases[] = {
        {"my scenes/tetra-s3.nff", 22, BoundingMode::both, "my scenes/tetra-s3.nff"},
        {"my scenes/tetra-s3.nff -bs", 22, BoundingMode::spheres, "my scenes/tetra-s3.nff"},
        // Counted in the whole text: the leading blanks that are skipped are in it.
        {"  a b", 5, BoundingMode::both, "a b.NFF"},
        {"  a b", 3, BoundingMode::both, "a.NFF"},
        // The switch search reads the whole line as ever, the name included.
        {"scene -bb", 9, BoundingMode::boxes, "scene -bb.NFF"},
        // A tab or another control byte still ends the name.
        {"a\tb c", 5, BoundingMode::both, "a.NFF"},
        {"a b\x01c d", 7, BoundingMode::both, "a b.NFF"},
        // A "." in the quoted part counts, and keeps ".NFF" away.
        {"a b.c d", 5, BoundingMode::both, "a b.c"},
        // 0 reads the system's rules as they stand.
        {"a b", 0, BoundingMode::both, "a.NFF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::string(c.text)));
        const CommandLine command = parseCommandLine(c.text, c.quotedUpTo);
        EXPECT_FALSE(command.showUsage);
        EXPECT_EQ(command.mode, c.mode);
        EXPECT_EQ(command.sceneName, c.sceneName);
    }
}

}  // namespace
}  // namespace morvante::testing
