#!/usr/bin/env bash
# The parse against the page cache's read speed: for each scene file, cat and dd reading it to
# /dev/null beside parse_speed's steps (the bytes through the file buffer, the line reader,
# the whole parse on one thread and on all), rounds alternating, medians; and what the parse
# holds in memory.
#
# usage: bench/parse_speed.sh [-B BUILD_DIR] [-n ROUNDS] FILE...
#
#   -B BUILD_DIR  where parse_speed is built (default build/release; make build builds it)
#   -n ROUNDS     rounds (default 5); each runs cat, dd and parse_speed once per file
#   FILE          scene files, e.g. /work/scenes-huge/balls-s7.nff (unpacked from
#                 ../shared/scenes/spd-huge/balls-s7.nff.xz) ../shared/scenes/spd-large/balls-s6.nff
#
# A first untimed read puts each file in the page cache, so every figure is a read from memory.
# Output is a Markdown table: seconds and MB/s (10^6 bytes), the parse's arena bytes and the
# parse's peak resident memory above them.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/release
rounds=5
while getopts B:n: option; do
    case $option in
        B) build=$OPTARG ;;
        n) rounds=$OPTARG ;;
        *) sed -n '6,11s/^# \{0,1\}//p' "$0" >&2; exit 2 ;;
    esac
done
shift $((OPTIND - 1))
[ $# -ge 1 ] || { sed -n '6,11s/^# \{0,1\}//p' "$0" >&2; exit 2; }
tool=$build/bench/parse_speed
[ -x "$tool" ] || { echo "$0: $tool not built (make build)" >&2; exit 2; }
case $rounds in ''|*[!0-9]*|0) echo "$0: -n wants a positive whole number" >&2; exit 2 ;; esac

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
now() { date +%s.%N; }
median() {
    sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) printf "%.4f\n", v[(NR + 1) / 2]; else printf "%.4f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
timed() {
    local start end
    start=$(now)
    "$@" > /dev/null 2>&1
    end=$(now)
    awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f\n", b - a }'
}

cores=$(nproc)
echo "Measured $(date +%Y-%m-%d) on $(uname -m), $cores CPUs available; $rounds rounds, medians."
echo
echo "| File | Bytes | cat s | dd bs=32k s | dd bs=1M s | buffer read s | lines s | parse, 1 thread s | parse, $cores threads s | MB/s, $cores threads | parse / cat, 1 and $cores threads | arena bytes | peak resident above the arena, 1 and $cores threads |"
echo "|---|---|---|---|---|---|---|---|---|---|---|---|---|"
for file in "$@"; do
    [ -f "$file" ] || { echo "$0: no file $file" >&2; exit 2; }
    cat "$file" > /dev/null
    name=$(basename "$file")
    for f in cat dd32 dd1m read lines parse parseAll; do : > "$work/$f"; done
    for ((round = 0; round < rounds; ++round)); do
        timed cat "$file" >> "$work/cat"
        timed dd if="$file" of=/dev/null bs=32k >> "$work/dd32"
        timed dd if="$file" of=/dev/null bs=1M >> "$work/dd1m"
        "$tool" "$file" 1 1 > "$work/out"
        awk '$1 == "read" { print $2 }' "$work/out" >> "$work/read"
        awk '$1 == "lines" { print $2 }' "$work/out" >> "$work/lines"
        awk '$1 == "parse" { print $2 }' "$work/out" >> "$work/parse"
        "$tool" "$file" 1 "$cores" > "$work/outAll"
        awk '$1 == "parse" { print $2 }' "$work/outAll" >> "$work/parseAll"
    done
    bytes=$(sed -n '1s/.*: \([0-9]*\) bytes.*/\1/p' "$work/out")
    arena=$(sed -n '1s/.*placed \([0-9]*\) arena bytes.*/\1/p' "$work/out")
    above=$(sed -n 's/.*(\([0-9]*\) MiB over the arena bytes).*/\1/p' "$work/out")
    aboveAll=$(sed -n 's/.*(\([0-9]*\) MiB over the arena bytes).*/\1/p' "$work/outAll")
    cat_s=$(median < "$work/cat")
    parse_s=$(median < "$work/parse")
    parse_all=$(median < "$work/parseAll")
    echo "| $name | $bytes | $cat_s | $(median < "$work/dd32") | $(median < "$work/dd1m") | $(median < "$work/read") | $(median < "$work/lines") | $parse_s | $parse_all | $(awk -v b="$bytes" -v s="$parse_all" 'BEGIN { printf "%.0f", b / s / 1e6 }') | $(awk -v a="$parse_s" -v c="$parse_all" -v b="$cat_s" 'BEGIN { printf "%.1f and %.1f", a / b, c / b }') | $arena | $above and $aboveAll MiB |"
done
echo
echo "buffer read: the file through the file buffer, at the capacity a run takes, and nothing else;"
echo "lines: the line reader over it; parse: the whole parse, records placed in fresh working memory;"
echo "on more than one thread a file of 4 MiB or more is taken in whole and parsed in pieces."
