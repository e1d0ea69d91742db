// Vec3 and Color: three doubles, with the few operations the geometry uses.
#pragma once

#include <cmath>

namespace morvante {

// A point or a direction. Every operation rounds once per component, in the order written.
struct Vec3 {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;

    // Axis 0, 1 or 2: x, y or z.
    double operator[](unsigned axis) const { return this->*kAxes[axis]; }

   private:
    static constexpr double Vec3::*kAxes[3] = {&Vec3::x, &Vec3::y, &Vec3::z};
};

// Red, green and blue, unclamped until a pixel is quantised.
struct Color {
    double red = 0.0;
    double green = 0.0;
    double blue = 0.0;
};

inline Vec3 operator+(const Vec3& a, const Vec3& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline Vec3 operator-(const Vec3& a, const Vec3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline Vec3 operator-(const Vec3& a) {
    return {-a.x, -a.y, -a.z};
}
inline Vec3 operator*(const Vec3& a, double s) {
    return {a.x * s, a.y * s, a.z * s};
}
inline Vec3 operator*(double s, const Vec3& a) {
    return {s * a.x, s * a.y, s * a.z};
}
inline Vec3 operator/(const Vec3& a, double s) {
    return {a.x / s, a.y / s, a.z / s};
}
inline bool operator==(const Vec3& a, const Vec3& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

// Left to right: (x·x' + y·y') + z·z'.
inline double dot(const Vec3& a, const Vec3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

inline Vec3 cross(const Vec3& a, const Vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

inline double length(const Vec3& a) {
    return std::sqrt(dot(a, a));
}

// Each component divided by the length; a zero vector gives non-numbers.
inline Vec3 normalized(const Vec3& a) {
    return a / length(a);
}

inline Color operator+(const Color& a, const Color& b) {
    return {a.red + b.red, a.green + b.green, a.blue + b.blue};
}
inline Color operator*(const Color& a, double s) {
    return {a.red * s, a.green * s, a.blue * s};
}
inline bool operator==(const Color& a, const Color& b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

}  // namespace morvante
