#!/bin/sh
# Renders every examples/*.nff with a built morvante and converts each picture to PNG.
#
# usage: examples/render_examples.sh BUILD_DIR [OUT_DIR]
#
# The scenes are copied to OUT_DIR (BUILD_DIR/examples/ when not given) and rendered there, so
# each NAME.IMG and NAME.png lands beside its copy and the repository is left as it is
# (make pictures copies the PNGs to docs/). Any run that fails stops the script with a
# non-zero status.
set -eu

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
    echo "usage: $0 BUILD_DIR [OUT_DIR]" >&2
    exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
morvante=$build/src/morvante
converter=$build/tools/morvante-png
for program in "$morvante" "$converter"; do
    if [ ! -x "$program" ]; then
        echo "$0: $program is missing: build first (make build)" >&2
        exit 1
    fi
done

mkdir -p "${2:-$build/examples}"
work=$(cd "${2:-$build/examples}" && pwd)
found=0
for scene in "$here"/*.nff; do
    [ -e "$scene" ] || continue
    found=1
    name=$(basename "$scene" .nff)
    cp "$scene" "$work/$name.nff"
    rm -f "$work/$name.IMG"
    # The console speaks in CR LF; the log keeps it as it came, the screen gets plain lines.
    status=0
    (cd "$work" && "$morvante" "$name.nff" > "$name.log") || status=$?
    if [ "$status" -ne 0 ]; then
        tr -d '\r' < "$work/$name.log" >&2
        echo "$0: morvante failed on $name.nff (exit status $status)" >&2
        exit 1
    fi
    "$converter" "$work/$name.IMG" "$work/$name.png"
    times=$(tr -d '\r' < "$work/$name.log" | grep -E '^(Parsing|Tracing) time' | tr '\n' ' ')
    echo "wrote $work/$name.IMG and $name.png (${times% })"
done
if [ "$found" -eq 0 ]; then
    echo "$0: no scenes in $here" >&2
    exit 1
fi
