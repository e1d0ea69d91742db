#!/bin/sh
# Writes the example scenes of this folder. The .nff files are committed, so this runs only after
# a change here:  ./examples/generate_scenes.sh
#
# Numbers go out with awk's "%.6g", so values near zero come out in exponent notation
# (6.12323e-17), as they do in the files of the common procedural generators.
set -eu
cd "$(dirname "$0")"

for scene in gallery patches lights towers; do
    awk -v scene="$scene" '
function n(x) { return sprintf("%.6g", x) }
function v3(x, y, z) { return n(x) " " n(y) " " n(z) }
function material(r, g, b, kd, ks, shine, t, ior) { paint(v3(r, g, b), kd, ks, shine, t, ior) }
function paint(rgb, kd, ks, shine, t, ior) {
    print "f " rgb " " n(kd) " " n(ks) " " n(shine) " " n(t) " " n(ior)
}
function sphere(x, y, z, r) { print "s " v3(x, y, z) " " n(r) }
function quad(x0, y0, x1, y1, z) {
    print "p 4"
    print v3(x0, y0, z); print v3(x1, y0, z); print v3(x1, y1, z); print v3(x0, y1, z)
}
# An axis-aligned box from (x0, y0, z0) to (x1, y1, z1): six faces, each listed counter-clockwise
# as seen from outside, so that every face normal points out.
function box(x0, y0, z0, x1, y1, z1) {
    face(x0, y0, z0, x1, y0, z0, x1, y0, z1, x0, y0, z1)
    face(x1, y1, z0, x0, y1, z0, x0, y1, z1, x1, y1, z1)
    face(x0, y1, z0, x0, y0, z0, x0, y0, z1, x0, y1, z1)
    face(x1, y0, z0, x1, y1, z0, x1, y1, z1, x1, y0, z1)
    face(x0, y0, z1, x1, y0, z1, x1, y1, z1, x0, y1, z1)
    face(x0, y1, z0, x1, y1, z0, x1, y0, z0, x0, y0, z0)
}
function face(ax, ay, az, bx, by, bz, cx, cy, cz, dx, dy, dz) {
    print "p 4"; print v3(ax, ay, az); print v3(bx, by, bz)
    print v3(cx, cy, cz); print v3(dx, dy, dz)
}
function view(b, fx, fy, fz, ax, ay, az, angle, res) {
    print "b " b
    print "v"
    print "from " v3(fx, fy, fz)
    print "at " v3(ax, ay, az)
    print "up 0 0 1"
    print "angle " angle
    print "hither 0.01"
    print "resolution " res " " res
}
# A checkerboard of k by k squares of side s centred on the origin at height z, light squares
# first: one material line per colour, so each colour is one group.
function checker(k, s, z, light, dark,    i, j, half) {
    half = k * s / 2
    paint(light, 0.75, 0.12, 30, 0, 1)
    for (i = 0; i < k; i++) for (j = 0; j < k; j++) if ((i + j) % 2 == 0)
        quad(-half + i * s, -half + j * s, -half + (i + 1) * s, -half + (j + 1) * s, z)
    paint(dark, 0.75, 0.12, 30, 0, 1)
    for (i = 0; i < k; i++) for (j = 0; j < k; j++) if ((i + j) % 2 == 1)
        quad(-half + i * s, -half + j * s, -half + (i + 1) * s, -half + (j + 1) * s, z)
}
# A torus around the z axis at (cx, cy, cz), radii big and small, m by k quads: flat polygons,
# or patches whose vertex normals point straight out of the tube.
function torus(cx, cy, cz, big, small, m, k, smooth,    i, j, di, dj, u, w, x, y, z) {
    for (i = 0; i < m; i++) for (j = 0; j < k; j++) {
        print (smooth ? "pp 4" : "p 4")
        for (c = 0; c < 4; c++) {
            di = (c == 1 || c == 2); dj = (c >= 2)
            u = 2 * PI * (i + di) / m; w = 2 * PI * (j + dj) / k
            x = cx + (big + small * cos(w)) * cos(u)
            y = cy + (big + small * cos(w)) * sin(u)
            z = cz + small * sin(w)
            if (smooth) print v3(x, y, z) " " v3(cos(w) * cos(u), cos(w) * sin(u), sin(w))
            else print v3(x, y, z)
        }
    }
}
BEGIN {
    PI = atan2(0, -1)
    if (scene == "gallery") {
        print "# Mirror, glass and gloss on a reflecting checkerboard under a warm and a cool"
        print "# light."
        view("0.45 0.62 0.85", 0.6, -9.5, 3.4, 0.1, 0, 0.95, 40, 480)
        print "l 10 -3 9 1 0.88 0.72"
        print "l -8 -8 6 0.3 0.4 0.62"
        checker(10, 3, 0, "0.92 0.88 0.8", "0.22 0.27 0.38")
        print "# mirror"
        material(0.85, 0.88, 0.92, 0.08, 0.85, 80, 0, 1); sphere(-1.9, 1.2, 1.25, 1.25)
        print "# glass: its shadow is only dimmed"
        material(1, 1, 1, 0.04, 0.12, 120, 0.85, 1.5); sphere(0.7, -1.9, 1, 1)
        material(0.85, 0.12, 0.08, 0.75, 0.25, 40, 0, 1); sphere(2.9, 1.9, 0.85, 0.85)
        material(0.95, 0.68, 0.18, 0.65, 0.35, 60, 0, 1); sphere(2.3, -3.1, 0.45, 0.45)
        material(0.15, 0.55, 0.3, 0.7, 0.3, 40, 0, 1); sphere(0.5, 3.4, 0.6, 0.6)
    } else if (scene == "patches") {
        print "# The same torus mesh twice: flat polygons on the left, patches with vertex"
        print "# normals on the right, which shade it smooth."
        view("0.08 0.08 0.12", 0, -7.5, 8.5, 0, 0.4, -0.3, 40, 400)
        print "l -3 -9 10"
        print "l 6 -2 4 0.35 0.35 0.45"
        paint("0.6 0.6 0.65", 0.7, 0, 0, 0, 1); quad(-9, -7, 9, 8, -0.8)
        material(0.9, 0.45, 0.15, 0.7, 0, 30, 0, 1); torus(-2.2, 0, 0, 1.4, 0.55, 20, 10, 0)
        material(0.15, 0.5, 0.9, 0.7, 0, 30, 0, 1); torus(2.2, 0, 0, 1.4, 0.55, 20, 10, 1)
    } else if (scene == "lights") {
        print "# A red, a green and a blue light: where one is blocked the other two mix. The"
        print "# white ball is opaque; the light still passes, dimmed, through the glass block"
        print "# and the glass ball."
        view("0.12 0.12 0.16", 0, -7.5, 9, 0, 0.4, 0.4, 44, 400)
        print "l -3.5 -2 6 1 0 0"
        print "l 0 4 6 0 1 0"
        print "l 3.5 -2 6 0 0 1"
        paint("1 1 1", 0.95, 0, 0, 0, 1); quad(-13, -13, 13, 13, 0)
        material(1, 1, 1, 0.85, 0.05, 40, 0, 1); sphere(-2.8, 0.5, 1, 1)
        print "# a closed block of tinted glass, its faces turned outward, lifted off the floor"
        material(0.75, 0.9, 1, 0.15, 0.08, 80, 0.75, 1.2); box(-0.8, -0.3, 0.02, 0.8, 1.3, 1.82)
        material(1, 1, 1, 0.04, 0.1, 120, 0.85, 1.5); sphere(2.8, 0.5, 1, 1)
    } else if (scene == "towers") {
        print "# 100 groups of spheres, each with a material of its own: tall towers get bounding"
        print "# boxes, round clusters bounding spheres. Try -bn, -bs and -bb on it."
        view("0.55 0.6 0.7", 22, -28, 22, -0.5, 0, 1.2, 44, 400)
        print "l 20 -10 30 0.9 0.9 0.85"
        print "l -15 -20 12 0.35 0.35 0.4"
        paint("0.75 0.72 0.68", 0.7, 0, 0, 0, 1); quad(-13, -13, 13, 13, 0)
        for (i = 0; i < 10; i++) for (j = 0; j < 10; j++) {
            x = -10.8 + i * 2.4; y = -10.8 + j * 2.4
            h = (i * 3 + j * 5) % 8 / 8
            material(0.5 + 0.45 * cos(2 * PI * h), 0.5 + 0.45 * cos(2 * PI * (h - 1 / 3)),
                     0.5 + 0.45 * cos(2 * PI * (h + 1 / 3)), 0.7, 0, 40, 0, 1)
            if ((i + j) % 2 == 0) {
                z = 0
                for (s = 0; s < 7; s++) { r = 0.55 - 0.05 * s; sphere(x, y, z + r, r); z += 2 * r }
            } else {
                sphere(x, y, 0.55, 0.55)
                for (s = 0; s < 6; s++) {
                    a = 2 * PI * s / 6
                    sphere(x + 0.65 * cos(a), y + 0.65 * sin(a), 0.3 + 0.25 * (s % 2), 0.3)
                }
            }
        }
    }
}' > "$scene.nff"
done
