// End-to-end tests of morvante-png: real image files in, PNGs decoded back with libpng.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace morvante {
namespace {

namespace fs = std::filesystem;

// runCommand hands this to execvp after changing directory, so a relative path containing a slash
// would be looked up from the directory a test chose. An absolute path works for tests that run
// inside work() and for those that don't.
constexpr const char* kToolPath = MORVANTE_PNG_PATH;

using Bytes = std::vector<std::uint8_t>;

// One 8-bit colour in red, green, blue order. The defaulted comparison is what samePixels relies
// on, and it must stay exact because no tolerance is applied anywhere.
struct Rgb {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;

    bool operator==(const Rgb&) const = default;
};

std::ostream& operator<<(std::ostream& stream, const Rgb& colour) {
    // The int{} conversions matter: a std::uint8_t streamed directly prints as a character, so 65
    // would show as "A" in a failure message.
    return stream << "(" << int{colour.red} << ", " << int{colour.green} << ", " << int{colour.blue}
                  << ")";
}

// Writes the high byte first, so 300 (0x012C) becomes 0x01, 0x2C. Bits above the low sixteen are
// dropped without notice.
void appendU16(Bytes& bytes, unsigned value) {
    bytes.push_back(static_cast<std::uint8_t>(value >> 8 & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
}

// Builds the ten-byte header as five big-endian 16-bit fields; imageHeader(3, 2) gives 00 03 00 02
// 00 00 00 01 00 18. Nothing is validated, so the malformed cases can ask for a zero size or
// another depth.
Bytes imageHeader(unsigned width, unsigned height, unsigned bitsPerPixel = 24) {
    Bytes bytes;
    appendU16(bytes, width);
    appendU16(bytes, height);
    appendU16(bytes, 0);
    // For height 0 the unsigned subtraction wraps, and appendU16 keeps the low sixteen bits, so
    // this field becomes FF FF.
    appendU16(bytes, height - 1);
    appendU16(bytes, bitsPerPixel);
    return bytes;
}

// Records store blue before green before red; writing them through this keeps the tables
// readable as ordinary RGB.
void appendRun(Bytes& bytes, unsigned count, Rgb colour) {
    // The count has a single byte, so callers must split anything longer than 255: a count of 300
    // would be stored as 44. Zero is passed through, which the RunOfZeroPixels case needs.
    bytes.push_back(static_cast<std::uint8_t>(count));
    bytes.push_back(colour.blue);
    bytes.push_back(colour.green);
    bytes.push_back(colour.red);
}

// Takes the first sequence by value, so the caller's bytes stay as they were and can serve several
// cases.
Bytes concat(Bytes first, const Bytes& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

void writeFile(const fs::path& path, const Bytes& bytes) {
    std::ofstream stream(path, std::ios::binary);
    stream.write(reinterpret_cast<const char*>(bytes.data()),
                 static_cast<std::streamsize>(bytes.size()));
    // ASSERT_TRUE needs a void function and returns from this helper alone. The calling test is
    // marked as failed but carries on with its next statement.
    ASSERT_TRUE(stream.good()) << "cannot write " << path;
}

// Binary mode keeps PNG bytes unchanged, so this also serves for captured image output. A file
// that cannot be opened gives an empty string rather than an error.
std::string readText(const fs::path& path) {
    std::ifstream stream(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

// Everything in a directory tree, relative to it, so a test sees any stray or temporary file.
std::vector<std::string> listTree(const fs::path& root) {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        // fs::relative resolves symbolic links, so a link is listed under its target's name:
        // soft.png pointing at same.IMG shows up as a second same.IMG. Directories are listed as
        // entries too.
        names.push_back(fs::relative(entry.path(), root).string());
    }
    // Directory iteration has no specified order, so lists are sorted to make them comparable with
    // each other and with literal lists.
    std::sort(names.begin(), names.end());
    return names;
}

// The size, depth, colour type and interlace fields describe the PNG as stored in the file, while
// pixels holds the colours after conversion to 8-bit RGB, row by row from the top.
struct DecodedPng {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bitDepth = 0;
    int colourType = 0;
    int interlace = 0;
    std::vector<Rgb> pixels;
};

// libpng leaves by longjmp on a bad file; this frame owns no C++ objects so that is safe, and
// the buffers it fills live in the caller.
bool readPng(std::FILE* file, png_structp png, png_infop info, DecodedPng& decoded, Bytes& buffer,
             std::vector<png_bytep>& rows) {
    // An error inside a later libpng call jumps back here with a non-zero value and turns into a
    // false return. It has to be armed before the first call that reads the file.
    if (setjmp(png_jmpbuf(png)) != 0) {
        return false;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    // The header is read before any conversion is requested, so the tests see the file's own bit
    // depth and colour type rather than the converted ones.
    png_get_IHDR(png, info, &decoded.width, &decoded.height, &decoded.bitDepth, &decoded.colourType,
                 &decoded.interlace, nullptr, nullptr);
    // GraphicsMagick picks palette or grey PNGs when it can, so everything is brought to
    // 8-bit RGB before comparing; no gamma handling is asked for, so values pass unchanged.
    png_set_expand(png);
    // Expansion can turn transparency data into an alpha channel, and grey images have one sample
    // per pixel. Together these requests bring all of them to three 8-bit samples.
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_strip_alpha(png);
    png_set_interlace_handling(png);
    // Applies the requested conversions to info; without it the row size checked next would still
    // be that of the stored format.
    png_read_update_info(png, info);
    // The buffer is laid out with exactly three bytes per pixel, so a longer converted row would
    // run past its slot when libpng fills it.
    if (png_get_rowbytes(png, info) != std::size_t{decoded.width} * 3) {
        return false;
    }
    buffer.resize(std::size_t{decoded.width} * 3 * decoded.height);
    rows.resize(decoded.height);
    for (png_uint_32 y = 0; y < decoded.height; ++y) {
        // Each row pointer refers into the one flat buffer. The buffer must not be resized after
        // this loop, or the pointers would dangle.
        rows[y] = buffer.data() + std::size_t{y} * decoded.width * 3;
    }
    png_read_image(png, rows.data());
    // Reads on to the end of the PNG, so a file cut off after its pixel data counts as unreadable.
    // The null argument discards any trailing chunk information.
    png_read_end(png, nullptr);
    return true;
}

// Returns nothing when the file cannot be opened, libpng cannot be set up or the PNG is
// unreadable. Callers check has_value() before looking at the pixels.
std::optional<DecodedPng> decodePng(const fs::path& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return std::nullopt;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    DecodedPng decoded;
    // buffer and rows are declared here and passed by reference, so they outlive a jump out of
    // libpng and are released normally.
    Bytes buffer;
    std::vector<png_bytep> rows;
    const bool ok = info != nullptr && readPng(file, png, info, decoded, buffer, rows);
    // Success and failure share this clean-up. It copes with a null png or info, so a failed
    // set-up needs no separate path.
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    if (!ok) {
        return std::nullopt;
    }
    // Comparing i + 2 with the size avoids an unsigned wrap when the buffer is empty. Six pixels
    // make 18 bytes, visited at i = 0, 3, 6, 9, 12 and 15.
    for (std::size_t i = 0; i + 2 < buffer.size(); i += 3) {
        decoded.pixels.push_back(Rgb{buffer[i], buffer[i + 1], buffer[i + 2]});
    }
    return decoded;
}

// Reports the first differing pixel by position; a dump of two whole pictures helps nobody.
testing::AssertionResult samePixels(const std::vector<Rgb>& expected,
                                    const std::vector<Rgb>& actual, unsigned width) {
    // Sizes are compared first because the loop below indexes both vectors by the length of the
    // expected one.
    if (expected.size() != actual.size()) {
        return testing::AssertionFailure()
               << "pixel count " << actual.size() << ", expected " << expected.size();
    }
    std::size_t differing = 0;
    std::size_t first = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // The counter is touched only when the pixels differ, so first is set once, at the
        // earliest difference, while counting continues for the message.
        if (expected[i] != actual[i] && differing++ == 0) {
            first = i;
        }
    }
    if (differing == 0) {
        return testing::AssertionSuccess();
    }
    // An index becomes a position by division: with width 3, index 4 is x 1, y 1. The width must
    // therefore be non-zero whenever pixels can differ.
    return testing::AssertionFailure()
           << differing << " pixels differ; first at x " << first % width << " y " << first / width
           << ": got " << actual[first] << ", expected " << expected[first];
}

struct RunResult {
    // Stays -1 if the process could not be started or waited for, a value no finished child can
    // produce.
    int status = -1;
    std::string out;
    std::string err;
};

// Looks for an executable entry of this name in each PATH directory, so a test can skip itself
// instead of failing when an optional program is absent.
bool onPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    if (path == nullptr) {
        return false;
    }
    std::stringstream directories(path);
    std::string directory;
    while (std::getline(directories, directory, ':')) {
        // An empty PATH entry means the current directory, so it is turned into "." before the
        // program name is joined on.
        const fs::path candidate = fs::path(directory.empty() ? "." : directory) / program;
        if (::access(candidate.c_str(), X_OK) == 0) {
            return true;
        }
    }
    return false;
}

// Each test gets its own directory: work/ holds the files the tool sees, so a listing of it
// shows exactly what the tool left behind; captured output sits beside it.
class ToolSandbox : public testing::Test {
   protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "morvante-png-test.XXXXXX").string();
        // mkdtemp replaces the X characters inside pattern itself, so pattern holds the real
        // directory name afterwards. root_ is assigned only after success.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr) << "mkdtemp failed";
        root_ = pattern;
        work_ = root_ / "work";
        fs::create_directory(work_);
    }

    void TearDown() override {
        // GoogleTest calls TearDown even when SetUp failed, in which case root_ is still empty and
        // there is nothing to remove.
        if (!root_.empty()) {
            std::error_code ignored;
            // The error_code overload keeps a failed clean-up from throwing and changing the
            // outcome of the test.
            fs::remove_all(root_, ignored);
        }
    }

    const fs::path& work() const { return work_; }

    // Standard output goes to `standardOutput` (appended to) when it is given.
    RunResult runCommand(const std::vector<std::string>& command, const fs::path& directory = {},
                         const fs::path& standardOutput = {}) const {
        const fs::path outPath = standardOutput.empty() ? root_ / "stdout.txt" : standardOutput;
        const fs::path errPath = root_ / "stderr.txt";
        // These pointers borrow from the strings in command, which outlives the call. The array
        // and both paths are built before the fork, so the child has no memory to allocate for
        // them.
        std::vector<char*> argv;
        for (const std::string& argument : command) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        // execvp finds the end of the argument list by this null pointer.
        argv.push_back(nullptr);
        const pid_t child = ::fork();
        // The child must leave through exec or _exit: a plain return or exit would run the test
        // program's own code or flush its buffers a second time. Status 126 means the redirection
        // or chdir failed, 127 that the program could not be started.
        if (child == 0) {
            // A caller's file is opened for appending and never truncated, so it can be the tool's
            // own input with its content intact. The sandbox's capture file is emptied on each run
            // instead.
            const int out =
                ::open(outPath.c_str(),
                       O_WRONLY | O_CREAT | (standardOutput.empty() ? O_TRUNC : O_APPEND), 0644);
            const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) {
                ::_exit(126);
            }
            // The directory changes after the output files are open, so a relative output path is
            // resolved from the test's directory, not from the child's.
            if (!directory.empty() && ::chdir(directory.c_str()) != 0) {
                ::_exit(126);
            }
            ::execvp(argv[0], argv.data());
            ::_exit(127);
        }
        RunResult result;
        int status = 0;
        // A failed fork is tested first so that waitpid is never called with -1, which would wait
        // for any child. ADD_FAILURE is used because a fatal assertion cannot appear in a function
        // that returns a value.
        if (child < 0 || ::waitpid(child, &status, 0) != child) {
            ADD_FAILURE() << "cannot run " << command.front();
            return result;
        }
        // A death by signal is reported as 128 plus its number, so signal 11 gives 139 and cannot
        // be mistaken for the tool's ordinary failure status 1.
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        // Output sent to the caller's own file is not read back; out is then empty whatever was
        // written, and the test must inspect that file itself.
        result.out = standardOutput.empty() ? readText(outPath) : std::string();
        result.err = readText(errPath);
        return result;
    }

    // The arguments are taken by value because the program path is inserted in front of them to
    // become argv[0].
    RunResult runTool(std::vector<std::string> arguments, const fs::path& directory = {},
                      const fs::path& standardOutput = {}) const {
        arguments.insert(arguments.begin(), kToolPath);
        return runCommand(arguments, directory, standardOutput);
    }

   private:
    fs::path root_;
    fs::path work_;
};

// The smallest complete picture: ten header bytes for 3 by 2 pixels at 24 bits, then one record
// per row. Each record 03 00 80 FF is three pixels of blue 0, green 128, red 255, which is
// kOrange.
Bytes uniformThreeByTwo() {
    return {0x00, 0x03, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x00,
            0x18, 0x03, 0x00, 0x80, 0xFF, 0x03, 0x00, 0x80, 0xFF};
}

const Rgb kOrange{255, 128, 0};

// Cases in every table carry their own name, which becomes the test's name.
struct NameOf {
    template <typename Case>
    std::string operator()(const testing::TestParamInfo<Case>& test) const {
        // GoogleTest accepts only letters, digits and underscores here and needs names to be
        // unique within a suite, so a new table entry must follow that.
        return test.param.name;
    }
};
constexpr NameOf nameOf;

// Lets ctest and failure messages show a case by its name instead of its bytes.
template <typename Case>
requires requires(const Case& test) {
    test.name;
}
// GoogleTest finds this by argument-dependent lookup, so it has to share a namespace with the case
// types. The constraint keeps it away from types without a name, such as Rgb, which has its own
// printing.
void PrintTo(const Case& test, std::ostream* stream) {
    *stream << test.name;
}

// An input image with the result expected from it. The pixels run left to right, top row first,
// the order decodePng produces.
struct PictureCase {
    std::string name;
    Bytes image;
    unsigned width = 0;
    unsigned height = 0;
    std::vector<Rgb> pixels;
};

PictureCase severalRunsPerRow() {
    PictureCase picture{"SeveralRunsPerRow", {}, 4, 3, {}};
    picture.image = {0x00, 0x04, 0x00, 0x03, 0x00, 0x00, 0x00, 0x02, 0x00, 0x18,
                     // red, two green, blue
                     0x01, 0x00, 0x00, 0xFF, 0x02, 0x00, 0xFF, 0x00, 0x01, 0xFF, 0x00, 0x00,
                     // white across
                     0x04, 0xFF, 0xFF, 0xFF,
                     // blue 0x30 green 0x20 red 0x10, black, two of red 3 green 2 blue 1
                     0x01, 0x30, 0x20, 0x10, 0x01, 0x00, 0x00, 0x00, 0x02, 0x01, 0x02, 0x03};
    const Rgb white{255, 255, 255};
    // The third row starts at index 8: its record 01 30 20 10 stores blue 48, green 32, red 16,
    // hence {16, 32, 48}.
    picture.pixels = {{255, 0, 0}, {0, 255, 0}, {0, 255, 0},  {0, 0, 255}, white,     white,
                      white,       white,       {16, 32, 48}, {0, 0, 0},   {3, 2, 1}, {3, 2, 1}};
    return picture;
}

// 300 pixels cannot fit one record, so each row must be stitched from two runs.
PictureCase wideRowSplitAcrossRuns() {
    const Rgb topLeft{12, 34, 56};
    const Rgb topRight{200, 100, 50};
    const Rgb bottomLeft{1, 2, 3};
    const Rgb bottomRight{250, 240, 230};
    PictureCase picture{"WideRowSplitAcrossRuns", imageHeader(300, 2), 300, 2, {}};
    // 255 is the largest count a record can hold, and 255 + 45 makes 300. The second row swaps the
    // lengths, so the colour boundary moves from x 255 to x 45 and a row copied from the one above
    // would show.
    appendRun(picture.image, 255, topLeft);
    appendRun(picture.image, 45, topRight);
    appendRun(picture.image, 45, bottomLeft);
    appendRun(picture.image, 255, bottomRight);
    for (unsigned x = 0; x < 300; ++x) {
        picture.pixels.push_back(x < 255 ? topLeft : topRight);
    }
    for (unsigned x = 0; x < 300; ++x) {
        picture.pixels.push_back(x < 45 ? bottomLeft : bottomRight);
    }
    return picture;
}

// A colour unique to each position catches swapped channels, flipped rows and shifted columns
// that pictures of a few flat colours could hide.
PictureCase everyPixelDistinct() {
    constexpr unsigned kWidth = 53;
    constexpr unsigned kHeight = 41;
    PictureCase picture{"EveryPixelDistinct", imageHeader(kWidth, kHeight), kWidth, kHeight, {}};
    for (unsigned y = 0; y < kHeight; ++y) {
        for (unsigned x = 0; x < kWidth; ++x) {
            // Red reaches 52 * 4 = 208 and green 40 * 6 = 240, so neither wraps: red identifies
            // the column and green the row. Blue may wrap, since uniqueness does not depend on it;
            // enlarging the picture could break the other two.
            const Rgb colour{static_cast<std::uint8_t>(x * 4), static_cast<std::uint8_t>(y * 6),
                             static_cast<std::uint8_t>((x * 7 + y * 13) & 0xFF)};
            appendRun(picture.image, 1, colour);
            picture.pixels.push_back(colour);
        }
    }
    return picture;
}

std::vector<PictureCase> pictureCases() {
    return {
        PictureCase{"UniformThreeByTwo", uniformThreeByTwo(), 3, 2, std::vector<Rgb>(6, kOrange)},
        severalRunsPerRow(), wideRowSplitAcrossRuns(), everyPixelDistinct()};
}

class MorvantePngPictures : public ToolSandbox, public testing::WithParamInterface<PictureCase> {};

TEST_P(MorvantePngPictures, WritesEightBitRgbWithExactPixels) {
    const PictureCase& picture = GetParam();
    const fs::path input = work() / "picture.img";
    const fs::path output = work() / "picture.png";
    writeFile(input, picture.image);

    const RunResult result = runTool({input.string(), output.string()});
    // A fatal check, because decoding makes no sense if the tool failed; its error text is
    // attached to explain why.
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, "");

