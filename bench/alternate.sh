#!/usr/bin/env bash
# Times command lines in alternation, round after round, and prints each one's median and least
# wall time, its median CPU (user + system) time, and their ratios to the first command's: the
# way to compare two builds, or a switch against none, on a machine whose load changes while it
# is measured (the least time is the one least disturbed by other work).
#
# usage: bench/alternate.sh [-n ROUNDS] [-C DIR] 'LABEL=COMMAND' 'LABEL=COMMAND'...
#
#   -n ROUNDS  rounds, each running every command once in the order given (default 7)
#   -C DIR     run the commands in DIR (default: here)
#
# Each COMMAND is a shell command line; its output is thrown away and a failure stops the
# script. Example, one thread against the last landed build and against itself with -v:
#   bench/alternate.sh -C /tmp/scenes 'landed=/work/ref/morvante-landed balls-s3.nff' \
#       "j1=$PWD/build/release/src/morvante balls-s3.nff -j1" \
#       "j1v=$PWD/build/release/src/morvante balls-s3.nff -j1 -v"
set -euo pipefail

rounds=7
dir=.
while getopts n:C: option; do
    case $option in
        n) rounds=$OPTARG ;;
        C) dir=$OPTARG ;;
        *) sed -n '6,9s/^# \{0,1\}//p' "$0" >&2; exit 2 ;;
    esac
done
shift $((OPTIND - 1))
[ $# -ge 1 ] || { sed -n '6,9s/^# \{0,1\}//p' "$0" >&2; exit 2; }
cd "$dir"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
TIMEFORMAT='%R %U %S'
for ((round = 0; round < rounds; ++round)); do
    i=0
    for spec in "$@"; do
        command=${spec#*=}
        if ! { time bash -c "$command" > /dev/null 2>&1; } 2>> "$work/$i"; then
            echo "$0: failed: $command" >&2
            exit 1
        fi
        i=$((i + 1))
    done
done

median() {
    sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
printf '%-10s %9s %9s %9s %11s %11s %10s\n' label wall_s least_s cpu_s wall/first least/first cpu/first
i=0
for spec in "$@"; do
    wall=$(awk '{ print $1 }' "$work/$i" | median)
    least=$(awk '{ print $1 }' "$work/$i" | sort -g | head -n 1)
    cpu=$(awk '{ print $2 + $3 }' "$work/$i" | median)
    if [ $i -eq 0 ]; then first_wall=$wall; first_least=$least; first_cpu=$cpu; fi
    awk -v l="${spec%%=*}" -v w="$wall" -v m="$least" -v c="$cpu" \
        -v fw="$first_wall" -v fm="$first_least" -v fc="$first_cpu" \
        'BEGIN { printf "%-10s %9.3f %9.3f %9.3f %11.3f %11.3f %10.3f\n", l, w, m, c, w / fw, m / fm, c / fc }'
    i=$((i + 1))
done
echo "$rounds rounds, medians; $(nproc) CPUs available; load average $(cut -d' ' -f1-3 /proc/loadavg)"
