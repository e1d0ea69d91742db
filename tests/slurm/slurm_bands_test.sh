#!/usr/bin/env bash
# The bands of a picture rendered as the tasks of a real Slurm job array on a throwaway
# cluster, joined, and compared with one whole run byte for byte; then a band task that fails,
# which must leave no image and make morvante-slurm --wait fail.
#
# usage: slurm_bands_test.sh MORVANTE MORVANTE_JOIN MORVANTE_SLURM SCENE_DIR [NODES]
# With NODES above 1 every slurmd runs in a network namespace of its own, and the bands must
# have been rendered on every node.
# MORVANTE_SLURM_SCENE (a scene file) and MORVANTE_SLURM_SIZE (width and height) choose
# another scene or size than balls-s4 at 1024 x 1024. Exit 77: skipped.
set -euo pipefail

morvante=$(readlink -f "$1")
join=$(readlink -f "$2")
driver=$(readlink -f "$3")
scene_source=${MORVANTE_SLURM_SCENE:-$4/balls-s4.nff}
size=${MORVANTE_SLURM_SIZE:-1024}
bands=8
nodes=${5:-1}

skip() {
    echo "SKIPPED: $*"
    exit 77
}
[ "$(id -u)" = 0 ] || skip "slurmd and munged run as root here, and this is not root"
needed=(munged slurmctld slurmd sbatch scontrol sinfo scancel python3)
[ "$nodes" = 1 ] || needed+=(ip nsenter)
for program in "${needed[@]}"; do
    command -v "$program" >/dev/null || skip "$program not found (apt-get install slurm-wlm munge)"
done
[ -r "$scene_source" ] || skip "$scene_source is absent"

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=slurm_cluster.sh
source "$here/slurm_cluster.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/morvante-slurm.XXXXXX")
finish() {
    cluster_stop
    rm -rf "$work"
}
trap finish EXIT
trap 'exit 130' INT TERM

# Enough CPUs for every band at once, however many nodes share them.
set +e
cluster_start "$work/cluster" $(( (bands + nodes - 1) / nodes )) "$nodes"
up=$?
set -e
[ "$up" != 2 ] || skip "network namespaces cannot be made here"
[ "$up" = 0 ]

mkdir "$work/whole" "$work/bands" "$work/failing"
sed "s/^resolution .*/resolution $size $size/" "$scene_source" >"$work/whole/scene.nff"
cp "$work/whole/scene.nff" "$work/bands/scene.nff"
sed "s/^resolution .*/resolution 64 64/" "$scene_source" >"$work/failing/scene.nff"

# The whole run goes on beside the cluster's tasks.
(cd "$work/whole" && "$morvante" scene.nff -j1 >console.txt) &
whole_pid=$!

export MORVANTE=$morvante MORVANTE_JOIN=$join
started=$(date +%s)
(cd "$work/bands" && "$driver" --tasks "$bands" --wait scene.nff) | tee "$work/driver.txt"
echo "the $bands bands and their join took $(( $(date +%s) - started )) s"
wait "$whole_pid"

grep -q "^bands [0-9]* ($bands tasks)" "$work/driver.txt"
grep -q "^join [0-9]* (scene.IMG)" "$work/driver.txt"
cmp "$work/whole/scene.IMG" "$work/bands/scene.IMG"
echo "the joined image is byte for byte the whole run's ($(stat -c %s "$work/bands/scene.IMG") bytes)"
# A band task's console is the ordinary one.
task_log=$(ls "$work/bands"/slurm-*_0.out)
grep -q "^Thanks for using MORVANTE. Bye." "$task_log"
if [ "$nodes" != 1 ]; then
    array_id=$(sed -n 's/^bands \([0-9]*\) .*/\1/p' "$work/driver.txt")
    hosts=$(scontrol -o show job "$array_id" | tr ' ' '\n' | sed -n 's/^BatchHost=//p' | sort -u)
    echo "the bands ran on: $(echo $hosts)"
    if [ "$(echo "$hosts" | wc -l)" != "$nodes" ]; then
        echo "the bands did not run on all $nodes nodes" >&2
        exit 1
    fi
fi
if ls "$work/bands"/scene.r*.IMG >/dev/null 2>&1; then
    echo "the bands were not removed after the join" >&2
    exit 1
fi

# A band task that exits non-zero: the join must not write an image, and --wait must fail.
cat >"$work/failing/morvante" <<SCRIPT
#!/bin/sh
[ "\$SLURM_ARRAY_TASK_ID" = 3 ] && exit 3
exec "$morvante" "\$@"
SCRIPT
chmod +x "$work/failing/morvante"
echo stale >"$work/failing/scene.IMG"  # an image of an earlier run
set +e
(cd "$work/failing" && MORVANTE=$work/failing/morvante "$driver" --tasks 4 --wait scene.nff \
    -bs) >"$work/failing.txt" 2>&1
status=$?
set -e
cat "$work/failing.txt"
if [ "$status" = 0 ]; then
    echo "morvante-slurm --wait succeeded although a band task failed" >&2
    exit 1
fi
grep -q "a band task of job [0-9]* failed" "$work/failing.txt"
if [ -e "$work/failing/scene.IMG" ]; then
    echo "an image is left although a band task failed" >&2
    exit 1
fi
echo "a failed band task: no image, and morvante-slurm --wait exited $status"
echo "1 passed, 0 failed"
