#!/usr/bin/env bash
# Faults part-way through a cluster render on a throwaway cluster: each must lose nothing and
# end in the image of one whole run, byte for byte.
# On one node: a band's renderer killed (SIGKILL), a band task sent SIGTERM (no partial band
# may remain while it waits for its next try), and a band that fails on every try (the join
# is cancelled, the whole bands and the earlier image are kept, and --resume renders only the
# band that is missing). On three nodes: a node taken down while it renders a band.
#
# usage: slurm_faults_test.sh MORVANTE MORVANTE_JOIN MORVANTE_SLURM SCENE_DIR [NODES]
# Exit 77: skipped.
set -euo pipefail

morvante=$(readlink -f "$1")
join=$(readlink -f "$2")
driver=$(readlink -f "$3")
scene_source=$4/balls-s4.nff
nodes=${5:-1}
if [ "$nodes" = 1 ]; then bands=4; cpus=4; else bands=6; cpus=2; fi
# Slow enough per band (some seconds) that a fault lands while it renders.
switches=(-a3)
[ -r "$scene_source" ] || { echo "SKIPPED: $scene_source is absent"; exit 77; }
# shellcheck source=slurm_test_setup.sh
source "$(dirname "$0")/slurm_test_setup.sh"
export MORVANTE=$morvante MORVANTE_JOIN=$join

mkdir "$work/whole"
sed "s/^resolution .*/resolution 768 768/" "$scene_source" >"$work/whole/s.nff"
(cd "$work/whole" && "$morvante" s.nff "${switches[@]}" >/dev/null) &
whole_pid=$!
mapfile -t band_files < <(cd "$work/whole" && "$join" --plan "$bands" s.nff | sed '1d; s/^[^ ]* //')

passed=0
check() {  # check WHAT CONDITION...
    local what=$1
    shift
    if ! "$@"; then
        echo "FAILED: $what" >&2
        exit 1
    fi
    echo "ok: $what"
    passed=$((passed + 1))
}

# until_true SECONDS COMMAND...: polls the command every tenth of a second.
until_true() {
    local end=$(( $(date +%s) + $1 ))
    shift
    until "$@"; do
        [ "$(date +%s)" -lt "$end" ] || return 1
        sleep 0.1
    done
}

# A fresh directory with the scene, and morvante-slurm started there in the background
# (DRIVER_PID) with the given options; ARRAY is the bands' job array once it is submitted.
start_render() {
    dir=$work/$1
    shift
    mkdir -p "$dir"
    cp "$work/whole/s.nff" "$dir/"
    (cd "$dir" && exec "$driver" --tasks "$bands" --wait "$@" s.nff "${switches[@]}" \
        >"$dir/driver.out" 2>"$dir/driver.err") &
    DRIVER_PID=$!
    until_true 60 grep -q '^bands [0-9]' "$dir/driver.out"
    ARRAY=$(sed -n 's/^bands \([0-9]*\) .*/\1/p' "$dir/driver.out")
}

# The job id of element TASK of the array while it runs, and its node.
running_element() {
    squeue -h -r -t R -o '%i %A %N' | awk -v want="${ARRAY}_$1" '$1 == want { print $2, $3 }'
}
# Element TASK runs and has written more than its band's header: it is part-way.
part_way() {
    [ -n "$(running_element "$1")" ] && [ "$(stat -c %s "$dir/${band_files[$1]}" 2>/dev/null || echo 0)" -gt 64 ]
}
# morvante's process id in a job on this host, from slurmd's own list of the job's processes.
renderer_pid() {
    local pid
    for pid in $(scontrol listpids "$1" 2>/dev/null | awk 'NR > 1 { print $1 }'); do
        [ "$(cat "/proc/$pid/comm" 2>/dev/null)" != morvante ] || { echo "$pid"; return; }
    done
}
# Element TASK waits for its next try, its first one over.
requeued() {
    scontrol show job "${ARRAY}_$1" | grep -q 'JobState=PENDING' &&
        scontrol show job "${ARRAY}_$1" | grep -q 'Restarts=[1-9]'
}
finish_render() {
    set +e
    wait "$DRIVER_PID"
    status=$?
    set -e
    cat "$dir/driver.out" "$dir/driver.err"
}
wait "$whole_pid"

