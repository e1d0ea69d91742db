// morvante-png: converts a MORVANTE run-length image file into an 8-bit RGB PNG.
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "io/platform_files.h"
#include "output/band_file.h"
#include "output/png_writer.h"
#include "tool_output.h"

namespace morvante {
namespace {

constexpr int kExitOk = 0;
constexpr int kExitFault = 1;
constexpr int kExitUsage = 2;
constexpr std::string_view kProgramName = "morvante-png";
constexpr std::size_t kHeaderSize = 10;
constexpr std::size_t kRecordSize = 4;
constexpr unsigned kBitsPerPixel = 24;
constexpr std::size_t kChannels = 3;
constexpr std::string_view kStandardStream = "-";  // standard input, or output

// Every refusal names the file it concerns, so the caller only has to prefix the program name.
class FileFault : public std::runtime_error {
   public:
    FileFault(const std::string& path, const std::string& fault)
        : std::runtime_error(path + ": " + fault) {}
};

std::string errnoText(int code) {
    return std::strerror(code);
}

unsigned readU16(const std::uint8_t* bytes) {
    return static_cast<unsigned>(bytes[0]) << 8 | static_cast<unsigned>(bytes[1]);
}

struct ImageSize {
    unsigned width = 0;
    unsigned height = 0;
};

// Decodes the run records one picture row at a time, so memory stays at a single row however
// tall the picture is, and rejects every malformation before the caller can commit any output.
class ImageReader {
   public:
    // "-": standard input.
    explicit ImageReader(std::string path) : path_(std::move(path)) {
        file_ = path_ == kStandardStream ? stdin : std::fopen(path_.c_str(), "rb");
        if (file_ == nullptr) {
            throw FileFault(path_, "cannot open for reading: " + errnoText(errno));
        }
    }

    ImageReader(const ImageReader&) = delete;
    ImageReader& operator=(const ImageReader&) = delete;

    ~ImageReader() {
        if (file_ != stdin) {
            std::fclose(file_);
        }
    }

    ImageSize readHeader() {
        std::uint8_t header[kHeaderSize];
        const std::size_t got = readBytes(header, kHeaderSize);
        if (got < kHeaderSize) {
            throw FileFault(path_, "short header: the file has " + std::to_string(got) +
                                       " bytes, a header needs " + std::to_string(kHeaderSize));
        }
        if (std::equal(std::begin(kBandMagic), std::end(kBandMagic), header)) {
            throw FileFault(path_, "a band of rows: join it with morvante-join");
        }
        // The x and y offsets (bytes 4..7) only place the picture on a screen; a converter
        // has no use for them, so unusual values are accepted rather than refused.
        const unsigned bitsPerPixel = readU16(header + 8);
        if (bitsPerPixel != kBitsPerPixel) {
            if (bitsPerPixel != 8 && bitsPerPixel != 32) {
                throw FileFault(path_, "not an image file");
            }
            throw FileFault(path_, "unsupported bits per pixel " + std::to_string(bitsPerPixel) +
                                       " (only 24 is supported)");
        }
        size_.width = readU16(header);
        size_.height = readU16(header + 2);
        if (size_.width == 0 || size_.height == 0) {
            throw FileFault(path_, "empty picture: width " + std::to_string(size_.width) +
                                       ", height " + std::to_string(size_.height));
        }
        return size_;
    }

    // Fills rgb (width * 3 bytes) with row `row`, counted from the top.
    void readRow(unsigned row, std::vector<std::uint8_t>& rgb) {
        unsigned column = 0;
        while (column < size_.width) {
            const long recordOffset = offset_;
            std::uint8_t record[kRecordSize];
            const std::size_t got = readBytes(record, kRecordSize);
            if (got == 0) {
                throw FileFault(path_, "truncated data: the file ends at byte " +
                                           std::to_string(recordOffset) + " in row " +
                                           rowName(row) + " at column " + std::to_string(column) +
                                           " of " + std::to_string(size_.width));
            }
            if (got < kRecordSize) {
                throw FileFault(path_,
                                "truncated data: the file ends inside the run record at "
                                "byte " +
                                    std::to_string(recordOffset));
            }
            const unsigned count = record[0];
            if (count == 0) {
                throw FileFault(path_, "run of 0 pixels at byte " + std::to_string(recordOffset) +
                                           " in row " + rowName(row));
            }
            if (count > size_.width - column) {
                throw FileFault(path_, "run at byte " + std::to_string(recordOffset) +
                                           " crosses the end of row " + rowName(row) + ": " +
                                           std::to_string(count) + " pixels from column " +
                                           std::to_string(column) + " in a row " +
                                           std::to_string(size_.width) + " wide");
            }
            // Records hold blue, green, red; PNG wants red, green, blue.
            std::uint8_t* out = rgb.data() + std::size_t{column} * kChannels;
            for (unsigned i = 0; i < count; ++i) {
                *out++ = record[3];
                *out++ = record[2];
                *out++ = record[1];
            }
            column += count;
        }
    }

