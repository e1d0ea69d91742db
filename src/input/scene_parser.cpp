// The scene parser: an NFF text becomes the background, the view and the arena's records.
#include "input/scene_parser.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <optional>
#include <span>
#include <string_view>

#include "input/line_faults.h"
#include "input/number_parser.h"
#include "input/object_lines.h"
#include "input/parse_in_pieces.h"
#include "primitives/cone.h"
#include "primitives/patch.h"
#include "primitives/polygon.h"
#include "primitives/sphere.h"
#include "scene/constants.h"

namespace morvante {

namespace {

constexpr std::uint32_t kLargestResolution = 65535;  // the image header holds 16 bits

// The one-line form of a cone holds digits after its keyword letter.
bool isOneLineCone(std::span<const std::uint8_t> line) {
    return std::any_of(line.begin() + 1, line.end(),
                       [](std::uint8_t c) { return c >= '0' && c <= '9'; });
}

// Where the numbers of a one-line cone start: after the letters of its keyword ("c", "cone").
std::size_t afterKeyword(std::span<const std::uint8_t> line) {
    std::size_t at = 0;
    while (at < line.size() &&
           ((line[at] >= 'a' && line[at] <= 'z') || (line[at] >= 'A' && line[at] <= 'Z')))
        ++at;
    return at;
}

class Parser {
   public:
    Parser(LineReader& reader, SceneArena& arena, Scene& scene, const ParseOptions& options)
        : reader_(&reader), arena_(arena), scene_(scene), options_(options) {}

    ParseOutcome run();

   private:
    // Once the input has ended every request yields the end again, with the same text.
    bool nextLine() {
        if (!ended_)
            ended_ = reader_->readLine() == LineResult::endOfInput;
        return !ended_;
    }
    // Only the keyword's bytes are compared, and never past the stored text.
    bool startsWith(std::string_view keyword) const {
        const auto line = reader_->line();
        return line.size() >= keyword.size() &&
               std::equal(keyword.begin(), keyword.end(), line.begin(),
                          [](char k, std::uint8_t c) { return static_cast<std::uint8_t>(k) == c; });
    }
    // The line is the one letter `keyword` and its line end or comment.
    bool startsAlone(char keyword) const {
        const auto line = reader_->line();
        return line.size() == 2 && line[0] == static_cast<std::uint8_t>(keyword) &&
               (line[1] == '\n' || line[1] == '#');
    }
    FieldCursor fieldsFrom(std::size_t position) const {
        return {.line = reader_->line(), .position = position, .paddedLine = true};
    }
    void expect(std::string_view keyword, std::string_view reason) const {
        if (!startsWith(keyword))
            reader_->abortAtLine(reason);
    }
    static Vec3 readVec3(FieldCursor& fields) {
        double xyz[3];
        parseNumbers(fields, xyz);
        return {xyz[0], xyz[1], xyz[2]};
    }

    void readViewBlock();
    [[nodiscard]] bool readObjectLine();  // false: out of memory
    [[nodiscard]] bool readMaterial();
    [[nodiscard]] bool readSphere();
    [[nodiscard]] bool readLight();
    template <class Vertex>
    [[nodiscard]] bool readFlat(std::size_t countAt, const RecordOps& ops);
    void passOverCone();
    [[nodiscard]] bool readCone();
    static bool readNumbers(FieldCursor& fields, std::span<double> numbers);
    void requireMaterial() const {
        if (!seenMaterial_)
            reader_->abortAtLine("an \"f\" line before the first object");
    }
    // A line is read whatever it holds; one whose fields were not all well formed is looked at
    // again to say what is wrong with it.
    void tell(const LineFault& fault, const FaultSubject& subject) const;
    void checkNumbers(const FieldCursor& fields, std::size_t position, std::uint32_t count,
                      std::string_view expected) const {
        if (!fields.wellFormed)
            tell(findNumberFault(reader_->line(), position, count), {.numbersExpected = expected});
    }
    void checkGap(std::size_t compared, std::size_t position) const {
        const LineFault fault = findGapFault(reader_->line(), compared, position);
        if (fault)
            tell(fault, {.keyword = keywordOf(reader_->line())});
    }
    [[noreturn]] void refuseObjectLine() const;