    const std::optional<DecodedPng> png = decodePng(output);
    ASSERT_TRUE(png.has_value()) << "no readable PNG at " << output;
    EXPECT_EQ(png->width, picture.width);
    EXPECT_EQ(png->height, picture.height);
    EXPECT_EQ(png->bitDepth, 8);
    // Checks the stored format: a palette or grey PNG with the right colours would pass the pixel
    // comparison but fail here.
    EXPECT_EQ(png->colourType, PNG_COLOR_TYPE_RGB);
    EXPECT_EQ(png->interlace, PNG_INTERLACE_NONE);
    EXPECT_TRUE(samePixels(picture.pixels, png->pixels, picture.width));
}

TEST_P(MorvantePngPictures, AgreesWithGraphicsMagick) {
    if (!onPath("gm")) {
        GTEST_SKIP() << "GraphicsMagick's gm is not on PATH; install graphicsmagick to compare";
    }
    const PictureCase& picture = GetParam();
    const fs::path input = work() / "picture.img";
    const fs::path ours = work() / "ours.png";
    const fs::path theirs = work() / "theirs.png";
    writeFile(input, picture.image);

    const RunResult tool = runTool({input.string(), ours.string()});
    ASSERT_EQ(tool.status, 0) << tool.err;
    // The "pix:" prefix tells gm which format to read instead of leaving it to judge by the .img
    // name.
    const RunResult gm = runCommand({"gm", "convert", "pix:" + input.string(), theirs.string()});
    ASSERT_EQ(gm.status, 0) << gm.err;

    const std::optional<DecodedPng> ourPng = decodePng(ours);
    const std::optional<DecodedPng> theirPng = decodePng(theirs);
    ASSERT_TRUE(ourPng.has_value());
    ASSERT_TRUE(theirPng.has_value());
    EXPECT_EQ(ourPng->width, theirPng->width);
    EXPECT_EQ(ourPng->height, theirPng->height);
    // The other program's pixels are the expected side. Bit depth and colour type are left out, as
    // the two may store the same picture differently.
    EXPECT_TRUE(samePixels(theirPng->pixels, ourPng->pixels, picture.width));
}