    // Called once every row is decoded: anything left over means the file is not what its
    // header says, and a silent conversion would hide that.
    void expectEnd() {
        std::uint8_t scrap[4096];
        const long endOfRows = offset_;
        std::size_t extra = 0;
        std::size_t got = 0;
        while ((got = readBytes(scrap, sizeof scrap)) > 0) {
            extra += got;
        }
        if (extra > 0) {
            throw FileFault(path_, std::to_string(extra) +
                                       " trailing bytes after the last row, "
                                       "from byte " +
                                       std::to_string(endOfRows));
        }
    }

   private:
    std::size_t readBytes(std::uint8_t* destination, std::size_t wanted) {
        const std::size_t got = std::fread(destination, 1, wanted, file_);
        if (got < wanted && std::ferror(file_) != 0) {
            throw FileFault(path_, "read error: " + errnoText(errno));
        }
        offset_ += static_cast<long>(got);
        return got;
    }

    std::string rowName(unsigned row) const {
        return std::to_string(row + 1) + " of " + std::to_string(size_.height);
    }

    std::string path_;
    std::FILE* file_ = nullptr;
    long offset_ = 0;
    ImageSize size_;
};

// Owns the temporary file that becomes the PNG: unless kept, it is closed and deleted on the way
// out, so every failure path, exceptions included, cleans up after itself.
class TempFile {
   public:
    explicit TempFile(const std::string& finalPath) {
        const OpenResult created = posixFileSystem.createBeside(finalPath.c_str(), path_);
        if (created.fd < 0) {
            throw FileFault(finalPath, "cannot create output: " + errnoText(created.errorNumber));
        }
        file_ = fdopen(created.fd, "wb");
        if (file_ == nullptr) {
            const int code = errno;
            ::close(created.fd);
            std::remove(path_.c_str());
            throw FileFault(finalPath, "cannot open output: " + errnoText(code));
        }
    }

    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    ~TempFile() {
        if (file_ != nullptr) {
            std::fclose(file_);
        }
        if (!path_.empty()) {
            std::remove(path_.c_str());
        }
    }

    std::FILE* stream() const { return file_; }

    // Returns errno of a failed close, 0 on success.
    int close() {
        std::FILE* file = file_;
        file_ = nullptr;
        return std::fclose(file) == 0 ? 0 : errno;
    }

    // Returns errno of a failed rename, 0 once the file is in place and no longer ours to delete.
    int moveTo(const std::string& finalPath) {
        if (const int code = posixFileSystem.replace(path_.c_str(), finalPath.c_str()); code != 0) {
            return code;
        }
        path_.clear();
        return 0;
    }

   private:
    std::string path_;
    std::FILE* file_ = nullptr;
};

// Where the PNG's bytes go: a temporary file beside the destination, renamed into place only
// once the whole picture is in, so a refused input or a failed write never leaves a partial PNG
// behind and never clobbers an existing file there; or, for "-", memory that goes to standard
// output at the end, for the same reason.
class PngDestination {
   public:
    explicit PngDestination(std::string path) : path_(std::move(path)) {
        if (path_ != kStandardStream) {
            temp_.emplace(path_);
        }
    }

    ByteSink sink() { return {take, this}; }
    int writeErrno() const { return writeErrno_; }
    const std::string& name() const { return path_; }

    // Returns a fault text, empty once the PNG is in place.
    std::string commit() {
        if (!temp_) {
            const std::size_t written =
                posixFileSystem.write(STDOUT_FILENO, memory_.data(), memory_.size());
            return written == memory_.size() ? std::string() : "cannot write: " + errnoText(errno);
        }
        // A full disk often shows only when the buffered tail is flushed at close.
        if (const int code = temp_->close(); code != 0) {
            return "cannot write: " + errnoText(code);
        }
        if (const int code = temp_->moveTo(path_); code != 0) {
            return "cannot create output: " + errnoText(code);
        }
        return {};
    }

   private:
    static std::size_t take(void* self, const std::byte* from, std::size_t count) {
        auto& destination = *static_cast<PngDestination*>(self);
        if (!destination.temp_) {
            destination.memory_.insert(destination.memory_.end(), from, from + count);
            return count;
        }
        const std::size_t written = std::fwrite(from, 1, count, destination.temp_->stream());
        if (written != count) {
            destination.writeErrno_ = errno;
        }
        return written;
    }

    std::string path_;
    std::optional<TempFile> temp_;
    std::vector<std::byte> memory_;
    int writeErrno_ = 0;
};

class PngOutput {
   public:
    PngOutput(std::string path, ImageSize size)
        : destination_(std::move(path)), writer_(destination_.sink()) {
        if (!writer_.start(size.width, size.height)) {
            fail();
        }
    }

    void writeRow(const std::vector<std::uint8_t>& rgb) {
        if (!writer_.writeRow(rgb.data())) {
            fail();
        }
    }

