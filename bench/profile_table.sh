#!/usr/bin/env bash
# The profile breakdown of bench/profile.sh for every benchmark scene, as one Markdown table.
#
# usage: bench/profile_table.sh [SIZE] [THREADS] [SCENE...]
#
#   SIZE     SIZE x SIZE pixels (default 2048)
#   THREADS  morvante's -jN (default 1)
#   SCENE    names such as balls-s4 (default: every row marked "benchmark" in
#            ../shared/scenes/spd/README.md, then balls-s6 of ../shared/scenes/spd-large)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
size=${1:-2048}
threads=${2:-1}
shift $(($# < 2 ? $# : 2))
spd=$root/../shared/scenes/spd
[ -d "$spd" ] || { echo "$0: $spd not found (it is beside the repository)" >&2; exit 2; }
if [ $# -eq 0 ]; then
    mapfile -t names < <(awk -F'|' '$5 ~ /benchmark/ { gsub(/ /, "", $2); sub(/\.nff$/, "", $2); print $2 }' "$spd/README.md")
    set -- "${names[@]}" balls-s6
fi

echo "Profiled $(date +%Y-%m-%d) on $(uname -m) with bench/profile.sh (perf record -e cpu-clock -F 999 -g), one run each."
echo
echo "| Scene | Pixels | Threads | Samples | Tracing % | node tests % | object tests % | shading % | row output % | rest % | set-up: parse % | set-up: bounding and build % | set-up: rest % |"
echo "|---|---|---|---|---|---|---|---|---|---|---|---|---|"
for name in "$@"; do
    "$root/bench/profile.sh" -m "$name" "$size" "$threads"
done
echo
echo "The five tracing columns are shares of the tracing samples; Tracing % and the set-up columns"
echo "are shares of all samples of the run."