INSTANTIATE_TEST_SUITE_P(Pictures, MorvantePngPictures, testing::ValuesIn(pictureCases()), nameOf);

// A broken input with the fault it must be refused for. Checking the words as well as the status
// stops a case from passing because of some unrelated error.
struct MalformedCase {
    std::string name;
    Bytes image;
    std::string fault;  // words the message must contain, so the right fault is reported
};

// Appends the records as given, without checking that they fill rows, which is what lets the table
// describe impossible pictures.
Bytes withRuns(Bytes bytes, std::initializer_list<std::pair<unsigned, Rgb>> runs) {
    for (const auto& [count, colour] : runs) {
        appendRun(bytes, count, colour);
    }
    return bytes;
}

// The view's length excludes the literal's terminating zero, so no stray byte is added: "MRVBAND1"
// gives exactly eight bytes.
Bytes textBytes(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

std::vector<MalformedCase> malformedCases() {
    const Bytes complete = uniformThreeByTwo();
    // Dropping the last four bytes removes one whole record, leaving the header and the first of
    // two rows. The cut falls between records, unlike EndsInsideRecord, which adds half a record
    // again.
    const Bytes firstRowOnly(complete.begin(), complete.end() - 4);
    // Run lengths are chosen to isolate faults. In RunCrossingRowEnd, 2 + 2 + 2 equals the 6
    // pixels of a 3 by 2 picture, so a check of the total alone would miss that the second run
    // crosses a row end.
    const Rgb grey{90, 90, 90};
    // Tall enough that rows reach the temporary PNG before the fault shows at the very end.
    Bytes tallMissingLastRow = imageHeader(300, 400);
    // Writes 399 complete rows of 255 + 45 pixels under a header that promises 400, so the message
    // must name row 400.
    for (unsigned y = 0; y < 399; ++y) {
        appendRun(tallMissingLastRow, 255, Rgb{static_cast<std::uint8_t>(y), 7, 9});
        appendRun(tallMissingLastRow, 45, Rgb{9, static_cast<std::uint8_t>(y), 7});
    }
    return {
        {"EmptyFile", {}, "short header"},
        {"ShortHeader", Bytes(complete.begin(), complete.begin() + 9), "short header"},
        {"ThirtyTwoBitsPerPixel", withRuns(imageHeader(3, 1, 32), {{3, grey}}), "bits per pixel"},
        {"EightBitsPerPixel", withRuns(imageHeader(3, 1, 8), {{3, grey}}), "bits per pixel"},
        {"ZeroWidth", imageHeader(0, 2), "width 0"},
        {"ZeroHeight", imageHeader(3, 0), "height 0"},
        {"RunOfZeroPixels", withRuns(imageHeader(3, 1), {{0, grey}, {3, grey}}), "run of 0"},
        {"RunCrossingRowEnd", withRuns(imageHeader(3, 2), {{2, grey}, {2, grey}, {2, grey}}),
         "crosses the end of row 1"},
        {"RunSpanningTwoRows", withRuns(imageHeader(3, 2), {{6, grey}}),
         "crosses the end of row 1"},
        {"EndsInsideRecord", concat(firstRowOnly, {0x03, 0x00}), "inside the run record"},
        {"EndsInsideRow", withRuns(imageHeader(3, 1), {{2, grey}}), "truncated"},
        {"EndsBeforeLastRow", firstRowOnly, "truncated"},
        {"HeaderOnly", imageHeader(3, 2), "truncated"},
        {"TallPictureMissingLastRow", tallMissingLastRow, "row 400 of 400"},
        {"TrailingRecord", withRuns(complete, {{3, grey}}), "trailing"},
        {"TrailingByte", concat(complete, {0x00}), "trailing"},
        // A band's header starts with its magic word, then width and height; a scene is text.
        {"BandOfRows", concat(textBytes("MRVBAND1"), Bytes(24, 0x01)),
         "a band of rows: join it with morvante-join"},
        {"SceneText", textBytes("v\nfrom 0 -8 2\nat 0 0 0\n"), "not an image file"},
    };
}

class MorvantePngMalformedInput : public ToolSandbox,
                                  public testing::WithParamInterface<MalformedCase> {};

TEST_P(MorvantePngMalformedInput, IsRefusedWithoutWritingPng) {
    const MalformedCase& bad = GetParam();
    const fs::path input = work() / "bad.img";
    writeFile(input, bad.image);

    // No output name is given, so a wrongly written PNG would land beside the input, where the
    // listing below would show it.
    const RunResult result = runTool({input.string()});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find(input.string()), std::string::npos) << result.err;
    EXPECT_NE(result.err.find(bad.fault), std::string::npos) << result.err;
    // One newline means a single-line message: neither a usage text nor a second complaint may
    // follow.
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_EQ(listTree(work()), std::vector<std::string>{"bad.img"});
}

