// The records the object lines of a scene make, from the line's fields: one code for the
// parse line by line and for the parse of a large file in pieces, so both place the same bits.
#pragma once

#include "input/number_parser.h"
#include "primitives/flat_record.h"
#include "scene/records.h"

namespace morvante {

// Each reads its numbers from `fields`, which stands at the line's first field, and leaves in
// fields.wellFormed whether the line was well formed; the record is built all the same.

// "f r g b Kd Ks shine T ior": a MaterialRecord at `place`.
void placeMaterialFrom(FieldCursor& fields, void* place);

// "s x y z r": a SphereRecord at `place`.
void placeSphereFrom(FieldCursor& fields, void* place);

// "l x y z [r g b]": white unless something but blanks follows the position; `coloured`
// says whether the colour was read.
LightRecord lightFrom(FieldCursor& fields, bool& coloured);

// A vertex line of a polygon (x y z) or of a patch (x y z nx ny nz).
void readVertexFrom(FieldCursor& fields, Vec3& position);
void readVertexFrom(FieldCursor& fields, PatchVertex& vertex);

}  // namespace morvante
