// The records the object lines of a scene make, from the line's fields.
#include "input/object_lines.h"

#include <algorithm>
#include <new>

#include "primitives/sphere.h"
#include "scene/constants.h"

namespace morvante {

void placeMaterialFrom(FieldCursor& fields, void* place) {
    double numbers[8];
    parseNumbers(fields, numbers);
    const auto [red, green, blue, kd, ks, shine, transmission, index] = numbers;
    new (place)
        MaterialRecord{{&materialOps},
                       {red * kd, green * kd, blue * kd},
                       {red * kAmbientFactor, green * kAmbientFactor, blue * kAmbientFactor},
                       ks,
                       shine,
                       transmission,
                       index};
}

void placeSphereFrom(FieldCursor& fields, void* place) {
    double numbers[4];
    parseNumbers(fields, numbers);
    placeSphere(place, {numbers[0], numbers[1], numbers[2]}, numbers[3]);
}

namespace {

// A light without colour fields is white: the line ends after the position, or nothing but
// blanks stands between the position and the line's end (or its comment).
bool lightHadColour(const FieldCursor& positionRead) {
    const auto line = positionRead.line;
    const auto rest = line.subspan(std::min(positionRead.position, line.size()));
    const bool onlyBlanks = std::all_of(rest.begin(), rest.end() - (rest.empty() ? 0 : 1),
                                        [](std::uint8_t c) { return c == ' '; });
    return positionRead.terminator >= 0x20 && !onlyBlanks;
}

}  // namespace

LightRecord lightFrom(FieldCursor& fields, bool& coloured) {
    double position[3];
    parseNumbers(fields, position);
    Color color{1.0, 1.0, 1.0};
    coloured = lightHadColour(fields);
    if (coloured) {
        double rgb[3];
        parseNumbers(fields, rgb);
        color = {rgb[0], rgb[1], rgb[2]};
    }
    return {{position[0], position[1], position[2]}, color};
}

void readVertexFrom(FieldCursor& fields, Vec3& position) {
    double xyz[3];
    parseNumbers(fields, xyz);
    position = {xyz[0], xyz[1], xyz[2]};
}

void readVertexFrom(FieldCursor& fields, PatchVertex& vertex) {
    double numbers[6];
    parseNumbers(fields, numbers);
    vertex.position = {numbers[0], numbers[1], numbers[2]};
    vertex.normal = {numbers[3], numbers[4], numbers[5]};
}

}  // namespace morvante