INSTANTIATE_TEST_SUITE_P(Faults, MorvantePngMalformedInput, testing::ValuesIn(malformedCases()),
                         nameOf);

using MorvantePng = ToolSandbox;

TEST_F(MorvantePng, RefusesUnreadableInput) {
    // One name does not exist and the other exists but is a directory, so opening and reading are
    // both covered.
    fs::create_directory(work() / "folder.img");
    for (const std::string name : {"missing.img", "folder.img"}) {
        SCOPED_TRACE(name);
        const fs::path input = work() / name;
        const std::vector<std::string> before = listTree(work());

        const RunResult result = runTool({input.string()});
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.err.find(input.string()), std::string::npos) << result.err;
        EXPECT_EQ(listTree(work()), before);
    }
}

TEST_F(MorvantePng, RefusesUnwritableOutputAndLeavesNoTemporaryFile) {
    writeFile(work() / "good.img", uniformThreeByTwo());
    fs::create_directory(work() / "existing-folder");
    // The first path lacks its parent folder; the second is itself a folder, so a finished PNG
    // cannot take its place.
    for (const std::string name : {"no-such-folder/out.png", "existing-folder"}) {
        SCOPED_TRACE(name);
        const fs::path output = work() / name;
        const std::vector<std::string> before = listTree(work());

        const RunResult result = runTool({(work() / "good.img").string(), output.string()});
        EXPECT_EQ(result.status, 1);
        // The message has to name the output, since the input is good in both cases.
        EXPECT_NE(result.err.find(output.string()), std::string::npos) << result.err;
        EXPECT_EQ(listTree(work()), before);
    }
}

