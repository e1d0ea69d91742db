// The plane of a polygon or patch, worked out once when the record is made.
#include "primitives/flat_record.h"

namespace morvante {

void setPlane(FlatFields& flat, const Vec3& p0, const Vec3& p1, const Vec3& p2) noexcept {
    const Vec3 n = cross(p1 - p0, p2 - p0);
    const double len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    flat.planeNormal = {n.x / len, n.y / len, n.z / len};
    // Leave out the coordinate in which the normal is largest; ties leave out the earlier one.
    // With a NaN normal every comparison fails and the axes are x and y.
    const double ax = std::fabs(flat.planeNormal.x);
    const double ay = std::fabs(flat.planeNormal.y);
    const double az = std::fabs(flat.planeNormal.z);
    if (ax >= ay && ax >= az) {
        flat.axisU = 1;
        flat.axisV = 2;
    } else if (ay >= az) {
        flat.axisU = 0;
        flat.axisV = 2;
    } else {
        flat.axisU = 0;
        flat.axisV = 1;
    }
}

}  // namespace morvante