if [ "$nodes" = 1 ]; then
    # SIGKILL to the renderer of band 1, part-way: its task fails and is tried again.
    start_render killed
    until_true 120 part_way 1
    read -r job _ <<<"$(running_element 1)"
    pid=$(renderer_pid "$job")
    check "the renderer of band 1 is found ($pid)" test -n "$pid"
    kill -KILL "$pid"
    finish_render
    check "a killed renderer: --wait succeeds" test "$status" = 0
    check "a killed renderer: the image is the whole run's" cmp "$dir/s.IMG" "$work/whole/s.IMG"
    check "a killed renderer: the report names the try it took" \
        grep -q "(${band_files[1]}): whole on try 2 (try 1: signal 9 (KILL))" "$dir/driver.err"

    # SIGTERM to band 2's task, as Slurm sends at a time limit or on preemption.
    start_render terminated
    until_true 120 part_way 2
    scancel --signal=TERM "${ARRAY}_2"
    until_true 60 requeued 2
    check "SIGTERM: no partial band while its next try waits" test ! -e "$dir/${band_files[2]}"
    finish_render
    check "SIGTERM: --wait succeeds" test "$status" = 0
    check "SIGTERM: the image is the whole run's" cmp "$dir/s.IMG" "$work/whole/s.IMG"
    check "SIGTERM: the report names the try it took" \
        grep -q "(${band_files[2]}): whole on try 2 (try 1: signal 15 (TERM))" "$dir/driver.err"

    # Band 3 cannot be written on any try (a directory has its name): the retries are spent.
    mkdir "$work/exhausted"
    echo "an earlier picture" >"$work/exhausted/s.IMG"
    mkdir "$work/exhausted/${band_files[3]}"
    start_render exhausted --retries 1
    finish_render
    check "spent retries: --wait fails" test "$status" != 0
    check "spent retries: the report says how each try ended" \
        grep -q "(${band_files[3]}): FAILED after 2 tries (try 1: exit status 5; try 2: exit status 5)" \
        "$dir/driver.err"
    check "spent retries: the join is cancelled" grep -q "the join job [0-9]* was cancelled" "$dir/driver.err"
    check "spent retries: the earlier image is kept" \
        test "$(cat "$dir/s.IMG")" = "an earlier picture"
    survey=$(cd "$dir" && "$join" --survey "$bands" s.nff "${switches[@]}")
    check "spent retries: the three other bands are kept whole" \
        test "$(grep -c '^band whole ' <<<"$survey")" = 3
    rmdir "$dir/${band_files[3]}"
    (cd "$dir" && "$driver" --tasks "$bands" --wait --resume s.nff "${switches[@]}") \
        >"$dir/resume.out" 2>&1 || { cat "$dir/resume.out"; exit 1; }
    cat "$dir/resume.out"
    resumed=$(sed -n 's/^bands \([0-9]*\) .*/\1/p' "$dir/resume.out")
    check "--resume submits band 3 alone" grep -q "^bands $resumed (1 of $bands tasks: 3)" "$dir/resume.out"
    check "--resume renders one band" test "$(ls "$dir"/slurm-"${resumed}"_*.out | wc -l)" = 1
    check "--resume: the image is the whole run's" cmp "$dir/s.IMG" "$work/whole/s.IMG"
else
    # The node rendering band 1 goes down part-way: Slurm requeues what ran there, and the
    # bands complete on the other nodes.
    start_render node-down
    until_true 120 part_way 1
    read -r _ node <<<"$(running_element 1)"
    scontrol update NodeName="$node" State=DOWN Reason=morvante-test
    finish_render
    check "a node down: --wait succeeds" test "$status" = 0
    check "a node down: the image is the whole run's" cmp "$dir/s.IMG" "$work/whole/s.IMG"
    again_on=$(scontrol show job "$ARRAY" | awk -v RS= '/Restarts=[1-9]/ {
        match($0, /BatchHost=[^ \n]*/); print substr($0, RSTART + 10, RLENGTH - 10) }' | sort -u)
    check "a node down: band 1 and whatever else ran on $node went again elsewhere ($again_on)" \
        test -n "$again_on" -a -z "$(grep -x "$node" <<<"$again_on")"
    node_down() { sinfo -h -n "$node" -o %T | grep -q '^down'; }
    check "a node down: $node stayed down" node_down
    check "a node down: the report names band 1's tries" grep -q "(${band_files[1]}): whole on try 2" "$dir/driver.err"
fi
echo "$passed passed, 0 failed"
