// morvante-png: converts a MORVANTE run-length image file into an 8-bit RGB PNG.
#include <png.h>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

// Every refusal names the file it concerns, so the caller only has to prefix the program name.
class FileFault : public std::runtime_error {
public:
    FileFault(const std::string& path, const std::string& fault)
        : std::runtime_error(path + ": " + fault) {}
};

std::string errnoText(int code) { return std::strerror(code); }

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
    explicit ImageReader(std::string path) : path_(std::move(path)) {
        file_ = std::fopen(path_.c_str(), "rb");
        if (file_ == nullptr) {
            throw FileFault(path_, "cannot open for reading: " + errnoText(errno));
        }
    }

    ImageReader(const ImageReader&) = delete;
    ImageReader& operator=(const ImageReader&) = delete;

    ~ImageReader() { std::fclose(file_); }

    ImageSize readHeader() {
        std::uint8_t header[kHeaderSize];
        const std::size_t got = readBytes(header, kHeaderSize);
        if (got < kHeaderSize) {
            throw FileFault(path_, "short header: the file has " + std::to_string(got) +
                                       " bytes, a header needs " + std::to_string(kHeaderSize));
        }
        // The x and y offsets (bytes 4..7) only place the picture on a screen; a converter
        // has no use for them, so unusual values are accepted rather than refused.
        const unsigned bitsPerPixel = readU16(header + 8);
        if (bitsPerPixel != kBitsPerPixel) {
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
                                           rowName(row) + " at column " +
                                           std::to_string(column) + " of " +
                                           std::to_string(size_.width));
            }
            if (got < kRecordSize) {
                throw FileFault(path_, "truncated data: the file ends inside the run record at "
                                       "byte " + std::to_string(recordOffset));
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
            throw FileFault(path_, std::to_string(extra) + " trailing bytes after the last row, "
                                   "from byte " + std::to_string(endOfRows));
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

// libpng reports errors by longjmp, which must never cross a C++ frame holding objects with
// destructors. Each guarded call below sets the jump target itself and holds only plain
// values, so a libpng error turns into a false return and C++ cleanup stays intact.
struct PngContext {
    std::FILE* file = nullptr;
    int writeErrno = 0;
    char message[256] = {};
};

void onPngError(png_structp png, png_const_charp message) {
    auto* context = static_cast<PngContext*>(png_get_error_ptr(png));
    std::snprintf(context->message, sizeof context->message, "%s", message);
    png_longjmp(png, 1);
}

void onPngWrite(png_structp png, png_bytep data, png_size_t length) {
    auto* context = static_cast<PngContext*>(png_get_io_ptr(png));
    if (std::fwrite(data, 1, length, context->file) != length) {
        context->writeErrno = errno;
        png_error(png, "write failed");
    }
}

void onPngFlush(png_structp png) {
    auto* context = static_cast<PngContext*>(png_get_io_ptr(png));
    if (std::fflush(context->file) != 0) {
        context->writeErrno = errno;
        png_error(png, "flush failed");
    }
}

bool startPng(png_structp png, png_infop info, PngContext* context, ImageSize size) {
    if (setjmp(png_jmpbuf(png)) != 0) {
        return false;
    }
    png_set_write_fn(png, context, onPngWrite, onPngFlush);
    png_set_IHDR(png, info, size.width, size.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    return true;
}

bool writePngRow(png_structp png, const std::uint8_t* row) {
    if (setjmp(png_jmpbuf(png)) != 0) {
        return false;
    }
    png_write_row(png, row);
    return true;
}

bool finishPng(png_structp png, png_infop info) {
    if (setjmp(png_jmpbuf(png)) != 0) {
        return false;
    }
    png_write_end(png, info);
    return true;
}

std::string directoryPart(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string fileNamePart(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Owns the temporary file that becomes the PNG: unless kept, it is closed and deleted on the way
// out, so every failure path, exceptions included, cleans up after itself.
class TempFile {
public:
    explicit TempFile(const std::string& finalPath) {
        const std::string pattern =
            directoryPart(finalPath) + "." + fileNamePart(finalPath) + ".XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        const int descriptor = mkstemp(name.data());
        if (descriptor < 0) {
            throw FileFault(finalPath, "cannot create output: " + errnoText(errno));
        }
        path_ = name.data();
        // mkstemp makes the file private to its owner; give it the mode a plain create would.
        // Should that fail the PNG is merely private, which is no reason to refuse the job.
        const mode_t mask = umask(0);
        umask(mask);
        fchmod(descriptor, static_cast<mode_t>(0666) & ~mask);
        file_ = fdopen(descriptor, "wb");
        if (file_ == nullptr) {
            const int code = errno;
            ::close(descriptor);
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
        if (std::rename(path_.c_str(), finalPath.c_str()) != 0) {
            return errno;
        }
        path_.clear();
        return 0;
    }

private:
    std::string path_;
    std::FILE* file_ = nullptr;
};

class PngWriteStruct {
public:
    explicit PngWriteStruct(PngContext* context) {
        png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, context, onPngError, nullptr);
        if (png_ != nullptr) {
            info_ = png_create_info_struct(png_);
        }
        if (png_ == nullptr || info_ == nullptr) {
            png_destroy_write_struct(&png_, &info_);
            throw std::bad_alloc();
        }
    }

    PngWriteStruct(const PngWriteStruct&) = delete;
    PngWriteStruct& operator=(const PngWriteStruct&) = delete;

    ~PngWriteStruct() { png_destroy_write_struct(&png_, &info_); }

    png_structp png() const { return png_; }
    png_infop info() const { return info_; }

private:
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
};

// Writes into a temporary file beside the destination and renames it into place only once the
// whole picture is in, so a refused input or a failed write never leaves a partial PNG behind
// and never clobbers an existing file at the destination.
class PngOutput {
public:
    PngOutput(std::string path, ImageSize size)
        : path_(std::move(path)), temp_(path_), context_{temp_.stream()}, png_(&context_) {
        if (!startPng(png_.png(), png_.info(), &context_, size)) {
            fail();
        }
    }

    void writeRow(const std::vector<std::uint8_t>& rgb) {
        if (!writePngRow(png_.png(), rgb.data())) {
            fail();
        }
    }

    void commit() {
        if (!finishPng(png_.png(), png_.info())) {
            fail();
        }
        // A full disk often shows only when the buffered tail is flushed at close.
        if (const int code = temp_.close(); code != 0) {
            throw FileFault(path_, "cannot write: " + errnoText(code));
        }
        if (const int code = temp_.moveTo(path_); code != 0) {
            throw FileFault(path_, "cannot create output: " + errnoText(code));
        }
    }

private:
    [[noreturn]] void fail() const {
        if (context_.writeErrno != 0) {
            throw FileFault(path_, "cannot write: " + errnoText(context_.writeErrno));
        }
        throw FileFault(path_, std::string("cannot write PNG: ") + context_.message);
    }

    // Declaration order matters: the libpng state must go before the file it writes to.
    std::string path_;
    TempFile temp_;
    PngContext context_;
    PngWriteStruct png_;
};

void convert(const std::string& inputPath, const std::string& outputPath) {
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

void printUsage(std::ostream& stream) {
    stream << "usage: " << kProgramName << " INPUT.IMG [OUTPUT.png]\n"
           << "Converts a MORVANTE image file to an 8-bit RGB PNG. Without OUTPUT the PNG is\n"
           << "written beside INPUT, its extension replaced by .png.\n";
}

int run(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    for (const std::string& argument : arguments) {
        if (argument == "-h" || argument == "--help") {
            printUsage(std::cout);
            return kExitOk;
        }
    }
    if (arguments.empty() || arguments.size() > 2) {
        printUsage(std::cerr);
        return kExitUsage;
    }
    for (const std::string& argument : arguments) {
        // A lone "-" stays a file name; anything else dashed is a mistyped option, and treating
        // it as a path would only produce a confusing "cannot open" later.
        if (argument.size() > 1 && argument[0] == '-') {
            std::cerr << kProgramName << ": unknown option " << argument << "\n";
            printUsage(std::cerr);
            return kExitUsage;
        }
    }
    const std::string& inputPath = arguments[0];
    const std::string outputPath =
        arguments.size() == 2 ? arguments[1] : defaultOutputPath(inputPath);
    try {
        convert(inputPath, outputPath);
    } catch (const FileFault& fault) {
        std::cerr << kProgramName << ": " << fault.what() << "\n";
        return kExitFault;
    } catch (const std::bad_alloc&) {
        std::cerr << kProgramName << ": " << inputPath << ": out of memory\n";
        return kExitFault;
    }
    return kExitOk;
}

}  // namespace
}  // namespace morvante

int main(int argc, char** argv) { return morvante::run(argc, argv); }
