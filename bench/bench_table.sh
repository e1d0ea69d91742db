#!/usr/bin/env bash
# The benchmark table: the SPD benchmark scenes rendered by morvante (default bounding mode, on
# all threads and on one) and by POV-Ray on its twin of the same name, runs alternating between
# the programs; median wall times, their ratio, morvante's rays per second from -v, and whether
# every morvante image of a scene is the same file whatever the thread count.
#
# usage: bench/bench_table.sh [-B BUILD_DIR] [-n RUNS] [-t THREADS] [-r SIZE] [-P] [-c] [SCENE...]
#
#   -B BUILD_DIR  where the built morvante is (default build/release)
#   -n RUNS       rounds per scene and thread count (default 5)
#   -t THREADS    blank-separated thread counts, "all" for morvante's default and POV-Ray given
#                 the same number (default "all 1")
#   -r SIZE       render SIZE x SIZE pixels instead of each scene's own resolution
#   -P            leave POV-Ray out (morvante's columns only)
#   -c            morvante draws cones and cylinders (-c) where a scene has them, as POV-Ray does
#   SCENE         names such as balls-s4 (default: every row marked "benchmark" in
#                 ../shared/scenes/spd/README.md, then balls-s6 of ../shared/scenes/spd-large)
#
# A round runs morvante, morvante -v, then POV-Ray (../shared/bench/pov_peer.sh, its wall time);
# each morvante time is the wall time of its process. The -v column shows what the statistics
# cost. A scene whose .pov file is absent is skipped with a note. Output is a Markdown table.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/release
runs=5
thread_list="all 1"
size=
with_pov=1
cones=
while getopts B:n:t:r:Pc option; do
    case $option in
        B) build=$OPTARG ;;
        n) runs=$OPTARG ;;
        t) thread_list=$OPTARG ;;
        r) size=$OPTARG ;;
        P) with_pov= ;;
        c) cones=1 ;;
        *) sed -n '7,19s/^# \{0,1\}//p' "$0" >&2; exit 2 ;;
    esac
done
shift $((OPTIND - 1))

shared=$root/../shared
spd=$shared/scenes/spd
large=$shared/scenes/spd-large
pov_dir=$shared/scenes/spd-pov
peer=$shared/bench/pov_peer.sh
morvante=$build/src/morvante
[ -d "$spd" ] || { echo "$0: $spd not found (it is beside the repository)" >&2; exit 2; }
[ -x "$morvante" ] || { echo "$0: $morvante not built (make build)" >&2; exit 2; }
if [ -n "$with_pov" ]; then
    [ -f "$peer" ] || { echo "$0: $peer not found" >&2; exit 2; }
    command -v povray >/dev/null || { echo "$0: povray not found (apt-get install povray)" >&2; exit 2; }
fi
for n in "$runs" ${size:+"$size"}; do
    case $n in ''|*[!0-9]*|0) echo "$0: -n and -r want positive whole numbers" >&2; exit 2 ;; esac
done
for t in $thread_list; do
    case $t in all) ;; ''|*[!0-9]*|0) echo "$0: -t wants \"all\" or thread counts" >&2; exit 2 ;; esac
done