    ParseOutcome readObjectSection();
    std::optional<ParseOutcome> readObjectSectionInPieces();

    LineReader* reader_;  // another, over the same file's rest in memory, after a parse in pieces
    SceneArena& arena_;
    Scene& scene_;
    const ParseOptions& options_;
    bool ended_ = false;
    bool seenMaterial_ = false;
};

ParseOutcome Parser::run() {
    nextLine();
    if (startsWith("b ")) {
        FieldCursor fields = fieldsFrom(2);
        const Vec3 rgb = readVec3(fields);
        checkNumbers(fields, 2, 3, "3");
        scene_.background = {rgb.x, rgb.y, rgb.z};
        nextLine();
    } else {
        if (startsAlone('b'))
            reader_->abortAtLine("the background's red, green and blue after \"b\"");
        scene_.background = {};
    }
    readViewBlock();
    scene_.chainHead = reinterpret_cast<const RecordHead*>(arena_.bottom());
    if (const std::optional<ParseOutcome> inPieces = readObjectSectionInPieces())
        return *inPieces;
    return readObjectSection();
}

ParseOutcome Parser::readObjectSection() {
    for (;;) {
        if (!nextLine())
            return ParseOutcome::success;
        if (arena_.isFull() || !readObjectLine())
            return ParseOutcome::outOfMemory;
    }
}

// The pieces take only plain object lines; a file whose first loaded lines hold comments,
// CRs, tabs or cones is not worth holding whole for them (a guess: the pieces decide).
bool looksPlain(const IoBuffer& input) {
    const auto* at = reinterpret_cast<const std::uint8_t*>(input.cursor());
    const auto* const end = reinterpret_cast<const std::uint8_t*>(input.loadedEnd());
    for (bool lineStart = true; at < end; ++at) {
        if ((*at < 0x1B && *at != 0x0A && *at != 0x1A) || *at == '#' || (lineStart && *at == 'c'))
            return false;
        lineStart = *at == 0x0A;
    }
    return true;
}

// A large file's object section in pieces on several threads. Where the pieces meet anything
// but plain object lines, the same bytes are read line by line instead, so the records, the
// warnings, the refusals and the line numbers are those of the parse line by line.
std::optional<ParseOutcome> Parser::readObjectSectionInPieces() {
    if (ended_ || options_.threads < 2 || options_.strict)
        return std::nullopt;
    IoBuffer& input = reader_->input();
    const std::uint64_t size = input.fileSize();
    if (size == 0 || size < options_.piecesFrom || !looksPlain(input))
        return std::nullopt;
    FileRest rest;
    if (!rest.reserve(size, options_.threads))
        return std::nullopt;
    if (!rest.take(input))
        return ParseOutcome::outOfMemory;
    PiecesOutcome pieces;
    if (parseInPieces(rest.text(), arena_, options_.threads, options_.smallestPiece, pieces)) {
        for (const LightRecord& light : pieces.lights) *arena_.placeLight() = light;
        reader_->endAfter(pieces.lineEnds);
        ended_ = true;
        return ParseOutcome::success;
    }
    IoBuffer restInput = input.holding(rest.start(), rest.bufferCapacity(),
                                       static_cast<std::uint32_t>(rest.text().size()));
    LineReader restReader(restInput, *reader_);
    LineReader* const fileReader = reader_;
    reader_ = &restReader;
    const ParseOutcome outcome = readObjectSection();
    fileReader->takeEndFrom(restReader);
    reader_ = fileReader;
    return outcome;
}

// A view that would make the camera divide by zero is refused on the line that makes it so.
// A line that is refused in any case is refused for that, before its form is looked at.
void Parser::readViewBlock() {
    ViewSetup& view = scene_.view;
    expect("v", "the view block's \"v\" line");
    nextLine();
    expect("from", "the view block's \"from\" line");
    FieldCursor fields = fieldsFrom(5);
    view.from = readVec3(fields);
    checkGap(4, 5);
    checkNumbers(fields, 5, 3, "3");
    nextLine();
    expect("at", "the view block's \"at\" line");
    fields = fieldsFrom(3);
    view.at = readVec3(fields);
    if (view.at == view.from)
        reader_->abortAtLine("a point looked at other than the eye point");
    checkGap(2, 3);
    checkNumbers(fields, 3, 3, "3");
    nextLine();
    expect("up", "the view block's \"up\" line");
    fields = fieldsFrom(3);
    view.up = readVec3(fields);
    const Vec3 forward = view.at - view.from;
    const Vec3 side = cross(forward, view.up);
    if (side.x == 0.0 && side.y == 0.0 && side.z == 0.0)
        reader_->abortAtLine("an up direction not along the line of sight");
    checkGap(2, 3);
    checkNumbers(fields, 3, 3, "3");
    nextLine();
    expect("angl", "the view block's \"angle\" line");
    fields = fieldsFrom(6);
    view.angle = parseNumber(fields);
    const double halfExtent = std::tan(view.angle * kHalfDegree) * length(forward);
    if (!std::isfinite(halfExtent))
        reader_->abortAtLine("a field of view below 180 degrees");
    checkGap(4, 6);
    checkNumbers(fields, 6, 1, "1");
    nextLine();
    expect("hith", "the view block's \"hither\" line");
    nextLine();
    expect("reso", "the view block's \"resolution\" line");
    fields = fieldsFrom(11);
    view.width = parseNumber(fields);
    view.height = parseNumber(fields);
    fields = fieldsFrom(11);
    view.columns = parseCount(fields);
    view.rows = parseCount(fields);
    const auto outOfRange = [](std::uint32_t n) { return n == 0 || n > kLargestResolution; };
    if (outOfRange(view.columns) || outOfRange(view.rows))
        reader_->abortAtLine("a width and height from 1 to 65535");
    checkGap(4, 11);
    // Whole numbers read alike as numbers and as counts; anything else may not.
    if (!fields.wellFormed)
        tell(findResolutionFault(reader_->line(), 11),
             {.columns = view.columns, .rows = view.rows});
}

bool Parser::readObjectLine() {
    if (startsWith("pp"))
        return readFlat<PatchVertex>(3, patchOps);
    if (startsWith("p "))
        return readFlat<Vec3>(2, polygonOps);
    if (startsWith("s "))
        return readSphere();
    if (startsWith("c")) {
        if (options_.drawCones)
            return readCone();
        passOverCone();
        return true;
    }
    if (startsWith("f "))
        return readMaterial();
    if (startsWith("l "))
        return readLight();
    refuseObjectLine();
}

// A keyword with nothing after it says which numbers it lacks.
void Parser::refuseObjectLine() const {
    if (startsAlone('s'))
        reader_->abortAtLine("the sphere's centre x, y, z and radius after \"s\"");
    if (startsAlone('l'))
        reader_->abortAtLine(
            "the light's position x, y, z (and colour red, green, blue) after \"l\"");
    if (startsAlone('p'))
        reader_->abortAtLine("the polygon's vertex count after \"p\"");
    if (startsAlone('f'))
        reader_->abortAtLine(
            "the material's red, green, blue, Kd, Ks, shine, T and index of refraction after "
            "\"f\"");
    reader_->abortAtLine("one of \"f\", \"l\", \"s\", \"p\", \"pp\" or \"c\"");
}

// Text the input ended in is no line (the run warns of the byte that cut it short).
void Parser::tell(const LineFault& fault, const FaultSubject& subject) const {
    if (!fault || ended_)
        return;
    if (options_.strict)
        reader_->abortAtLine(describeFault(fault, reader_->line(), subject).expected);
    if (!reader_->showsNextWarning()) {
        reader_->warnAtLine({});  // counted only
        return;
    }
    reader_->warnAtLine(describeFault(fault, reader_->line(), subject).warning);
}

bool Parser::readMaterial() {
    FieldCursor fields = fieldsFrom(2);
    void* place = arena_.placeChainRecord(sizeof(MaterialRecord));
    if (place == nullptr)
        return false;
    placeMaterialFrom(fields, place);
    checkNumbers(fields, 2, 8, "8");
    seenMaterial_ = true;
    return true;
}

bool Parser::readSphere() {
    requireMaterial();
    FieldCursor fields = fieldsFrom(2);
    void* place = arena_.placeChainRecord(sizeof(SphereRecord));
    if (place == nullptr)
        return false;
    placeSphereFrom(fields, place);
    checkNumbers(fields, 2, 4, "4");
    return true;
}

bool Parser::readLight() {
    LightRecord* light = arena_.placeLight();
    if (light == nullptr)
        return false;
    FieldCursor fields = fieldsFrom(2);
    bool coloured = false;
    *light = lightFrom(fields, coloured);
    checkNumbers(fields, 2, coloured ? 6 : 3, "3 or 6");
    return true;
}

template <class Vertex>
bool Parser::readFlat(std::size_t countAt, const RecordOps& ops) {
    requireMaterial();
    FieldCursor countField = fieldsFrom(countAt);
    const std::uint32_t count = parseCount(countField);
    if (count < 3)  // no plane and no fan triangle below three vertices
        reader_->abortAtLine("a vertex count of 3 or more");
    if (!countField.wellFormed)
        tell(findCountFault(reader_->line(), countAt, 1), {});
    void* place = arena_.placeChainRecord(FlatRecord<Vertex>::bytesFor(count));
    if (place == nullptr)
        return false;
    FlatRecord<Vertex>& record = placeFlat<Vertex>(place, ops, count);
    const std::uint32_t countLine = reader_->lineNumber();
    std::uint32_t index = 0;
    for (Vertex& vertex : record.vertices()) {
        // The end of the input inside the list leaves the unfinished record out of the chain.
        if (!nextLine()) {
            arena_.withdraw(place);
            return true;
        }
        FieldCursor fields = fieldsFrom(0);
        readVertexFrom(fields, vertex);
        ++index;
        if (!fields.wellFormed) {
            constexpr std::uint32_t kNumbers = sizeof(Vertex) / sizeof(double);
            tell(findVertexFault(reader_->line(), kNumbers),
                 {.numbersExpected = kNumbers == 3 ? "3" : "6",
                  .flatKind = kNumbers == 3 ? "polygon" : "patch",
                  .flatLine = countLine,
                  .vertex = index,
                  .vertices = count});
        }
    }
    finishFlat(record);
    return true;
}

// Without -c NFF cones and cylinders are not drawn. The one-line form, which common
// generators write, holds its numbers on the "c" line itself; the three-line form is this line
// and two more.
void Parser::passOverCone() {
    if (isOneLineCone(reader_->line()))
        return;
    nextLine();
    nextLine();
}

// Every field must hold a number: a missing one would read as 0 and move the cone.
bool Parser::readNumbers(FieldCursor& fields, std::span<double> numbers) {
    for (double& number : numbers) {
        bool hasDigits = false;
        number = parseNumber(fields, hasDigits);
        if (!hasDigits)
            return false;
    }
    return true;
}

// A cone with the material in force, from the eight numbers of either form. Its record is
// placed before the lines after it are read, as a polygon's is before its vertices.
bool Parser::readCone() {
    requireMaterial();
    const bool oneLine = isOneLineCone(reader_->line());
    double numbers[8];
    if (oneLine) {
        const std::size_t position = afterKeyword(reader_->line());
        FieldCursor fields = fieldsFrom(position);
        if (!readNumbers(fields, numbers))
            reader_->abortAtLine(
                "eight numbers after \"c\": base x y z and radius, apex x y z and radius");
        checkNumbers(fields, position, 8, "8");
    }
    void* place = arena_.placeChainRecord(sizeof(ConeRecord));
    if (place == nullptr)
        return false;
    if (!oneLine) {
        for (const std::size_t half : {0, 4}) {
            // The end of the input inside the entry leaves the cone out of the chain.
            if (!nextLine()) {
                arena_.withdraw(place);
                return true;
            }
            FieldCursor fields = fieldsFrom(0);
            if (!readNumbers(fields, std::span<double>(numbers + half, 4)))
                reader_->abortAtLine("four numbers: x y z and radius of an end of the cone");
            checkNumbers(fields, 0, 4, "4");
        }
    }
    placeCone(place, {numbers[0], numbers[1], numbers[2]}, numbers[3],
              {numbers[4], numbers[5], numbers[6]}, numbers[7]);
    return true;
}

}  // namespace

ParseOutcome parseScene(LineReader& reader, SceneArena& arena, Scene& scene,
                        const ParseOptions& options) {
    Parser parser(reader, arena, scene, options);
    const ParseOutcome outcome = parser.run();
    reader.finishWarnings();
    scene.lights = arena.lights();
    return outcome;
}

}  // namespace morvante
