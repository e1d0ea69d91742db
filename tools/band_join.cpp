// Joining band files into the image of the whole picture, and telling whole bands from others.
#include "band_join.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "io/byte_digest.h"
#include "join_fault.h"
#include "joined_image.h"
#include "output/band_file.h"
#include "output/image_writer.h"

namespace morvante {

namespace {

// Joins bands, each a header followed by four-byte runs of pixels, into one image. joinBands reads
// the headers, checks that they describe one picture, sorts them by row, checks that they cover
// it, and refuses an output that is one of its inputs; only then does it set up the image and copy
// the runs. Faults travel as JoinFault, which examineBand turns into a state instead. Both go
// through copyRuns, so a band reported whole has passed the same checks of its runs as a joined
// one.
constexpr std::size_t kRecordBytes = 4;
// One mebibyte. Runs are read four bytes at a time, and the large buffer keeps the number of
// system reads low.
constexpr std::size_t kStreamBuffer = std::size_t{1} << 20;

// unique_ptr does not call its deleter on null, so the result of a failed fopen can be wrapped
// first and tested afterwards.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Opens bands by name. "-" is standard input, read in full at the start and kept, since a
// band is read twice: its header first, its runs once every header has been checked.
class BandFiles {
   public:
    explicit BandFiles(const std::vector<std::string>& names) {
        // Standard input is touched only if "-" is among the names. examineBand passes an empty
        // list and so leaves it alone.
        if (std::find(names.begin(), names.end(), kStandardStream) == names.end())
            return;
        char chunk[65536];
        for (std::size_t got = 0; (got = std::fread(chunk, 1, sizeof chunk, stdin)) > 0;)
            standardInput_.append(chunk, got);
        // fread returns 0 both at the end and on an error; only ferror tells them apart.
        if (std::ferror(stdin) != 0)
            throw JoinFault(std::string(kStandardStream) + ": cannot read: " + errnoText(errno));
    }

    // Each call gives a new stream that starts at byte 0. A stream for "-" reads standardInput_ in
    // place, so this object must outlive the File it returns.
    File open(const std::string& path) const {
        std::FILE* file = nullptr;
        // An empty standard input is opened as /dev/null, because fmemopen may refuse a size of 0.
        // The band is then reported as cut short with 0 bytes, not as impossible to open.
        if (path != kStandardStream)
            file = std::fopen(path.c_str(), "rb");
        else if (standardInput_.empty())
            file = std::fopen("/dev/null", "rb");
        else
            file =
                ::fmemopen(const_cast<char*>(standardInput_.data()), standardInput_.size(), "rb");
        if (file == nullptr)
            throw JoinFault(path + ": cannot open: " + errnoText(errno));
        // setvbuf has to come before the first read on the stream.
        std::setvbuf(file, nullptr, _IOFBF, kStreamBuffer);
        return File(file);
    }