    void commit() {
        if (!writer_.finish()) {
            fail();
        }
        if (const std::string fault = destination_.commit(); !fault.empty()) {
            throw FileFault(destination_.name(), fault);
        }
    }

   private:
    [[noreturn]] void fail() const {
        if (writer_.sinkFellShort()) {
            throw FileFault(destination_.name(),
                            "cannot write: " + errnoText(destination_.writeErrno()));
        }
        throw FileFault(destination_.name(), "cannot write PNG: " + writer_.message());
    }

    // Declaration order matters: the libpng state must go before the file it writes to.
    PngDestination destination_;
    PngWriter writer_;
};

// The same file by device and inode, so links are caught too; an output that does not exist
// yet is no file at all.
bool sameFile(const std::string& inputPath, const std::string& outputPath) {
    struct stat input {};
    struct stat output {};
    const int opened = inputPath == kStandardStream ? ::fstat(STDIN_FILENO, &input)
                                                    : ::stat(inputPath.c_str(), &input);
    if (opened != 0) {
        return false;
    }
    const int got = outputPath == kStandardStream ? ::fstat(STDOUT_FILENO, &output)
                                                  : ::stat(outputPath.c_str(), &output);
    return got == 0 && input.st_dev == output.st_dev && input.st_ino == output.st_ino;
}

void convert(const std::string& inputPath, const std::string& outputPath) {
    if (sameFile(inputPath, outputPath)) {
        throw FileFault(outputPath, "is the input " + inputPath + ", which is not written over");
    }
    ImageReader reader(inputPath);
    const ImageSize size = reader.readHeader();
    std::vector<std::uint8_t> row(std::size_t{size.width} * kChannels);
    PngOutput output(outputPath, size);
    for (unsigned y = 0; y < size.height; ++y) {
        reader.readRow(y, row);
        output.writeRow(row);
    }
    reader.expectEnd();
    output.commit();
}

std::string defaultOutputPath(const std::string& inputPath) {
    const std::size_t slash = inputPath.find_last_of('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = inputPath.find_last_of('.');
    if (dot == std::string::npos || dot < nameStart) {
        return inputPath + ".png";
    }
    return inputPath.substr(0, dot) + ".png";
}

constexpr std::string_view kUsage =
    "usage: morvante-png INPUT.IMG [OUTPUT.png]\n"
    "       morvante-png [-o OUTPUT.png] [--] INPUT.IMG\n"
    "       morvante-png --help | -h | --version\n"
    "Converts a MORVANTE image file to an 8-bit RGB PNG. Without OUTPUT the PNG is\n"
    "written beside INPUT, its extension replaced by .png. An INPUT of - is standard\n"
    "input, an OUTPUT of - standard output. The PNG is never written over INPUT.\n";

int usageError(std::string_view why) {
    if (!why.empty()) {
        printMessage(kProgramName, why);
    }
    printToStandardError(kUsage);
    return kExitUsage;
}

int run(int argc, char** argv) {
    // Before anything is opened: a closed standard stream's number would go to the input or
    // the PNG, and a message into the file.
    if (!openMissingStandardDescriptors()) {
        return kExitFault;
    }
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    std::vector<std::string> names;
    std::optional<std::string> output;
    bool options = true;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (options && argument == "--") {
            options = false;
        } else if (options && (argument == "-h" || argument == "--help")) {
            return printAnswer(kProgramName, kUsage);
        } else if (options && argument == "--version") {
            return printAnswer(kProgramName, toolVersionText(kProgramName));
        } else if (options && argument == "-o") {
            if (i + 1 == arguments.size() || output || arguments[i + 1].empty()) {
                return usageError("-o takes one output name");
            }
            output = arguments[++i];
        } else if (options && argument.size() > 1 && argument[0] == '-') {
            // A lone "-" is a name (a standard stream); anything else dashed is a mistyped
            // option, and treating it as a path would only produce a confusing "cannot open"
            // later.
            return usageError("unknown option " + argument);
        } else {
            names.push_back(argument);
        }
    }
    if (names.empty() || names.size() > (output ? 1u : 2u)) {
        return usageError(names.empty() ? "" : "one input and one output at most");
    }
    const std::string& inputPath = names[0];
    if (!output && names.size() == 2) {
        output = names[1];
    }
    if (!output && inputPath == kStandardStream) {
        return usageError("standard input has no name to name the PNG after: give OUTPUT");
    }
    const std::string outputPath = output ? *output : defaultOutputPath(inputPath);
    try {
        convert(inputPath, outputPath);
    } catch (const FileFault& fault) {
        printMessage(kProgramName, fault.what());
        return kExitFault;
    } catch (const std::bad_alloc&) {
        printMessage(kProgramName, inputPath + ": out of memory");
        return kExitFault;
    }
    return kExitOk;
}

}  // namespace
}  // namespace morvante

int main(int argc, char** argv) {
    return morvante::run(argc, argv);
}
