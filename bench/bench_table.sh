#!/usr/bin/env bash
# The benchmark table: the SPD benchmark scenes rendered by morvante (default bounding mode, on
# all threads and on one), by POV-Ray on its twin of the same name and by the Embree reference
# tracer on the same .nff file, runs alternating between the programs; median wall times, their
# ratio, morvante's tracing time against POV-Ray's own trace time, morvante's rays per second
# against the Embree reference's, and whether every morvante image of a scene is the same file
# whatever the thread count.
#
# usage: bench/bench_table.sh [-B BUILD_DIR] [-n RUNS] [-t THREADS] [-s SIZE] [-P] [-E] [-c]
#                             [SCENE...]
#
#   -B BUILD_DIR  where the built morvante is (default build/release)
#   -n RUNS       rounds per scene and thread count (default 5)
#   -t THREADS    blank-separated thread counts, "all" for morvante's default and the others
#                 given the same number (default "all 1")
#   -s SIZE       render SIZE x SIZE pixels instead of each scene's own resolution (the
#                 resolution line of a scratch copy is rewritten; -r SIZE is the same)
#   -P            leave POV-Ray out
#   -E            leave the Embree reference out
#   -c            morvante draws cones and cylinders (-c) where a scene has them, as POV-Ray does
#   SCENE         names such as balls-s4 (default: every row marked "benchmark" in
#                 ../shared/scenes/spd/README.md, then balls-s6 of ../shared/scenes/spd-large)
#
# A round runs morvante, morvante -v, POV-Ray (../shared/bench/pov_peer.sh) and the Embree
# reference (../shared/bench/embree_nff, built into build/embree_nff when missing; --bounces 4,
# the rays morvante traces on scenes without refraction). Each wall time is that of its
# process. "tracing s" is morvante -v's "tracing time", "POV trace s" POV-Ray's own "Trace Time";
# the rays per second are morvante -v's and the reference's rays_per_s. The -v column shows what
# the statistics cost. A scene whose .pov file is absent is skipped with a note. Output is a
# Markdown table.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/release
runs=5
thread_list="all 1"
size=
with_pov=1
with_embree=1
cones=
while getopts B:n:t:r:s:PEc option; do
    case $option in
        B) build=$OPTARG ;;
        n) runs=$OPTARG ;;
        t) thread_list=$OPTARG ;;
        r|s) size=$OPTARG ;;
        P) with_pov= ;;
        E) with_embree= ;;
        c) cones=1 ;;
        *) sed -n '9,23s/^# \{0,1\}//p' "$0" >&2; exit 2 ;;
    esac
done
shift $((OPTIND - 1))

shared=$root/../shared
spd=$shared/scenes/spd
large=$shared/scenes/spd-large
pov_dir=$shared/scenes/spd-pov
peer=$shared/bench/pov_peer.sh
embree_source=$shared/bench/embree_nff
embree_build=$root/build/embree_nff
embree=$embree_build/embree_nff
morvante=$build/src/morvante
[ -d "$spd" ] || { echo "$0: $spd not found (it is beside the repository)" >&2; exit 2; }
[ -x "$morvante" ] || { echo "$0: $morvante not built (make build)" >&2; exit 2; }
if [ -n "$with_pov" ]; then
    [ -f "$peer" ] || { echo "$0: $peer not found" >&2; exit 2; }
    command -v povray >/dev/null || { echo "$0: povray not found (apt-get install povray)" >&2; exit 2; }
fi
for n in "$runs" ${size:+"$size"}; do
    case $n in ''|*[!0-9]*|0) echo "$0: -n and -s want positive whole numbers" >&2; exit 2 ;; esac
done
for t in $thread_list; do
    case $t in all) ;; ''|*[!0-9]*|0) echo "$0: -t wants \"all\" or thread counts" >&2; exit 2 ;; esac
done
if [ -n "$with_embree" ] && [ ! -x "$embree" ]; then
    [ -f "$embree_source/CMakeLists.txt" ] || { echo "$0: $embree_source not found (-E leaves the reference out)" >&2; exit 2; }
    echo "$0: building the Embree reference into $embree_build" >&2
    if ! { cmake -S "$embree_source" -B "$embree_build" -DCMAKE_BUILD_TYPE=Release &&
           cmake --build "$embree_build" -j 4; } > "$embree_build.log" 2>&1; then
        tail -n 20 "$embree_build.log" >&2
        echo "$0: the Embree reference did not build; it needs Embree 3 and TBB:" >&2
        echo "    apt-get install -y libembree-dev libtbb-dev cmake g++" >&2
        echo "(or -E leaves it out)" >&2
        exit 2
    fi
