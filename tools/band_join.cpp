// Joining band files into the image of the whole picture.
#include "band_join.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "io/platform_files.h"
#include "join_fault.h"
#include "output/band_file.h"
#include "output/image_writer.h"

namespace morvante {

namespace {

constexpr std::size_t kRecordBytes = 4;
constexpr std::size_t kStreamBuffer = std::size_t{1} << 20;

struct Band {
    std::string path;
    BandHeader header;
    std::uint32_t end() const { return std::uint32_t{header.firstRow} + header.rowCount; }
    std::string named() const {
        return path + " (" + rowsText(header.firstRow, header.rowCount) + ")";
    }
};

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

File openBand(const std::string& path) {
    File file(std::fopen(path.c_str(), "rb"));
    if (file == nullptr)
        throw JoinFault(path + ": cannot open: " + errnoText(errno));
    std::setvbuf(file.get(), nullptr, _IOFBF, kStreamBuffer);
    return file;
}

Band readHeader(const std::string& path) {
    const File file = openBand(path);
    std::uint8_t bytes[kBandHeaderBytes];
    const std::size_t got = std::fread(bytes, 1, sizeof bytes, file.get());
    if (std::ferror(file.get()) != 0)
        throw JoinFault(path + ": cannot read: " + errnoText(errno));
    if (got < sizeof bytes && !std::equal(bytes, bytes + got, std::begin(kBandMagic)))
        throw JoinFault(path + ": not a band file: it does not start with \"MRVBAND1\"");
    if (got < sizeof bytes)
        throw JoinFault(path + ": cut short in its header: " + std::to_string(got) +
                        " bytes of the 32 a band's header takes");
    Band band{path, {}};
    if (!decodeBandHeader(bytes, band.header))
        throw JoinFault(path + ": not a band file: it does not start with \"MRVBAND1\"");
    const BandHeader& h = band.header;
    if (h.width == 0 || h.height == 0 || h.rowCount == 0 || band.end() > h.height)
        throw JoinFault(path + ": a damaged header: " + std::to_string(h.rowCount) +
                        " rows from row " + std::to_string(h.firstRow) + " of a picture " +
                        std::to_string(h.width) + " x " + std::to_string(h.height));
    return band;
}

// Every band must describe the same picture as the first one given.
void checkSamePicture(const std::vector<Band>& bands) {
    const Band& first = bands.front();
    for (const Band& band : bands) {
        const BandHeader& a = first.header;
        const BandHeader& b = band.header;
        if (a.width != b.width || a.height != b.height)
            throw JoinFault(band.named() + ": a picture " + std::to_string(b.width) + " x " +
                            std::to_string(b.height) + ", but " + first.named() + " is of one " +
                            std::to_string(a.width) + " x " + std::to_string(a.height));
        if (a.sceneChecksum != b.sceneChecksum)
            throw JoinFault(band.named() + ": rendered from another scene file than " +
                            first.named());
        if (a.switchesChecksum != b.switchesChecksum)
            throw JoinFault(band.named() + ": rendered with other switches than " + first.named());
    }
}

// In row order, each band must start where the one before ends.
void checkCover(const std::vector<Band>& bands) {
    const std::uint32_t height = bands.front().header.height;
    std::uint32_t covered = 0;
    const Band* previous = nullptr;
    for (const Band& band : bands) {
        const std::uint32_t first = band.header.firstRow;
        if (previous != nullptr && first < covered) {
            if (previous->path == band.path)
                throw JoinFault(band.named() + ": given twice");
            const std::uint32_t overlapEnd = std::min(covered, band.end());
            throw JoinFault(previous->named() + " and " + band.named() + " overlap in " +
                            rowsText(first, overlapEnd - first));
        }
        if (first > covered)
            throw JoinFault(rowsText(covered, first - covered) + " are in no band (the next is " +
                            band.named() + ")");
        covered = band.end();
        previous = &band;
    }
    if (covered < height)
        throw JoinFault(rowsText(covered, height - covered) + " of the " + std::to_string(height) +
                        " are in no band (the last is " + previous->named() + ")");
}

std::string directoryPart(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The image being written: a temporary file beside it, removed unless it was renamed into
// place, so that no refusal or failure leaves a partial image.
class ImageOutput {
   public:
    explicit ImageOutput(std::string path) : path_(std::move(path)) {
        const OpenResult created = posixFileSystem.createBeside(path_.c_str(), tempPath_);
        if (created.fd < 0)
            throw JoinFault(path_ + ": cannot create: " + errnoText(created.errorNumber));
        file_.reset(::fdopen(created.fd, "wb"));
        if (file_ == nullptr) {
            ::close(created.fd);
            throw JoinFault(path_ + ": cannot create: " + errnoText(errno));
        }
        std::setvbuf(file_.get(), nullptr, _IOFBF, kStreamBuffer);
    }
    ImageOutput(const ImageOutput&) = delete;
    ImageOutput& operator=(const ImageOutput&) = delete;
    ~ImageOutput() {
        file_.reset();
        if (!tempPath_.empty())
            posixFileSystem.remove(tempPath_.c_str());
    }

    void write(const std::uint8_t* bytes, std::size_t count) {
        if (std::fwrite(bytes, 1, count, file_.get()) != count)
            throw JoinFault(path_ + ": cannot write: " + errnoText(errno));
    }

    // On disk in full before it takes the image's name.
    void commit() {
        if (std::fflush(file_.get()) != 0 || ::fsync(::fileno(file_.get())) != 0)
            throw JoinFault(path_ + ": cannot write: " + errnoText(errno));
        if (std::fclose(file_.release()) != 0)
            throw JoinFault(path_ + ": cannot write: " + errnoText(errno));
        if (const int error = posixFileSystem.replace(tempPath_.c_str(), path_.c_str()); error != 0)
            throw JoinFault(path_ + ": cannot rename " + tempPath_ + " to it: " + errnoText(error));
        tempPath_.clear();
    }

   private:
    std::string path_;
    std::string tempPath_;
    File file_;
};

// The runs of one band, checked row by row as they are copied.
void copyRuns(const Band& band, ImageOutput& out) {
    const File file = openBand(band.path);
    std::fseek(file.get(), kBandHeaderBytes, SEEK_SET);
    const std::uint32_t width = band.header.width;
    long offset = kBandHeaderBytes;
    const auto where = [&](std::uint32_t row) {
        return " at byte " + std::to_string(offset) + ", in row " + std::to_string(row) + " of " +
               band.named();
    };
    for (std::uint32_t row = band.header.firstRow; row < band.end(); ++row) {
        std::uint32_t column = 0;
        while (column < width) {
            std::uint8_t record[kRecordBytes];
            const std::size_t got = std::fread(record, 1, kRecordBytes, file.get());
            if (got < kRecordBytes) {
                if (std::ferror(file.get()) != 0)
                    throw JoinFault(band.path + ": cannot read: " + errnoText(errno));
                throw JoinFault(band.path + ": cut short" + where(row) + " (column " +
                                std::to_string(column) + " of " + std::to_string(width) + ")");
            }
            if (record[0] == 0)
                throw JoinFault(band.path + ": a run of 0 pixels" + where(row));
            if (record[0] > width - column)
                throw JoinFault(band.path + ": a run of " + std::to_string(record[0]) +
                                " pixels from column " + std::to_string(column) +
                                " crosses the end of the row" + where(row));
            out.write(record, kRecordBytes);
            column += record[0];
            offset += static_cast<long>(kRecordBytes);
        }
    }
    std::size_t trailing = 0;
    std::uint8_t scrap[4096];
    for (std::size_t got = 0; (got = std::fread(scrap, 1, sizeof scrap, file.get())) > 0;)
        trailing += got;
    if (std::ferror(file.get()) != 0)
        throw JoinFault(band.path + ": cannot read: " + errnoText(errno));
    if (trailing > 0)
        throw JoinFault(band.path + ": " + std::to_string(trailing) +
                        " bytes after the last row of " + band.named() + ", from byte " +
                        std::to_string(offset));
}

}  // namespace

void joinBands(const std::vector<std::string>& bandPaths, const std::string& imagePath) {
    std::vector<Band> bands;
    bands.reserve(bandPaths.size());
    for (const std::string& path : bandPaths) bands.push_back(readHeader(path));
    checkSamePicture(bands);
    std::stable_sort(bands.begin(), bands.end(), [](const Band& a, const Band& b) {
        return a.header.firstRow < b.header.firstRow;
    });
    checkCover(bands);

    ImageOutput out(imagePath);
    const BandHeader& picture = bands.front().header;
    const std::uint16_t words[5] = {picture.width, picture.height, 0,
                                    static_cast<std::uint16_t>(picture.height - 1), 24};
    std::uint8_t header[kImageHeaderBytes];
    for (std::size_t i = 0; i < 5; ++i) {
        header[2 * i] = static_cast<std::uint8_t>(words[i] >> 8);
        header[2 * i + 1] = static_cast<std::uint8_t>(words[i] & 0xFF);
    }
    out.write(header, sizeof header);
    for (const Band& band : bands) copyRuns(band, out);
    out.commit();
}

std::string imageNameForBand(const std::string& bandPath) {
    // NAME.rFFFFF-LLLLL[.EXT], EXT without a dot: the last such mark in the name counts.
    constexpr std::size_t kMark = 13;  // ".r", five digits, "-", five digits
    const std::string directory = directoryPart(bandPath);
    const std::string name = bandPath.substr(directory.size());
    const auto digits = [&name](std::size_t at) {
        for (std::size_t i = at; i < at + 5; ++i)
            if (name[i] < '0' || name[i] > '9')
                return false;
        return true;
    };
    for (std::size_t at = name.size() >= kMark ? name.size() - kMark + 1 : 0; at-- > 0;) {
        if (name.compare(at, 2, ".r") != 0 || !digits(at + 2) || name[at + 7] != '-' ||
            !digits(at + 8))
            continue;
        const std::string rest = name.substr(at + kMark);
        if (!rest.empty() && (rest[0] != '.' || rest.find('.', 1) != std::string::npos))
            continue;
        return directory + name.substr(0, at) + rest;
    }
    return {};
}

}  // namespace morvante