TEST_F(MorvantePng, WritesToExplicitOutputPathOnly) {
    fs::create_directory(work() / "out");
    const fs::path input = work() / "in.img";
    writeFile(input, uniformThreeByTwo());

    // The name need not end in .png: the caller chose it, so it is used as given.
    const RunResult result = runTool({input.string(), (work() / "out" / "result.data").string()});
    ASSERT_EQ(result.status, 0) << result.err;
    // The extra parentheses keep the commas inside the braces from being read as separators
    // between macro arguments.
    EXPECT_EQ(listTree(work()), (std::vector<std::string>{"in.img", "out", "out/result.data"}));
    const std::optional<DecodedPng> png = decodePng(work() / "out" / "result.data");
    ASSERT_TRUE(png.has_value());
    EXPECT_TRUE(samePixels(std::vector<Rgb>(6, kOrange), png->pixels, 3));
}

TEST_F(MorvantePng, ReplacesExistingOutputOnSuccessButKeepsItOnFailure) {
    const fs::path good = work() / "good.img";
    const fs::path bad = work() / "bad.img";
    const fs::path output = work() / "out.png";
    writeFile(good, uniformThreeByTwo());
    // A header with no rows is valid at first and fails later, so the old output is at risk if it
    // is opened for writing too early.
    writeFile(bad, imageHeader(3, 2));
    writeFile(output, Bytes{'o', 'l', 'd'});

    // The failing run comes first, while the old content is still there to be lost. The listing at
    // the end then covers what either run left behind.
    EXPECT_EQ(runTool({bad.string(), output.string()}).status, 1);
    EXPECT_EQ(readText(output), "old");

    ASSERT_EQ(runTool({good.string(), output.string()}).status, 0);
    const std::optional<DecodedPng> png = decodePng(output);
    ASSERT_TRUE(png.has_value());
    EXPECT_TRUE(samePixels(std::vector<Rgb>(6, kOrange), png->pixels, 3));
    EXPECT_EQ(listTree(work()), (std::vector<std::string>{"bad.img", "good.img", "out.png"}));
}

