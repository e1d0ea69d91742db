// The three tools behave alike: --help and --version, "-" for standard input and output, "--"
// ending the options, a text that could not be written reported as such, and the messages
// for a file that is not what the tool takes. One table, run against the built tools.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/e2e_helpers.h"

namespace morvante::testing {
namespace {

namespace fs = std::filesystem;

// Each row of a table is a command line for one built tool, run as a test of its own in a
// directory prepared for that test. The fixture first renders one small scene to an image, two
// bands and a PNG, so the expected bytes come from the renderer and not from stored files. A row
// is then turned into an argument list, run in that directory, and judged by its exit status, both
// output streams, the file it makes and whether sbatch was called.
enum class Tool { png, join, slurm };

// Rows are filled in by position, so the order of the fields is part of the table. A new field
// belongs at the end with a default, or the existing rows change meaning.
struct ToolCase {
    const char* name;  // letters and digits only: it becomes the test name
    Tool tool;
    std::vector<std::string> args;
    int status;
    // Not looked at when made is "-", because standard output is then compared whole with sameAs.
    std::string outPiece;           // standard output holds it ("": standard output is empty)
    std::string errPiece;           // standard error holds it ("": standard error is empty)
    std::string input = {};         // a file of the fixture that is standard input
    bool outputToFullDisk = false;  // standard output is /dev/full
    std::string made = {};          // a file the run makes ("-": standard output) ...
    std::string sameAs = {};        // ... byte for byte this file of the fixture
    // Checked both ways: a row that leaves it false fails if sbatch was called.
    bool submits = false;           // morvante-slurm called sbatch
};

// The picture is 9 pixels wide and 6 rows high. The band names below and the -r words in SetUp
// rely on those 6 rows.
const std::string kScene =
    "v\nfrom 0 -8 2\nat 0 0 0.5\nup 0 0 1\nangle 45\nhither 1\nresolution 9 6\n"
    "l -5 -10 10\nf 0.9 0.3 0.2 0.7 0.3 20 0 1\ns 0 0 1 1.2\ns 1 -1 0 0.5\n";

// Rows 0 to 2 and 3 to 5, both ends counted, so the two bands cover the 6 rows exactly.
const char* const kBand0 = "s.r00000-00002.IMG";
const char* const kBand1 = "s.r00003-00005.IMG";

// Takes what follows the first space in the renderer's first line of output. Without a space, npos
// + 1 wraps to 0 and the whole line is returned.
std::string versionNumber() {
    // The static makes the renderer run once, though three rows ask for the number. GoogleTest
    // builds the table while registering tests, so the renderer must exist before any test starts.
    static const std::string number = [] {
        const ProcessResult version = runProcess({MORVANTE_BINARY, "--version"}, ".");
        const std::string first = version.out.substr(0, version.out.find('\n'));
        return first.substr(first.find(' ') + 1);
    }();
    return number;
}

std::vector<ToolCase> toolCases() {
    const std::string fullDisk = "No space left on device";
    const std::vector<std::string> bands = {kBand0, kBand1};
    // The head is taken by value, so the bands are appended to a copy and the shared list stays as
    // it is for the next row.
    const auto with = [](std::vector<std::string> head, const std::vector<std::string>& tail) {
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    return {
        {"PngHelp", Tool::png, {"--help"}, 0, "usage: morvante-png", ""},
        {"JoinHelp", Tool::join, {"--help"}, 0, "usage: morvante-join", ""},
        {"SlurmHelp", Tool::slurm, {"--help"}, 0, "usage: morvante-slurm", ""},
        {"PngVersion", Tool::png, {"--version"}, 0, "morvante-png " + versionNumber() + "\n", ""},
        {"JoinVersion",
         Tool::join,
         {"--version"},
         0,
         "morvante-join " + versionNumber() + "\n",
         ""},
        {"SlurmVersion",
         Tool::slurm,
         {"--version"},
         0,
         "morvante-slurm " + versionNumber() + "\n",
         ""},
        {"PngHelpOnAFullDisk", Tool::png, {"--help"}, 1, "", fullDisk, "", true},
        {"JoinHelpOnAFullDisk", Tool::join, {"--help"}, 1, "", fullDisk, "", true},
        {"SlurmHelpOnAFullDisk", Tool::slurm, {"--help"}, 1, "", fullDisk, "", true},
        {"PngVersionOnAFullDisk", Tool::png, {"--version"}, 1, "", fullDisk, "", true},
        {"JoinVersionOnAFullDisk", Tool::join, {"--version"}, 1, "", fullDisk, "", true},
        // Standard input and output.
        {"PngFromStandardInput",
         Tool::png,
         {"-", "in.png"},
         0,
         "",
         "",
         "s.IMG",
         false,
         "in.png",
         "s.png"},
        {"PngBetweenStandardStreams",
         Tool::png,
         {"-", "-"},
         0,
         "",
         "",
         "s.IMG",
         false,
         "-",
         "s.png"},
        {"PngFromStandardInputNamesNoOutput", Tool::png, {"-"}, 2, "", "give OUTPUT", "s.IMG"},
        {"JoinToStandardOutput", Tool::join, with({"-o", "-"}, bands), 0, "", "", "", false, "-",
         "s.IMG"},
        {"JoinABandFromStandardInput",
         Tool::join,
         {"-o", "j.IMG", kBand0, "-"},
         0,
         "",
         "",
         kBand1,
         false,
         "j.IMG",
         "s.IMG"},
        {"JoinAPng", Tool::join, with({"-o", "j.png"}, bands), 0, "", "", "", false, "j.png",
         "s.png"},
        {"SlurmImageToStandardOutput", Tool::slurm, {"s.nff", "-o", "-"}, 64, "", "-o -"},
        // -o, and "--" before names that start with "-".
        {"PngMinusO", Tool::png, {"-o", "o.png", "s.IMG"}, 0, "", "", "", false, "o.png", "s.png"},
        {"PngNamesAfterDoubleDash",
         Tool::png,
         {"--", "-odd.IMG"},
         0,
         "",
         "",
         "",
         false,
         "-odd.png",
         "s.png"},
        {"JoinNamesAfterDoubleDash",
         Tool::join,
         {"--", "-x.r00000-00002.IMG", "-x.r00003-00005.IMG"},
         0,
         "",
         "",
         "",
         false,
         "-x.IMG",
         "s.IMG"},
        {"SlurmSceneAfterDoubleDash",
         Tool::slurm,
         {"--tasks", "2", "--", "-x.nff"},
         0,
         "bands 41 (2 tasks)\njoin 41 (-x.IMG)\n",
         "",
         "",
         false,
         "",
         "",
         true},
        // Files that are not what the tool takes.
        {"PngOfABand",
         Tool::png,
         {kBand0, "b.png"},
         1,
         "",
         std::string(kBand0) + ": a band of rows: join it with morvante-join"},
        {"PngOfAScene", Tool::png, {"s.nff", "n.png"}, 1, "", "s.nff: not an image file"},
        {"JoinPlanOfNoScene",
         Tool::join,
         {"--plan", "3", "nothere.nff"},
         1,
         "",
         "nothere.nff: cannot open the scene: No such file or directory"},
        {"SlurmOfNoScene",
         Tool::slurm,
         {"--tasks", "3", "nothere.nff"},
         2,
         "",
         "morvante: nothere.nff: No such file or directory"},
    };
}

class ToolsAlike : public ::testing::TestWithParam<ToolCase> {
   protected:
    // The copies need the renders to have finished. A failed ASSERT here also makes GoogleTest
    // skip the test body, so a row is not judged on a half-made fixture.
    void SetUp() override {
        writeFile(dir_.file("s.nff"), kScene);
        writeFile(dir_.file("-x.nff"), kScene);
        // The first number is the starting row and the second the number of rows: "-r3:3" makes
        // the file named by kBand1.
        for (const char* word : {"-r0:3", "-r3:3"})
            ASSERT_EQ(runIn(dir_.path(), {"s.nff", word}).status, 0);
        ASSERT_EQ(runIn(dir_.path(), {"s.nff"}).status, 0);
        // The renderer's own PNG is the reference for both morvante-png and a join written as PNG.
        ASSERT_EQ(runIn(dir_.path(), {"s.nff", "-o", "s.png"}).status, 0);
        fs::copy_file(dir_.file("s.IMG"), dir_.file("-odd.IMG"));
        // The row marks stay in the copied names because the join works out "-x.IMG" from them
        // when no -o is given.
        fs::copy_file(dir_.file(kBand0), dir_.file("-x.r00000-00002.IMG"));
        fs::copy_file(dir_.file(kBand1), dir_.file("-x.r00003-00005.IMG"));
        // An sbatch that takes every job, prints the id 41 and keeps a note of each call.
        fs::create_directory(dir_.file("stubs"));
        // The path of the note is written into the script, so the note lands in the fixture
        // wherever sbatch is started from. Each call prints the same id, which is why the expected
        // text has 41 for both the bands and the join.
        writeFile(dir_.file("stubs/sbatch"),
                  "#!/bin/sh\necho \"$*\" >>\"" + dir_.file("sbatch-calls") + "\"\necho 41\n");
        // A file just written is normally not executable, and a PATH lookup would pass over it.
        fs::permissions(dir_.file("stubs/sbatch"), fs::perms::owner_all);
    }

    std::vector<std::string> commandOf(const ToolCase& c) const {
        std::vector<std::string> argv;
        if (c.tool == Tool::png) {
            argv = {MORVANTE_PNG_BINARY};
        } else if (c.tool == Tool::join) {
            argv = {MORVANTE_JOIN_PATH};
        } else {
            // env sets the variables for this one child and leaves the test process unchanged. The
            // stubs directory comes first in PATH so that the stub is found before a real sbatch;
            // the old PATH follows, since bash and the usual commands are still needed.
            const char* path = std::getenv("PATH");
            argv = {"/usr/bin/env",
                    std::string("MORVANTE=") + MORVANTE_BINARY,
                    std::string("MORVANTE_JOIN=") + MORVANTE_JOIN_PATH,
                    "PATH=" + dir_.file("stubs") + ":" + (path != nullptr ? path : "/usr/bin:/bin"),
                    "bash",
                    MORVANTE_SLURM_PATH};
        }
        // The row's arguments come last, so for the slurm tool they reach the script and not env
        // or bash.
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        return argv;
    }

    // GoogleTest builds a new fixture object for each test, so one row's files and sbatch note are
    // not seen by another.
    TempDir dir_;
};

TEST_P(ToolsAlike, StatusStreamsAndFiles) {
    const ToolCase& c = GetParam();
    ChildSetup setup;
    if (!c.input.empty())
        setup.inputFile = dir_.file(c.input);
    if (c.outputToFullDisk)
        setup.outputFile = "/dev/full";
    // The run starts inside the fixture's directory, which lets the table use bare names such as
    // "s.IMG".
    const ProcessResult run = runProcess(commandOf(c), dir_.path().string(), setup);
    EXPECT_EQ(run.status, c.status) << run.err;
    if (c.made == "-") {
        // Compared inside EXPECT_TRUE so that a failure prints a short message instead of two
        // binary images.
        EXPECT_TRUE(run.out == readFile(dir_.file(c.sameAs))) << "standard output differs";
    } else if (c.outPiece.empty()) {
        EXPECT_EQ(run.out, "");
    } else {
        EXPECT_NE(run.out.find(c.outPiece), std::string::npos) << run.out;
    }
    if (c.errPiece.empty())
        EXPECT_EQ(run.err, "");
    else
        EXPECT_NE(run.err.find(c.errPiece), std::string::npos) << run.err;
    if (!c.made.empty() && c.made != "-") {
        // ASSERT stops here when the file is absent, before it is read.
        ASSERT_TRUE(fs::exists(dir_.file(c.made))) << c.made << " was not made";
        EXPECT_TRUE(readFile(dir_.file(c.made)) == readFile(dir_.file(c.sameAs)))
            << c.made << " differs from " << c.sameAs;
    }
    // The stub creates this note on its first call, so its presence alone tells whether a job was
    // submitted.
    EXPECT_EQ(fs::exists(dir_.file("sbatch-calls")), c.submits);
}

// The row's name becomes the test's suffix, so two rows must not share one.
INSTANTIATE_TEST_SUITE_P(Table, ToolsAlike, ::testing::ValuesIn(toolCases()),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace morvante::testing
