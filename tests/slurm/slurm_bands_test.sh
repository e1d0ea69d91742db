#!/usr/bin/env bash
# The bands of a picture rendered as the tasks of a real Slurm job array on a throwaway
# cluster, joined, and compared with one whole run byte for byte; then with -o naming an
# image elsewhere, a PNG, and a size of -s, each joined file byte for byte what morvante
# writes with the same switches.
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
# Enough CPUs for every band at once, however many nodes share them.
cpus=$(( (bands + nodes - 1) / nodes ))
[ -r "$scene_source" ] || { echo "SKIPPED: $scene_source is absent"; exit 77; }
# shellcheck source=slurm_test_setup.sh
source "$(dirname "$0")/slurm_test_setup.sh"

mkdir "$work/whole" "$work/bands" "$work/named"
sed "s/^resolution .*/resolution $size $size/" "$scene_source" >"$work/whole/scene.nff"
cp "$work/whole/scene.nff" "$work/bands/scene.nff"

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

# -o: the tasks' bands and the join take its name, and a PNG is a PNG.
sed "s/^resolution .*/resolution 96 64/" "$scene_source" >"$work/named/scene.nff"
mkdir "$work/named/out" "$work/named/reference"
for image in out/picture.IMG picture.png; do
    (cd "$work/named" && "$morvante" scene.nff -bs -o "reference/${image#out/}" >/dev/null)
    (cd "$work/named" && "$driver" --tasks 3 --wait scene.nff -bs -o "$image") >"$work/named.txt"
    grep -q "^join [0-9]* ($image)" "$work/named.txt"
    cmp "$work/named/$image" "$work/named/reference/${image#out/}"
    echo "-o $image: byte for byte what morvante -o $image writes"
done
# -s: the bands share the rows of the size asked for.
(cd "$work/named" && "$morvante" scene.nff -s64x48 -o reference/sized.IMG >/dev/null)
(cd "$work/named" && "$driver" --tasks 3 --wait scene.nff -s64x48 -o sized.IMG) >"$work/named.txt"
cmp "$work/named/sized.IMG" "$work/named/reference/sized.IMG"
echo "-s64x48: byte for byte what morvante -s64x48 writes"
echo "4 passed, 0 failed"