// The output names the input file, however it is reached: the input is left as it was.
TEST_F(MorvantePng, RefusesToWriteOverItsInput) {
    const Bytes image = uniformThreeByTwo();
    writeFile(work() / "same.IMG", image);
    // A hard link is a second name for the same file, so comparing path text, even with links
    // resolved, would not reveal that it is the input.
    fs::create_hard_link(work() / "same.IMG", work() / "hard.png");
    // The link's target is resolved from the link's own folder, so the bare name is enough.
    fs::create_symlink("same.IMG", work() / "soft.png");
    const std::vector<std::string> before = listTree(work());
    for (const std::string output : {"same.IMG", "./same.IMG", "hard.png", "soft.png"}) {
        SCOPED_TRACE(output);
        const RunResult result = runTool({"same.IMG", output}, work());
        EXPECT_EQ(result.status, 1);
        // The tool runs inside work() with relative names, so the whole message can be compared:
        // it must repeat both names exactly as given.
        EXPECT_EQ(result.err, "morvante-png: " + output +
                                  ": is the input same.IMG, which is not written over\n");
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(readText(work() / "same.IMG"), std::string(image.begin(), image.end()));
        EXPECT_EQ(listTree(work()), before);
    }
}

// "-" is standard output: the same PNG bytes as a file gets, and no file at all.
TEST_F(MorvantePng, DashWritesThePngToStandardOutput) {
    writeFile(work() / "in.img", uniformThreeByTwo());
    ASSERT_EQ(runTool({"in.img", "file.png"}, work()).status, 0);
    const std::string asFile = readText(work() / "file.png");
    // The file version is needed just for its bytes. It is removed so that the final listing can
    // prove the second run created nothing.
    fs::remove(work() / "file.png");

    const RunResult result = runTool({"in.img", "-"}, work());
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    // A plain true/false check reports the size on failure instead of dumping binary PNG data.
    EXPECT_TRUE(result.out == asFile) << result.out.size() << " bytes on standard output";
    EXPECT_EQ(listTree(work()), std::vector<std::string>{"in.img"});
}

