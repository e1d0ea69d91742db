// The texts "--help" and "--version" ask for; Unix line ends, on standard output.
#include "run/help.h"

#include <string_view>

#include "run/build_info.h"

namespace morvante {

namespace {

// Builds both texts as strings and leaves the writing to the caller. helpText sets one row per
// kSwitches entry between a fixed opening and a fixed closing, so a new entry shows up without a
// change to the function. An entry with an empty form carries on the meaning of the row above.
// versionText joins the build's constants under short labels.
struct SwitchLine {
    std::string_view form;  // empty: the meaning goes on from the line above
    std::string_view meaning;
};

// One line per switch: a switch added to the program gets its line here.
constexpr SwitchLine kSwitches[] = {
    {"-bn", "no bounding volumes"},
    {"-bs", "bounding spheres in front of costly groups of objects"},
    {"-bb", "bounding boxes in front of costly groups of objects"},
    {"", "(without a -b switch both kinds, the cheaper for each group)"},
    {"-c", "draw cones and cylinders (\"c\" entries), passed over without it"},
    {"-aN", "N x N samples per pixel, N from 1 to 16 (default: -a1, one ray)"},
    {"-sWxH", "a picture W pixels wide and H high, 1 to 65535 each, in place of the"},
    {"", "scene's resolution line"},
    {"-o PATH", "write the picture to PATH instead; a PATH ending in .png gets a PNG"},
    {"-jN", "trace with N threads, 1 to 1024 (default: the CPUs it may use)"},
    {"-v", "run statistics on standard error after the closing report"},
    {"--chain-walk", "every ray walks the plain object chain: the same picture, slower"},
    {"--strict", "refuse a malformed scene line instead of warning of it on standard error"},
    {"-rFIRST:COUNT", "only rows FIRST to FIRST+COUNT-1 (0 at the top), into a band file"},
    {"", "where the image would be (see morvante-join(1))"},
    {"--cost PATH", "also a PNG at PATH of each pixel's work (object and volume tests)"},
    {"--check", "read the scene and refuse as a run would; trace and write nothing"},
    {"-h, --help", "show this text (as the only argument)"},
    {"--version", "the version, compiler and flags of this build (the only argument)"},
};

// Counted from 0 and including the two blanks of indent: the longest form, "-rFIRST:COUNT" with 13
// characters, ends at 15 and leaves three blanks before its meaning.
constexpr std::size_t kMeaningColumn = 18;

}  // namespace

std::string helpText() {
    std::string text =
        "Usage: morvante SCENE[.NFF] [SWITCH ...]\n"
        "       morvante --help | -h | --version\n"
        "\n"
        "Traces the NFF scene SCENE (\".NFF\" is appended to a name without an extension)\n"
        "and writes the picture beside it as SCENE.IMG, a 24-bit run-length image in the\n"
        "Alias PIX layout. The switches come after the scene name:\n"
        "\n";
    for (const SwitchLine& line : kSwitches) {
        std::string row = "  ";
        row += line.form;
        // Pads with blanks, but would also cut: a form of more than 16 characters would lose its
        // end here and need a larger column. An empty form gives 18 blanks, which puts its meaning
        // under the one above.
        row.resize(kMeaningColumn, ' ');
        row += line.meaning;
        text += row + "\n";
    }
    // The statuses are written out by hand: 64 is kExitUsage and 71 is kExitNoDescriptors in
    // main.cpp, so a change there has to be repeated here.
    text +=
        "\n"
        "The console text goes to standard output; standard error says why a run failed.\n"
        "Exit status: 0 done, 1 a syntax error, not enough memory or a failed write, 2 to 5\n"
        "the scene could not be opened or the picture not created, 64 a refused switch,\n"
        "71 no stand-in for a closed standard stream, 128 + N ended by signal N.\n"
        "See morvante(1).\n";
    return text;
}

// Three lines, the last one closed by LF too.
std::string versionText() {
    std::string text = "morvante ";
    text += kBuildVersion;
    text += "\ncompiler: ";
    text += kBuildCompiler;
    text += "\nflags: ";
    text += kBuildFlags;
    text += "\n";
    return text;
}

}  // namespace morvante
