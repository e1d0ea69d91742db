#!/usr/bin/env bash
# The cost of splitting: one whole run of a scene against BANDS band runs of it one after
# another on the same machine, plus the join, and the parse-and-build time every band repeats.
#
# usage: bench/band_overhead.sh [MORVANTE [SCENE [SIZE [BANDS [THREADS]]]]]
# defaults: build/release/src/morvante, ../shared/scenes/spd/balls-s4.nff, 2048, 16, 1
set -euo pipefail
cd "$(dirname "$0")/.."
morvante=$(readlink -f "${1:-build/release/src/morvante}")
join=$(readlink -f "$(dirname "$morvante")/../tools/morvante-join")
scene=${2:-../shared/scenes/spd/balls-s4.nff}
size=${3:-2048}
bands=${4:-16}
threads=${5:-1}
[ -r "$scene" ] || { echo "no scene $scene: nothing to measure"; exit 0; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sed "s/^resolution .*/resolution $size $size/" "$scene" >"$work/s.nff"
sed "s/^resolution .*/resolution 1 1/" "$scene" >"$work/one.nff"
cd "$work"

seconds() {  # wall time of the command, in seconds with three decimals
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null
    end=$(date +%s%N)
    awk -v ns=$((end - start)) 'BEGIN { printf "%.3f\n", ns / 1e9 }'
}

# Parse and build: a 1 x 1 render of the same scene, best of five.
setup=$(for i in 1 2 3 4 5; do seconds "$morvante" one.nff "-j$threads"; done | sort -n | head -n 1)

whole=$(seconds "$morvante" s.nff "-j$threads")
mv s.IMG whole.IMG
mapfile -t plan < <("$join" --plan "$bands" s.nff | sed 1d)
split_start=$(date +%s%N)
files=()
for line in "${plan[@]}"; do
    "$morvante" s.nff "-j$threads" "${line%% *}" >/dev/null
    files+=("${line#* }")
done
split_end=$(date +%s%N)
join_time=$(seconds "$join" "${files[@]}")
split=$(awk -v ns=$((split_end - split_start)) 'BEGIN { printf "%.3f", ns / 1e9 }')
cmp -s whole.IMG s.IMG && same=identical || same=DIFFERENT

extra=$(awk -v a="$split" -v b="$whole" 'BEGIN { printf "%.3f", a - b }')
allowed=$(awk -v n="$bands" -v s="$setup" 'BEGIN { printf "%.3f", n * s }')
echo "scene $(basename "$scene") at $size x $size, $bands bands, -j$threads"
echo "whole run:                 $whole s"
echo "bands one after another:   $split s (join $join_time s; image $same)"
echo "extra for splitting:       $extra s"
echo "parse + build (1 x 1 run): $setup s; $bands x that: $allowed s"