fi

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
# $1 / $2 with format $3, or "-" when either is missing.
ratio() {
    awk -v a="$1" -v b="$2" -v f="${3:-%.2f}" 'BEGIN {
        if (a == "-" || b == "-" || b + 0 == 0) print "-"; else printf f "\n", a / b }'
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
echo "| Scene | Pixels | Threads | morvante s | with -v s | POV-Ray s | POV-Ray / morvante | tracing s | POV trace s | POV trace / tracing | Mrays/s | Embree Mrays/s | morvante / Embree | Same image | Note |"
echo "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|"
for name in "$@"; do
    nff=$spd/$name.nff
    pov=$pov_dir/$name.pov
    [ -f "$nff" ] || { nff=$large/$name.nff; pov=$large/$name.pov; }
    [ -f "$nff" ] || { echo "| $name | | | | | | | | | | | | | | no .nff file: skipped |"; continue; }
    if [ -n "$with_pov" ] && [ ! -f "$pov" ]; then
        echo "| $name | | | | | | | | | | | | | | no .pov file: skipped |"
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
            note="cones and cylinders drawn by morvante and POV-Ray (-c), skipped by Embree"
        else
            note="cones and cylinders: POV-Ray draws them, morvante and Embree pass them over"
        fi
    fi
    if awk '$1 == "f" && $8 + 0 > 0 { found = 1 } END { exit !found }' "$nff"; then
        note="${note:+$note; }refraction: Embree traces no transmitted rays"
    fi
    : > "$work/hashes"
    rows=()
    for threads in $thread_list; do
        switch=
        [ "$threads" = all ] || switch=-j$threads
        for f in ours ours_v theirs theirs_trace tracing rate embree_rate; do : > "$work/$f"; done
        peer_threads=$threads
        for ((round = 0; round < runs; ++round)); do
            run_morvante "$name" $switch $drawn >> "$work/ours"
            sha256sum < "$work/$name.IMG" >> "$work/hashes"
            run_morvante "$name" $switch $drawn -v >> "$work/ours_v"
            sha256sum < "$work/$name.IMG" >> "$work/hashes"
            sed -n 's/^rays per second: //p' "$work/err" >> "$work/rate"
            sed -n 's/^tracing time: \([0-9.]*\) s$/\1/p' "$work/err" >> "$work/tracing"
            used=$(sed -n 's/^threads: //p' "$work/err")
            if [ "$threads" = all ]; then peer_threads=$used; fi
            if [ -n "$with_pov" ]; then
                sh "$peer" "$pov" "$width" "$height" "$peer_threads" > "$work/pov_out"
                tail -n 1 "$work/pov_out" >> "$work/theirs"
                sed -n 's/.*povray_trace_s=\([0-9.]*\).*/\1/p' "$work/pov_out" >> "$work/theirs_trace"
            fi
            if [ -n "$with_embree" ]; then
                "$embree" "$work/$name.nff" -w "$width" -h "$height" -t "$peer_threads" \
                    --bounces 4 > "$work/embree_out"
                sed -n 's/^rays_per_s: //p' "$work/embree_out" >> "$work/embree_rate"
            fi
        done
        ours=$(median < "$work/ours")
        ours_v=$(median < "$work/ours_v")
        tracing=$(median < "$work/tracing")
        rate=$(median %.0f < "$work/rate")
        theirs=$(median < "$work/theirs")
        theirs_trace=$(median < "$work/theirs_trace")
        embree_rate=$(median %.0f < "$work/embree_rate")
        label=$threads
        [ "$threads" = all ] && label="all ($used)"
        rows+=("| $name | ${width}x$height | $label | $ours | $ours_v | $theirs | $(ratio "$theirs" "$ours" %.3f) | $tracing | $theirs_trace | $(ratio "$theirs_trace" "$tracing") | $(ratio "$rate" 1e6 %.1f) | $(ratio "$embree_rate" 1e6 %.1f) | $(ratio "$rate" "$embree_rate") | SAME | $note |")
    done
    same=$([ "$(sort -u "$work/hashes" | wc -l)" -eq 1 ] && echo yes || echo NO)
    for row in "${rows[@]}"; do echo "${row/SAME/$same}"; done
done
echo
echo "POV-Ray / morvante: POV-Ray's wall time over morvante's (above 1: morvante is faster)."
echo "POV trace / tracing: POV-Ray's own trace time over morvante's tracing time (-v)."
echo "morvante / Embree: morvante's rays per second (-v) over the Embree reference's rays_per_s."
echo "Same image: every morvante image of the scene, at every thread count, is the same file."