// A refused input writes nothing to standard output either, and standard output that is the
// input itself (appended to) is refused like any other output that is.
TEST_F(MorvantePng, DashNeverTakesPartOrTheInput) {
    writeFile(work() / "bad.img", imageHeader(3, 2));
    const RunResult bad = runTool({"bad.img", "-"}, work());
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.out, "");

    const Bytes image = uniformThreeByTwo();
    writeFile(work() / "in.img", image);
    // Passing the input as standard output makes runCommand open it for appending, so the tool
    // starts with the picture intact and any byte it wrote would lengthen the file checked below.
    const RunResult same = runTool({"in.img", "-"}, work(), work() / "in.img");
    EXPECT_EQ(same.status, 1);
    EXPECT_EQ(same.err, "morvante-png: -: is the input in.img, which is not written over\n");
    EXPECT_EQ(readText(work() / "in.img"), std::string(image.begin(), image.end()));
}

struct DefaultNameCase {
    std::string name;
    std::string input;   // relative to the working directory the tool runs in
    std::string output;  // where the PNG must appear
};

class MorvantePngDefaultOutput : public ToolSandbox,
                                 public testing::WithParamInterface<DefaultNameCase> {};

TEST_P(MorvantePngDefaultOutput, GoesBesideInput) {
    const DefaultNameCase& naming = GetParam();
    const fs::path input = work() / naming.input;
    fs::create_directories(input.parent_path());
    writeFile(input, uniformThreeByTwo());
    // The expected listing is taken before the run and extended by the one new name, so folders
    // and input are covered without spelling them out. It is sorted again to match listTree's
    // order.
    std::vector<std::string> expectedFiles = listTree(work());
    expectedFiles.push_back(naming.output);
    std::sort(expectedFiles.begin(), expectedFiles.end());

    // The input is given relative to work(), so the default name has to be worked out from a
    // relative path as well.
    const RunResult result = runTool({naming.input}, work());
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(listTree(work()), expectedFiles);
    const std::optional<DecodedPng> png = decodePng(work() / naming.output);
    ASSERT_TRUE(png.has_value()) << "no PNG at " << naming.output;
    EXPECT_TRUE(samePixels(std::vector<Rgb>(6, kOrange), png->pixels, 3));
}

