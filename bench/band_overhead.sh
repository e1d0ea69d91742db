#!/usr/bin/env bash
# The cost of splitting: one whole run of a scene against BANDS band runs of it one after
# another on the same machine, and the parse and build that every band repeats. The two are
# measured in turn REPEATS times and the least of each kept; times are CPU seconds (user +
# system) of the runs, which a busy machine disturbs less than wall time.
#
# usage: bench/band_overhead.sh [MORVANTE [SCENE [SIZE [BANDS [REPEATS]]]]]
# defaults: build/release/src/morvante, ../shared/scenes/spd/balls-s4.nff, 2048, 16, 3
# MEASURE=instructions counts the instructions each run executes instead (valgrind's callgrind:
# the same count on a busy machine as on an idle one, some 50 times slower; REPEATS 1 will do).
set -euo pipefail
cd "$(dirname "$0")/.."
morvante=$(readlink -f "${1:-build/release/src/morvante}")
join=$(readlink -f "$(dirname "$morvante")/../tools/morvante-join")
scene=${2:-../shared/scenes/spd/balls-s4.nff}
size=${3:-2048}
bands=${4:-16}
repeats=${5:-3}
[ -r "$scene" ] || { echo "no scene $scene: nothing to measure"; exit 0; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sed "s/^resolution .*/resolution $size $size/" "$scene" >"$work/s.nff"
sed "s/^resolution .*/resolution 1 1/" "$scene" >"$work/one.nff"
cd "$work"

# CPU seconds of one command, or its instructions in thousands of millions; output dropped.
unit=s
[ "${MEASURE:-}" = instructions ] && unit=G
cpu() {
    if [ "$unit" = G ]; then
        valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
            sed -n 's/.*Collected : \([0-9]*\).*/\1/p' | awk '{ printf "%.3f\n", $1 / 1e9 }'
        return
    fi
    local TIMEFORMAT='%3U %3S' times
    times=$( { time "$@" >/dev/null 2>&1; } 2>&1 )
    awk '{ printf "%.3f\n", $1 + $2 }' <<<"$times"
}
least() { sort -n | head -n 1; }
add() { awk '{ s += $1 } END { printf "%.3f\n", s }'; }

mapfile -t plan < <("$join" --plan "$bands" s.nff | sed 1d)
files=()
for line in "${plan[@]}"; do files+=("${line#* }"); done

wholes=()
splits=()
for (( i = 0; i < repeats; i++ )); do
    wholes+=("$(cpu "$morvante" s.nff -j1)")
    mv s.IMG whole.IMG
    splits+=("$(for line in "${plan[@]}"; do cpu "$morvante" s.nff -j1 "${line%% *}"; done | add)")
done
join_time=$(cpu "$join" "${files[@]}")
cmp -s whole.IMG s.IMG && same=identical || same=DIFFERENT
setup=$(for i in 1 2 3 4 5; do cpu "$morvante" one.nff -j1; done | least)

whole=$(printf '%s\n' "${wholes[@]}" | least)
split=$(printf '%s\n' "${splits[@]}" | least)
[ "$unit" = G ] && what="instructions, thousands of millions" || what="CPU seconds"
echo "scene $(basename "$scene") at $size x $size, $bands bands, one thread, $what"
echo "whole run:                    $whole $unit   (runs: ${wholes[*]})"
echo "bands one after another:      $split $unit   (runs: ${splits[*]})"
echo "join:                         $join_time $unit; image $same"
awk -v a="$split" -v b="$whole" -v n="$bands" -v s="$setup" -v u="$unit" 'BEGIN {
    printf "extra for splitting:          %.3f %s\n", a - b, u
    printf "parse + build (a 1 x 1 run):  %.3f %s; %d x that: %.3f %s\n", s, u, n, n * s, u }'
