#!/bin/sh
# Renders the pictures of the switches beside the default (docs/cones-and-samples.md): four
# SPD scenes with cones drawn (-c) and the gallery with 4 x 4 samples per pixel (-a4),
# converted to docs/*.png.
#
# usage: examples/render_switch_pictures.sh BUILD_DIR [SPD_DIR]
#
# SPD_DIR defaults to ../shared/scenes/spd beside the repository. The SPD scenes are rendered at
# 256 x 256 (their files ask for 512 x 512, jacks for 256 x 256), the gallery at its own size.
# Work files go to BUILD_DIR/switch-pictures/; any run that fails stops the script.
set -eu

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
    echo "usage: $0 BUILD_DIR [SPD_DIR]" >&2
    exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=$(cd "$1" && pwd)
spd=${2:-$root/../shared/scenes/spd}
morvante=$build/src/morvante
converter=$build/tools/morvante-png
for program in "$morvante" "$converter"; do
    if [ ! -x "$program" ]; then
        echo "$0: $program is missing: build first (make build)" >&2
        exit 1
    fi
done
[ -d "$spd" ] || { echo "$0: no SPD scenes in $spd" >&2; exit 1; }

work=$build/switch-pictures
mkdir -p "$work" "$root/docs"

# render NAME OUTPUT [SWITCH...]: NAME.nff in the work folder to docs/OUTPUT.png.
render() {
    name=$1 output=$2
    shift 2
    status=0
    (cd "$work" && "$morvante" "$name.nff" "$@" > "$name.log") || status=$?
    if [ "$status" -ne 0 ]; then
        tr -d '\r' < "$work/$name.log" >&2
        echo "$0: morvante failed on $name.nff $* (exit status $status)" >&2
        exit 1
    fi
    "$converter" "$work/$name.IMG" "$root/docs/$output.png"
    echo "wrote docs/$output.png ($name.nff $*)"
}

for name in rings-s7 tree-s11 lattice-s12 jacks-s4; do
    sed 's/^resolution .*/resolution 256 256/' "$spd/$name.nff" > "$work/$name.nff"
    render "$name" "$name"
    render "$name" "$name-c" -c
done
cp "$here/gallery.nff" "$work/gallery.nff"
render gallery gallery-a4 -a4