if [ $# -eq 0 ]; then
    # The README's table rows whose "Use" column says benchmark.
    mapfile -t names < <(awk -F'|' '$5 ~ /benchmark/ { gsub(/ /, "", $2); sub(/\.nff$/, "", $2); print $2 }' "$spd/README.md")
    set -- "${names[@]}" balls-s6
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
trap 'exit 130' INT TERM

now() { date +%s.%N; }
# The median of the numbers on standard input, printed with format $1 (default %.3f).
median() {
    sort -g | awk -v f="${1:-%.3f}\n" '{ v[NR] = $1 } END {
        if (NR == 0) print "-"; else if (NR % 2) printf f, v[(NR + 1) / 2]; else printf f, (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# One morvante run in $work; prints its wall time; leaves stderr in $work/err.
run_morvante() {
    local name=$1; shift
    local start end
    start=$(now)
    if ! (cd "$work" && "$morvante" "$name.nff" "$@" > out 2> err); then
        tr -d '\r' < "$work/out" >&2
        echo "$0: morvante failed on $name" >&2
        exit 1
    fi
    end=$(now)
    awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f\n", b - a }'
}

cores=$(nproc)
echo "Measured $(date +%Y-%m-%d) on $(uname -m), $cores CPUs available ($(grep -c ^processor /proc/cpuinfo) online); $runs rounds, medians."
echo
echo "| Scene | Pixels | Threads | morvante s | with -v s | POV-Ray s | POV-Ray / morvante | rays/s | Same image | Note |"
echo "|---|---|---|---|---|---|---|---|---|---|"
for name in "$@"; do
    nff=$spd/$name.nff
    pov=$pov_dir/$name.pov
    [ -f "$nff" ] || { nff=$large/$name.nff; pov=$large/$name.pov; }
    [ -f "$nff" ] || { echo "| $name | | | | | | | | | no .nff file: skipped |"; continue; }
    if [ -n "$with_pov" ] && [ ! -f "$pov" ]; then
        echo "| $name | | | | | | | | | no .pov file: skipped |"
        continue
    fi
    if [ -n "$size" ]; then
        width=$size; height=$size
        sed "s/^resolution.*/resolution $size $size/" "$nff" > "$work/$name.nff"
    else
        res=$(sed -n 's/^resolution[[:blank:]]*\([0-9]*\)[[:blank:]]*\([0-9]*\).*/\1 \2/p' "$nff")
        width=${res% *}; height=${res#* }
        cp "$nff" "$work/$name.nff"
    fi
    note=
    drawn=
    if grep -q '^c' "$nff"; then
        if [ -n "$cones" ]; then
            drawn=-c
            note="cones and cylinders drawn by both (-c)"
        else
            note="cones and cylinders: POV-Ray draws them, morvante passes them over"
        fi
    fi
    : > "$work/hashes"
    rows=()
    for threads in $thread_list; do
        switch=
        [ "$threads" = all ] || switch=-j$threads
        : > "$work/ours"; : > "$work/ours_v"; : > "$work/theirs"; : > "$work/rate"
        pov_threads=$threads
        for ((round = 0; round < runs; ++round)); do
            run_morvante "$name" $switch $drawn >> "$work/ours"
            sha256sum < "$work/$name.IMG" >> "$work/hashes"
            run_morvante "$name" $switch $drawn -v >> "$work/ours_v"
            sha256sum < "$work/$name.IMG" >> "$work/hashes"
            sed -n 's/^rays per second: //p' "$work/err" >> "$work/rate"
            used=$(sed -n 's/^threads: //p' "$work/err")
            if [ "$threads" = all ]; then pov_threads=$used; fi
            if [ -n "$with_pov" ]; then
                sh "$peer" "$pov" "$width" "$height" "$pov_threads" | tail -n 1 >> "$work/theirs"
            fi
        done
        ours=$(median < "$work/ours")
        ours_v=$(median < "$work/ours_v")
        rate=$(median %.0f < "$work/rate")
        theirs=-; ratio=-
        if [ -n "$with_pov" ]; then
            theirs=$(median < "$work/theirs")
            ratio=$(awk -v a="$theirs" -v b="$ours" 'BEGIN { printf "%.3f", a / b }')
        fi
        label=$threads
        [ "$threads" = all ] && label="all ($used)"
        rows+=("| $name | ${width}x$height | $label | $ours | $ours_v | $theirs | $ratio | $rate | SAME | $note |")
    done
    same=$([ "$(sort -u "$work/hashes" | wc -l)" -eq 1 ] && echo yes || echo NO)
    for row in "${rows[@]}"; do echo "${row/SAME/$same}"; done
done
echo
echo "POV-Ray / morvante: POV-Ray's wall time over morvante's (above 1: morvante is faster)."
echo "Same image: every morvante image of the scene, at every thread count, is the same file."
