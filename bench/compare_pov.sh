#!/bin/sh
# Renders SPD scenes with morvante and with POV-Ray at the same resolution, one thread each,
# and prints both wall times and their ratio.
#
# usage: bench/compare_pov.sh [-B BUILD_DIR] [-r SIZE] [-c] [-a | SCENE...]
#
#   -B BUILD_DIR  where the built morvante is (default build/release)
#   -c            morvante draws cones and cylinders (-c), as POV-Ray does
#   -r SIZE       render SIZE x SIZE pixels (default: the resolution the .nff file asks for)
#   -a            every scene that has both an .nff file in ../shared/scenes/spd and a .pov file
#                 in ../shared/scenes/spd-pov (the largest take minutes)
#   SCENE         names such as balls-s3 (default: balls-s3 teapot-s4 tetra-s5, about 20 s)
#
# The .nff file is copied to a scratch folder (with its resolution line rewritten for -r) and
# rendered there with the default bounding mode; only the morvante process is timed. POV-Ray runs
# through ../shared/bench/pov_peer.sh (antialiasing off, one ray per pixel, +WT1).
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/release
size=
all=
cones=
while getopts aB:cr: option; do
    case $option in
        a) all=1 ;;
        B) build=$OPTARG ;;
        r) size=$OPTARG ;;
        c) cones=-c ;;
        *) sed -n '5,13s/^# \{0,1\}//p' "$0" >&2; exit 2 ;;
    esac
done
shift $((OPTIND - 1))

shared=$root/../shared
nff_dir=$shared/scenes/spd
pov_dir=$shared/scenes/spd-pov
peer=$shared/bench/pov_peer.sh
morvante=$build/src/morvante
for need in "$nff_dir" "$pov_dir"; do
    [ -d "$need" ] || { echo "$0: $need not found (it is beside the repository)" >&2; exit 2; }
done
[ -f "$peer" ] || { echo "$0: $peer not found" >&2; exit 2; }
[ -x "$morvante" ] || { echo "$0: $morvante not built (make build)" >&2; exit 2; }
case $size in
    '') ;;
    *[!0-9]*|0) echo "$0: -r wants a positive whole number" >&2; exit 2 ;;
esac

if [ -n "$all" ]; then
    set --
    for pov in "$pov_dir"/*.pov; do
        name=$(basename "$pov" .pov)
        if [ -f "$nff_dir/$name.nff" ]; then set -- "$@" "$name"; fi
    done
elif [ $# -eq 0 ]; then
    # Spheres, polygons and patches, none with cones (which morvante passes over undrawn).
    set -- balls-s3 teapot-s4 tetra-s5
fi
[ $# -gt 0 ] || { echo "$0: no scene has both an .nff and a .pov file" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
trap 'exit 130' INT TERM

now() { date +%s.%N; }

printf '%-14s %-9s %12s %12s %8s\n' scene pixels morvante_s povray_s ratio
for name in "$@"; do
    nff=$nff_dir/$name.nff
    pov=$pov_dir/$name.pov
    [ -f "$nff" ] || { echo "$0: $nff not found" >&2; exit 2; }
    [ -f "$pov" ] || { echo "$0: $pov not found" >&2; exit 2; }
    if [ -n "$size" ]; then
        width=$size; height=$size
        sed "s/^resolution.*/resolution $size $size/" "$nff" > "$work/$name.nff"
    else
        res=$(sed -n 's/^resolution[[:blank:]]*\([0-9]*\)[[:blank:]]*\([0-9]*\).*/\1 \2/p' "$nff")
        width=${res% *}; height=${res#* }
        cp "$nff" "$work/$name.nff"
    fi
    start=$(now)
    # shellcheck disable=SC2086 # $cones is empty or one word
    (cd "$work" && "$morvante" "$name.nff" $cones > "$name.log") || {
        tr -d '\r' < "$work/$name.log" >&2
        echo "$0: morvante failed on $name" >&2
        exit 1
    }
    end=$(now)
    ours=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }')
    theirs=$(sh "$peer" "$pov" "$width" "$height" 1 | tail -n 1)
    ratio=$(awk -v a="$ours" -v b="$theirs" 'BEGIN { printf "%.2f", a / b }')
    printf '%-14s %-9s %12s %12s %8s\n' "$name" "${width}x$height" "$ours" "$theirs" "$ratio"
done
echo "ratio = morvante time / POV-Ray time (below 1: morvante is faster)"
