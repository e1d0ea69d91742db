// The object section of a large scene parsed in pieces on several threads.
#include "input/parse_in_pieces.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "accel/parallel_for.h"
#include "input/line_reader.h"
#include "input/number_parser.h"
#include "input/object_lines.h"
#include "primitives/patch.h"
#include "primitives/polygon.h"
#include "primitives/sphere.h"

namespace morvante {

namespace {

constexpr std::uint8_t kLineFeed = 0x0A;
constexpr std::uint8_t kEndOfFile = 0x1A;
// How far past its share a piece's start is looked for before the share is left to the piece
// before it.
constexpr std::size_t kLongestSearch = std::size_t{4} << 20;

enum class LineKind { patch, polygon, sphere, material, light, other };

// The keyword tests of the object section, in the parser's order; a cone is "other" here.
LineKind kindOf(std::span<const std::uint8_t> line) {
    const std::uint8_t first = line[0];
    const std::uint8_t second = line[1];
    if (first == 'p' && second == 'p')
        return LineKind::patch;
    if (second != ' ')
        return LineKind::other;
    switch (first) {
        case 'p':
            return LineKind::polygon;
        case 's':
            return LineKind::sphere;
        case 'f':
            return LineKind::material;
        case 'l':
            return LineKind::light;
        default:
            return LineKind::other;
    }
}

bool isLetter(std::uint8_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// A piece may start at a line whose first bytes are an object keyword: a vertex line, which
// the piece before reads, never begins so unless it is malformed, and then nothing is taken.
bool startsObjectLine(const std::uint8_t* at) {
    return (at[0] == 's' || at[0] == 'f' || at[0] == 'l' || at[0] == 'p') &&
           (at[1] == ' ' || (at[0] == 'p' && at[1] == 'p'));
}

// The lines of a piece as the line reader delivers them, as long as each is one it would
// deliver where it lies: leading blanks and tabs passed over, empty lines counted, and no
// CR, tab, comment or control byte inside.
class PieceLines {
   public:
    PieceLines(const std::uint8_t* at, const std::uint8_t* textEnd) : at_(at), textEnd_(textEnd) {}

    // The next line that holds something; false at the end marker, at `stopAt` (the next
    // piece's first line: the empty lines before it are this piece's), or (failed) at a line
    // that is not plain.
    bool next(std::span<const std::uint8_t>& line, const std::uint8_t* stopAt) {
        for (;;) {
            if (at_ >= stopAt)
                return false;
            const std::uint8_t* first = at_;
            while (*first == ' ' || *first == '\t') ++first;  // the text ends in LF, 0x1A
            const std::uint8_t* const special = LineReader::findSpecial(first, textEnd_);
            if (special == textEnd_ || *special != kLineFeed) {
                ended_ = special == textEnd_ - 1 && *special == kEndOfFile && special == first;
                failed_ = !ended_;
                if (ended_)
                    at_ = textEnd_;
                return false;
            }
            const auto length = static_cast<std::size_t>(special - first) + 1;
            if (length > LineReader::kCapacity) {
                failed_ = true;
                return false;
            }
            ++lineEnds_;
            at_ = special + 1;
            if (length > 1) {
                line = {first, length};
                return true;
            }
        }
    }

    const std::uint8_t* at() const { return at_; }
    const std::uint8_t* textEnd() const { return textEnd_; }
    std::uint32_t lineEnds() const { return lineEnds_; }
    bool ended() const { return ended_; }
    bool failed() const { return failed_; }

   private:
    const std::uint8_t* at_;
    const std::uint8_t* textEnd_;
    std::uint32_t lineEnds_ = 0;
    bool ended_ = false;
    bool failed_ = false;
};

struct Piece {
    const std::uint8_t* begin = nullptr;
    const std::uint8_t* nominalEnd = nullptr;  // the next piece's begin, or the text's end
    // Found by the scan:
    const std::uint8_t* end = nullptr;  // where its last line (vertex lines included) ends
    std::size_t chainBytes = 0;
    std::uint32_t lights = 0;
    std::uint32_t lineEnds = 0;
    bool objectBeforeMaterial = false;
    bool hasMaterial = false;
    bool reachedEnd = false;
    bool failed = false;
    // Given for the build:
    std::byte* place = nullptr;
    std::vector<LightRecord> lightRecords = {};
};

FieldCursor fieldsOf(std::span<const std::uint8_t> line, std::size_t position) {
    return {.line = line, .position = position, .paddedLine = true};
}

// A polygon or patch and its vertex lines: scanned for its length, or built at `place`.
template <class Vertex, bool kBuild>
bool takeFlat(std::span<const std::uint8_t> line, std::size_t countAt, const RecordOps& ops,
              PieceLines& lines, std::byte*& place, std::size_t& bytes) {
    FieldCursor countField = fieldsOf(line, countAt);
    const std::uint32_t count = parseCount(countField);
    if (count < 3 || !countField.wellFormed)
        return false;
    bytes = FlatRecord<Vertex>::bytesFor(count);
    FlatRecord<Vertex>* record = nullptr;
    if constexpr (kBuild)
        record = &placeFlat<Vertex>(place, ops, count);
    for (std::uint32_t i = 0; i < count; ++i) {
        std::span<const std::uint8_t> vertexLine;
        if (!lines.next(vertexLine, lines.textEnd()) || isLetter(vertexLine[0]))
            return false;
        if constexpr (kBuild) {
            FieldCursor fields = fieldsOf(vertexLine, 0);
            readVertexFrom(fields, record->vertices()[i]);
            if (!fields.wellFormed)
                return false;
        }
    }
    if constexpr (kBuild) {
        finishFlat(*record);
        place += bytes;
    }
    return true;
}

// A record of one line's fields: its size for the scan, or built at `place`.
template <class Record, void (*kPlaceFrom)(FieldCursor&, void*), bool kBuild>
bool takeFixed(std::span<const std::uint8_t> line, std::byte*& place, std::size_t& bytes) {
    bytes = sizeof(Record);
    if constexpr (kBuild) {
        FieldCursor fields = fieldsOf(line, 2);
        kPlaceFrom(fields, place);
        place += bytes;
        return fields.wellFormed;
    }
    return true;
}

// One pass over a piece: the scan (kBuild false) finds its lengths and counts, the build
// places its records from piece.place on and gathers its lights.
template <bool kBuild>
void passOver(Piece& piece, const std::uint8_t* textEnd) {
    PieceLines lines(piece.begin, textEnd);
    std::byte* place = piece.place;
    std::span<const std::uint8_t> line;
    const auto object = [&piece] {
        if (!piece.hasMaterial)
            piece.objectBeforeMaterial = true;
    };
    while (lines.next(line, piece.nominalEnd)) {
        bool ok = true;
        std::size_t bytes = 0;
        switch (kindOf(line)) {
            case LineKind::patch:
                object();
                ok = takeFlat<PatchVertex, kBuild>(line, 3, patchOps, lines, place, bytes);
                break;
            case LineKind::polygon:
                object();
                ok = takeFlat<Vec3, kBuild>(line, 2, polygonOps, lines, place, bytes);
                break;
            case LineKind::sphere:
                object();
                ok = takeFixed<SphereRecord, placeSphereFrom, kBuild>(line, place, bytes);
                break;
            case LineKind::material:
                piece.hasMaterial = true;
                ok = takeFixed<MaterialRecord, placeMaterialFrom, kBuild>(line, place, bytes);
                break;
            case LineKind::light: {
                ++piece.lights;
                if constexpr (kBuild) {
                    FieldCursor fields = fieldsOf(line, 2);
                    bool coloured = false;
                    piece.lightRecords.push_back(lightFrom(fields, coloured));
                    ok = fields.wellFormed;
                }
                break;
            }
            case LineKind::other:
                ok = false;
                break;
        }
        if (!ok) {
            piece.failed = true;
            return;
        }
        piece.chainBytes += bytes;
    }
    piece.failed = lines.failed();
    piece.end = lines.at();
    piece.lineEnds = lines.lineEnds();
    piece.reachedEnd = lines.ended();
}

std::vector<Piece> cutIntoPieces(std::span<const std::uint8_t> text, std::uint32_t threads,
                                 std::size_t smallestPiece) {
    const std::uint8_t* const begin = text.data();
    const std::uint8_t* const end = begin + text.size();
    const std::size_t wanted = std::clamp<std::size_t>(
        text.size() / std::max<std::size_t>(smallestPiece, 1), 1, std::size_t{threads} * 4);
    std::vector<Piece> pieces;
    pieces.push_back({.begin = begin});
    for (std::size_t k = 1; k < wanted; ++k) {
        const std::uint8_t* at = begin + text.size() / wanted * k;
        const std::uint8_t* const searchEnd = std::min(end, at + kLongestSearch);
        while (at < searchEnd) {
            const auto* lineFeed =
                static_cast<const std::uint8_t*>(std::memchr(at, kLineFeed, searchEnd - at));
            if (lineFeed == nullptr || lineFeed + 1 >= end)
                break;
            at = lineFeed + 1;
            if (startsObjectLine(at)) {
                if (at > pieces.back().begin)
                    pieces.push_back({.begin = at});
                break;
            }
        }
    }
    for (std::size_t k = 0; k < pieces.size(); ++k)
        pieces[k].nominalEnd = k + 1 < pieces.size() ? pieces[k + 1].begin : end;
    return pieces;
}

// Larger than a file buffer's 32-bit capacity is not taken in whole.
constexpr std::size_t kLargestRest = std::size_t{1} << 31;

}  // namespace

bool FileRest::reserve(std::uint64_t fileSize, std::uint32_t threads) {
    if (fileSize >= kLargestRest)
        return false;
    const auto size = static_cast<std::size_t>(fileSize);
    return grow(size + (size >> 6) + 4096, threads);
}

bool FileRest::take(IoBuffer& input) {
    for (;;) {
        bool whole = false;
        bytes_ += input.takeRest(memory_.get() + bytes_, capacity_ - bytes_, whole);
        if (whole)
            return true;
        if (!grow(capacity_ * 2, 1))
            return false;
    }
}

std::uint32_t FileRest::bufferCapacity() const {
    return static_cast<std::uint32_t>(std::max<std::size_t>(512, capacity_ / 2 * 2));
}

bool FileRest::grow(std::size_t capacity, std::uint32_t threads) {
    if (capacity >= kLargestRest)
        return false;
    const std::size_t bytes = std::max<std::size_t>(capacity, 512) + 2 + kLinePadding;
    std::unique_ptr<std::byte[]> memory(new (std::nothrow) std::byte[bytes]);
    if (memory == nullptr)
        return false;
    constexpr std::size_t kPage = 4096;
    constexpr std::size_t kStretch = std::size_t{4} << 20;
    std::byte* const first = memory.get();
    parallelFor(threads, (bytes + kStretch - 1) / kStretch, [&](std::size_t k) {
        for (std::size_t at = k * kStretch; at < std::min(bytes, (k + 1) * kStretch); at += kPage)
            first[at] = std::byte{0};
    });
    if (bytes_ != 0)
        std::memcpy(memory.get(), memory_.get(), bytes_);
    memory_ = std::move(memory);
    capacity_ = capacity;
    return true;
}

bool parseInPieces(std::span<const std::uint8_t> text, SceneArena& arena, std::uint32_t threads,
                   std::size_t smallestPiece, PiecesOutcome& outcome) {
    const std::uint8_t* const textEnd = text.data() + text.size();
    std::vector<Piece> pieces = cutIntoPieces(text, threads, smallestPiece);
    parallelFor(threads, pieces.size(),
                [&](std::size_t k) { passOver<false>(pieces[k], textEnd); });

    // The pieces must join up, read to the end, name a material before the first object and
    // fit: then the records go where the parse line by line would have put them.
    bool materialSeen = false;
    std::size_t chainBytes = 0;
    std::size_t lights = 0;
    std::uint32_t lineEnds = 0;
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        const Piece& piece = pieces[k];
        if (piece.failed || piece.end != piece.nominalEnd ||
            (piece.objectBeforeMaterial && !materialSeen))
            return false;
        materialSeen |= piece.hasMaterial;
        chainBytes += piece.chainBytes;
        lights += piece.lights;
        lineEnds += piece.lineEnds;
    }
    if (!pieces.back().reachedEnd)
        return false;
    const std::size_t needed = chainBytes + sizeof(ChainEnd);
    if (needed > arena.freeBytes() || lights > (arena.freeBytes() - needed) / sizeof(LightRecord))
        return false;
    void* const block = chainBytes != 0 ? arena.placeChainRecord(chainBytes) : arena.nextFree();
    if (block == nullptr)
        return false;
    auto* place = static_cast<std::byte*>(block);
    for (Piece& piece : pieces) {
        piece.place = place;
        place += piece.chainBytes;
        piece.lightRecords.reserve(piece.lights);
        piece.chainBytes = 0;  // counted again as the records are built
        piece.lights = 0;
    }
    parallelFor(threads, pieces.size(), [&](std::size_t k) { passOver<true>(pieces[k], textEnd); });
    const bool built =
        std::none_of(pieces.begin(), pieces.end(), [](const Piece& piece) { return piece.failed; });
    if (!built) {
        if (chainBytes != 0)
            arena.withdraw(block);
        return false;
    }
    outcome.lineEnds = lineEnds;
    outcome.lights.clear();
    outcome.lights.reserve(lights);
    for (const Piece& piece : pieces)
        outcome.lights.insert(outcome.lights.end(), piece.lightRecords.begin(),
                              piece.lightRecords.end());
    return true;
}

}  // namespace morvante