// An extension counts only in the last path component: render.v2/picture gains .png, where a
// search for the last dot in the whole path would cut it to render.png.
INSTANTIATE_TEST_SUITE_P(
    Names, MorvantePngDefaultOutput,
    testing::Values(
        DefaultNameCase{"ExtensionReplaced", "picture.img", "picture.png"},
        DefaultNameCase{"OnlyLastExtensionReplaced", "my.picture.IMG", "my.picture.png"},
        DefaultNameCase{"NoExtensionAppended", "picture", "picture.png"},
        DefaultNameCase{"DotInFolderIgnored", "render.v2/picture", "render.v2/picture.png"},
        DefaultNameCase{"ExtensionInFolderReplaced", "render.v2/picture.img",
                        "render.v2/picture.png"}),
    nameOf);

struct UsageCase {
    std::string name;
    std::vector<std::string> arguments;
    // 2 marks a wrong command line and 0 a request for help; the conversion tests expect 1 for
    // failures with files.
    int status = 0;
    bool onStdout = false;  // help is asked for, so it goes to stdout; mistakes go to stderr
};

class MorvantePngUsage : public ToolSandbox, public testing::WithParamInterface<UsageCase> {};

TEST_P(MorvantePngUsage, PrintsUsageAndConvertsNothing) {
    const UsageCase& usage = GetParam();
    // A valid input is present so that the tool could convert something, which gives the final
    // listing its meaning.
    writeFile(work() / "in.img", uniformThreeByTwo());
    std::vector<std::string> arguments;
    for (const std::string& argument : usage.arguments) {
        // File names are made to point into work() because the tool runs without a directory
        // change here; options such as --fast pass through unchanged.
        arguments.push_back(argument.ends_with(".img") || argument.ends_with(".png")
                                ? (work() / argument).string()
                                : argument);
    }

    const RunResult result = runTool(arguments);
    EXPECT_EQ(result.status, usage.status);
    const std::string& shown = usage.onStdout ? result.out : result.err;
    const std::string& silent = usage.onStdout ? result.err : result.out;
    EXPECT_NE(shown.find("usage: morvante-png INPUT.IMG [OUTPUT.png]"), std::string::npos) << shown;
    EXPECT_EQ(silent, "");
    EXPECT_EQ(listTree(work()), std::vector<std::string>{"in.img"});
}

// HelpWithFiles puts a usable input before --help, so help must win even when it is not the first
// argument.
INSTANTIATE_TEST_SUITE_P(
    Arguments, MorvantePngUsage,
    testing::Values(UsageCase{"NoArguments", {}, 2, false},
                    UsageCase{"ThreeArguments", {"in.img", "a.png", "b.png"}, 2, false},
                    UsageCase{"UnknownOption", {"--fast", "in.img"}, 2, false},
                    UsageCase{"ShortHelp", {"-h"}, 0, true},
                    UsageCase{"LongHelp", {"--help"}, 0, true},
                    UsageCase{"HelpWithFiles", {"in.img", "--help"}, 0, true}),
    nameOf);

}  // namespace
}  // namespace morvante