   private:
    std::string standardInput_;
};

struct Band {
    std::string path;
    BandHeader header;
    // One past the last row, added in 32 bits: first row 60000 with 10000 rows gives 70000, which
    // readHeader can then refuse as beyond the height.
    std::uint32_t end() const { return std::uint32_t{header.firstRow} + header.rowCount; }
    std::string named() const {
        return path + " (" + rowsText(header.firstRow, header.rowCount) + ")";
    }
};

// The header's bytes, as many as the file has of them (at most 32); throws when unreadable.
std::size_t readHeaderBytes(std::FILE* file, const std::string& path,
                            std::uint8_t (&bytes)[kBandHeaderBytes]) {
    // A short count is not a fault here. readHeader reports it as cut short, and examineBand as
    // partial.
    const std::size_t got = std::fread(bytes, 1, kBandHeaderBytes, file);
    if (std::ferror(file) != 0)
        throw JoinFault(path + ": cannot read: " + errnoText(errno));
    return got;
}

// Compares only the bytes that were read, so a file holding just "MRV", or nothing, still counts
// as the start of a band and is judged by its length.
bool startsLikeABand(const std::uint8_t* bytes, std::size_t got) {
    return std::equal(bytes, bytes + std::min(got, sizeof kBandMagic), std::begin(kBandMagic));
}

Band readHeader(const BandFiles& files, const std::string& path) {
    const File file = files.open(path);
    std::uint8_t bytes[kBandHeaderBytes];
    const std::size_t got = readHeaderBytes(file.get(), path, bytes);
    // Tested before the length, so a short file of another kind is called not a band, and a
    // truncated band is called cut short.
    if (!startsLikeABand(bytes, got))
        throw JoinFault(path + ": not a band file: it does not start with \"MRVBAND1\"");
    if (got < sizeof bytes)
        throw JoinFault(path + ": cut short in its header: " + std::to_string(got) +
                        " bytes of the 32 a band's header takes");
    Band band{path, {}};
    decodeBandHeader(bytes, band.header);
    const BandHeader& h = band.header;
    // Later steps lean on this: height - 1 cannot wrap, each band moves the cover forward by at
    // least one row, and no band ends below the picture.
    if (h.width == 0 || h.height == 0 || h.rowCount == 0 || band.end() > h.height)
        throw JoinFault(path + ": a damaged header: " + std::to_string(h.rowCount) +
                        " rows from row " + std::to_string(h.firstRow) + " of a picture " +
                        std::to_string(h.width) + " x " + std::to_string(h.height));
    return band;
}

// Every band must describe the same picture as the first one given.
void checkSamePicture(const std::vector<Band>& bands) {
    // Needs at least one band. It runs before the sort, so the messages compare with the first
    // band as given by the caller.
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
    // Rows 0 to covered - 1 are in the bands seen so far. This holds only if the bands come sorted
    // by first row.
    std::uint32_t covered = 0;
    const Band* previous = nullptr;
    for (const Band& band : bands) {
        const std::uint32_t first = band.header.firstRow;
        if (previous != nullptr && first < covered) {
            if (previous->path == band.path)
                throw JoinFault(band.named() + ": given twice");
            // The overlap ends where the shorter of the two does. Bands of rows 0-2 and 2-5 give
            // covered 3 and first 2, so one row from row 2 is reported.
            const std::uint32_t overlapEnd = std::min(covered, band.end());
            throw JoinFault(previous->named() + " and " + band.named() + " overlap in " +
                            rowsText(first, overlapEnd - first));
        }
        // Also catches a missing top: with no previous band, covered is 0 and a first band at row
        // 3 leaves 3 rows out.
        if (first > covered)
            throw JoinFault(rowsText(covered, first - covered) + " are in no band (the next is " +
                            band.named() + ")");
        covered = band.end();
        previous = &band;
    }
    // previous is set by now, since the list is not empty.
    if (covered < height)
        throw JoinFault(rowsText(covered, height - covered) + " of the " + std::to_string(height) +
                        " are in no band (the last is " + previous->named() + ")");
}

// The file a name leads to, links followed; "-" is the standard stream `fd`.
bool fileAt(const std::string& path, int fd, struct stat& info) {
    return (path == kStandardStream ? ::fstat(fd, &info) : ::stat(path.c_str(), &info)) == 0;
}

// When read comes back false, the returned number says nothing about the file and must not be
// compared.
std::uint64_t digestOfFile(const std::string& path, bool& read) {
    ByteDigest digest;
    const File file(std::fopen(path.c_str(), "rb"));
    read = file != nullptr;
    if (!read)
        return 0;
    std::byte chunk[65536];
    for (std::size_t got = 0; (got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0;)
        digest.add(chunk, got);
    read = std::ferror(file.get()) == 0;
    return digest.value();
}

// The image replaces whatever its name leads to: never one of the bands, nor the scene they
// were rendered from. The bands name the scene by the checksum of its bytes, so a file there
// with that checksum is the scene, under whatever name or link.
void refuseInputsAsOutput(const std::vector<Band>& bands, const std::string& imagePath) {
    struct stat image {};
    if (!fileAt(imagePath, STDOUT_FILENO, image))
        return;  // nothing there yet
    const std::string shown = imagePath == kStandardStream ? "standard output" : imagePath;
    // Device and inode together identify a file, so a band is recognised through a link or another
    // spelling of its path.
    for (const Band& band : bands) {
        struct stat input {};
        if (fileAt(band.path, STDIN_FILENO, input) && input.st_dev == image.st_dev &&
            input.st_ino == image.st_ino)
            throw JoinFault(shown + ": is the band " + band.named() +
                            ", which the image is not written over");
    }
    // Only a regular file is read for its digest; reading a device or a pipe might block or never
    // end.
    if (imagePath == kStandardStream || !S_ISREG(image.st_mode))
        return;
    bool read = false;
    const std::uint64_t digest = digestOfFile(imagePath, read);
    // checkSamePicture has already made the scene checksum equal in all bands, so the first one
    // speaks for them.
    if (read && digest == bands.front().header.sceneChecksum)
        throw JoinFault(imagePath + ": is the scene the bands were rendered from, which the " +
                        "image is not written over");
}

// The runs of one band, checked row by row as they are copied to `out` (none: only checked).
void copyRuns(const BandFiles& files, const Band& band, JoinedImage* out) {
    // Throws JoinFault at the first fault. With an `out`, the runs before that point have already
    // been written, so the caller must not commit after a throw.
    const File file = files.open(band.path);
    std::fseek(file.get(), kBandHeaderBytes, SEEK_SET);
    const std::uint32_t width = band.header.width;
    // Position of the record being read, kept only for messages. The lambda below captures it by
    // reference and so reports its value at the moment of the fault.
    long offset = kBandHeaderBytes;
    const auto where = [&](std::uint32_t row) {
        return " at byte " + std::to_string(offset) + ", in row " + std::to_string(row) + " of " +
               band.named();
    };
    for (std::uint32_t row = band.header.firstRow; row < band.end(); ++row) {
        std::uint32_t column = 0;
        // The runs of a row must add up to the width exactly. With width 9, runs of 5 and 4 finish
        // the row, while 5 and then 6 is refused because only 4 columns are left.
        while (column < width) {
            std::uint8_t record[kRecordBytes];
            const std::size_t got = std::fread(record, 1, kRecordBytes, file.get());
            if (got < kRecordBytes) {
                if (std::ferror(file.get()) != 0)
                    throw JoinFault(band.path + ": cannot read: " + errnoText(errno));
                throw JoinFault(band.path + ": cut short" + where(row) + " (column " +
                                std::to_string(column) + " of " + std::to_string(width) + ")");
            }
            // A run of 0 would leave column where it was, so it would add bytes to the image
            // without any pixels.
            if (record[0] == 0)
                throw JoinFault(band.path + ": a run of 0 pixels" + where(row));
            if (record[0] > width - column)
                throw JoinFault(band.path + ": a run of " + std::to_string(record[0]) +
                                " pixels from column " + std::to_string(column) +
                                " crosses the end of the row" + where(row));
            // Written only after the checks, and byte for byte as read. Since no run crosses a
            // row, bands can be put one after another without splitting or merging records.
            if (out != nullptr)
                out->write(record, kRecordBytes);
            column += record[0];
            offset += static_cast<long>(kRecordBytes);
        }
    }
    // The rows are complete here, so whatever is left does not belong to the band. It is read to
    // the end to give its size in the message.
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

// Keeps the final slash, "out/s.IMG" giving "out/", and is empty without one, so a name can be
// appended directly in both cases.
std::string directoryPart(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

// Needs at least one path, as the checks use the first band. Faults leave as JoinFault before
// commit is reached.
void joinBands(const std::vector<std::string>& bandPaths, const std::string& imagePath) {
    const BandFiles files(bandPaths);
    std::vector<Band> bands;
    bands.reserve(bandPaths.size());
    for (const std::string& path : bandPaths) bands.push_back(readHeader(files, path));
    checkSamePicture(bands);
    // Stable, so bands that start at the same row keep the caller's order and the overlap message
    // names them in that order.
    std::stable_sort(bands.begin(), bands.end(), [](const Band& a, const Band& b) {
        return a.header.firstRow < b.header.firstRow;
    });
    checkCover(bands);
    refuseInputsAsOutput(bands, imagePath);

    JoinedImage out(imagePath);
    const BandHeader& picture = bands.front().header;
    // A picture of 9 x 6 gives 9, 6, 0, 5, 24. The height is that of the whole picture, which the
    // bands have been shown to cover.
    const std::uint16_t words[5] = {picture.width, picture.height, 0,
                                    static_cast<std::uint16_t>(picture.height - 1), 24};
    std::uint8_t header[kImageHeaderBytes];
    for (std::size_t i = 0; i < 5; ++i) {
        // High byte first: a height of 300 is stored as 1, 44.
        header[2 * i] = static_cast<std::uint8_t>(words[i] >> 8);
        header[2 * i + 1] = static_cast<std::uint8_t>(words[i] & 0xFF);
    }
    out.write(header, sizeof header);
    // The records carry no row number, so the sorted order of the bands is what puts the rows in
    // place.
    for (const Band& band : bands) copyRuns(files, band, &out);
    out.commit();
}

// Works on the name alone and opens nothing. The result is empty when no mark fits, as for
// "s.IMG".
std::string imageNameForBand(const std::string& bandPath) {
    // NAME.rFFFFF-LLLLL[.EXT], EXT without a dot: the last such mark in the name counts.
    constexpr std::size_t kMark = 13;  // ".r", five digits, "-", five digits
    // Set apart so that a mark in a directory's name is not taken for the band's.
    const std::string directory = directoryPart(bandPath);
    const std::string name = bandPath.substr(directory.size());
    const auto digits = [&name](std::size_t at) {
        for (std::size_t i = at; i < at + 5; ++i)
            if (name[i] < '0' || name[i] > '9')
                return false;
        return true;
    };
    // Goes from the last place a mark fits down to 0; names under 13 characters skip the loop. In
    // "s.r00000-00002.IMG", 18 characters long, it tries 5 first and matches at 1, which gives
    // "s.IMG". Starting no later than size - 13 also keeps the indexes inside the name.
    for (std::size_t at = name.size() >= kMark ? name.size() - kMark + 1 : 0; at-- > 0;) {
        if (name.compare(at, 2, ".r") != 0 || !digits(at + 2) || name[at + 7] != '-' ||
            !digits(at + 8))
            continue;
        const std::string rest = name.substr(at + kMark);
        // After the mark there may be nothing or one extension: ".IMG" passes, ".tar.gz" and "x"
        // do not.
        if (!rest.empty() && (rest[0] != '.' || rest.find('.', 1) != std::string::npos))
            continue;
        return directory + name.substr(0, at) + rest;
    }
    return {};
}

BandState examineBand(const std::string& path, const BandHeader& wanted) {
    const File file(std::fopen(path.c_str(), "rb"));
    // errno is read straight after fopen, before another call can change it. A file that exists
    // but cannot be opened is other, not missing.
    if (file == nullptr)
        return errno == ENOENT ? BandState::missing : BandState::other;
    try {
        std::uint8_t bytes[kBandHeaderBytes];
        const std::size_t got = readHeaderBytes(file.get(), path, bytes);
        // An empty file passes this test and ends up as partial, because its 0 bytes do not
        // contradict the magic.
        if (!startsLikeABand(bytes, got))
            return BandState::other;
        if (got < sizeof bytes)
            return BandState::partial;
        Band band{path, {}};
        decodeBandHeader(bytes, band.header);
        // Compared before the runs are read, so a band of another picture or other rows is other
        // even if it is also cut short.
        if (!(band.header == wanted))
            return BandState::other;
        // Without an image to write to, the runs are only checked.
        copyRuns(BandFiles({}), band, nullptr);
    } catch (const JoinFault&) {
        // Covers read errors and surplus bytes after the last row as well as missing ones.
        return BandState::partial;
    }
    return BandState::whole;
}

const char* bandStateName(BandState state) {
    switch (state) {
        case BandState::whole:
            return "whole";
        case BandState::missing:
            return "missing";
        case BandState::partial:
            return "partial";
        default:
            return "other";
    }
}

}  // namespace morvante
