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
# The bands are also run through the script morvante-slurm submits for each task (its srun
# passed through), in turn with the others: what that script costs around a run with no
# fault. SLURM=1 (root, slurm-wlm and munge) also starts a throwaway cluster and times, within
# one job, each band run as a job step (srun) against the same run without one, in turn.
set -euo pipefail
cd "$(dirname "$0")/.."
repository=$PWD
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

# The task script as a stub sbatch receives it, and an srun that runs its command here.
mkdir stubs
printf '#!/bin/sh\n[ -e task.sh ] || cat >task.sh\necho 1\n' >stubs/sbatch
printf '#!/usr/bin/env bash\nwhile [ "${1#--}" != "$1" ]; do shift; done\nexec "$@"\n' >stubs/srun
chmod +x stubs/*
# The same script around a run that does nothing: its own cost, clear of the runs' noise.
PATH="$PWD/stubs:$PATH" MORVANTE=$(type -P true) MORVANTE_JOIN=$join \
    "$repository/tools/morvante-slurm" --tasks "$bands" s.nff -j1 >/dev/null 2>&1
mv task.sh empty-task.sh
PATH="$PWD/stubs:$PATH" MORVANTE=$morvante MORVANTE_JOIN=$join \
    "$repository/tools/morvante-slurm" --tasks "$bands" s.nff -j1 >/dev/null
as_tasks() {
    local task
    for (( task = 0; task < ${#plan[@]}; task++ )); do
        SLURM_ARRAY_JOB_ID=1 SLURM_ARRAY_TASK_ID=$task SLURM_CPUS_ON_NODE=1 PATH="$PWD/stubs:$PATH" \
            cpu bash task.sh
    done | add
}

wholes=()
splits=()
tasks=()
for (( i = 0; i < repeats; i++ )); do
    wholes+=("$(cpu "$morvante" s.nff -j1)")
    mv s.IMG whole.IMG
    splits+=("$(for line in "${plan[@]}"; do cpu "$morvante" s.nff -j1 "${line%% *}"; done | add)")
    # callgrind would count the script's shell alone, not the runs it starts.
    [ "$unit" = G ] || tasks+=("$(as_tasks)")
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
if [ ${#tasks[@]} -gt 0 ]; then
    task=$(printf '%s\n' "${tasks[@]}" | least)
    echo "bands through the task script: $task $unit   (runs: ${tasks[*]})"
    awk -v t="$task" -v a="$split" -v n="$bands" -v u="$unit" 'BEGIN {
        printf "the task script costs:         %.3f %s, %.3f %s a band\n", t - a, u, (t - a) / n, u }'
    script=$(for i in 1 2 3; do
        cpu env PATH="$PWD/stubs:$PATH" SLURM_ARRAY_JOB_ID=1 SLURM_ARRAY_TASK_ID=0 \
            SLURM_CPUS_ON_NODE=1 bash -c 'for i in $(seq 100); do bash empty-task.sh; done'
    done | least)
    bare=$(for i in 1 2 3; do cpu bash -c 'for i in $(seq 100); do true; done'; done | least)
    awk -v s="$script" -v b="$bare" 'BEGIN {
        printf "the task script alone:         %.1f ms a band (100 around a run that does nothing)\n",
            (s - b) * 10 }'
fi

[ "${SLURM:-}" = 1 ] || exit 0
# Within one job of a throwaway cluster: each band as a job step and as a plain run, in turn,
# wall seconds, the least of REPEATS for each.
# shellcheck source=../tests/slurm/slurm_cluster.sh
source "$repository/tests/slurm/slurm_cluster.sh"
trap 'cluster_stop; rm -rf "$work"' EXIT
cluster_start "$work/cluster" 1 >/dev/null || { echo "no cluster: nothing more to measure"; exit 0; }
{
    echo '#!/usr/bin/env bash'
    echo 'wall() { local s=$(date +%s.%N); "$@" >/dev/null 2>&1; awk -v s="$s" -v e="$(date +%s.%N)" "BEGIN { print e - s }"; }'
    printf 'for i in $(seq %d); do\n' "$repeats"
    for line in "${plan[@]}"; do
        printf '  echo "step $(wall srun --ntasks=1 --cpus-per-task=1 %q s.nff -j1 %q)"\n' \
            "$morvante" "${line%% *}"
        printf '  echo "plain $(wall %q s.nff -j1 %q)"\n' "$morvante" "${line%% *}"
    done
    echo 'done'
} >steps.sh
job=$(sbatch --parsable --chdir="$work" --output="$work/steps.out" steps.sh)
job_state() { scontrol -o show job "$job" 2>/dev/null | tr ' ' '\n' | sed -n 's/^JobState=//p'; }
while [[ "$(job_state)" =~ ^(PENDING|CONFIGURING|RUNNING|COMPLETING)$ ]]; do sleep 1; done
[ -s steps.out ] || { echo "the job of steps ended $(job_state) with no output"; exit 0; }
awk -v n="${#plan[@]}" -v r="$repeats" '
    { sum[$1, int((NR - 1) / (2 * n))] += $2 }
    END {
        for (k in sum) { split(k, part, SUBSEP); if (!(part[1] in best) || sum[k] < best[part[1]]) best[part[1]] = sum[k] }
        printf "the bands as job steps:       %.3f s wall; as plain runs %.3f s: %.3f s a step\n",
            best["step"], best["plain"], (best["step"] - best["plain"]) / n }' "$work/steps.out"
