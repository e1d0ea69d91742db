#!/usr/bin/env bash
# morvante-slurm without a cluster: its refusals, which come before anything is submitted; a
# failed submission, which leaves every file as it was; and the jobs it submits, run here by
# hand from what a stub sbatch recorded, which must name the same files and join into the
# image of one whole run; --resume, which submits only the bands that are not whole.
# usage: morvante_slurm_arguments_test.sh MORVANTE_SLURM MORVANTE MORVANTE_JOIN
set -uo pipefail
driver=$(readlink -f "$1")
export MORVANTE=$(readlink -f "$2") MORVANTE_JOIN=$(readlink -f "$3")
failed=0
passed=0
work=$(mktemp -d "${TMPDIR:-/tmp}/morvante-slurm-arguments.XXXXXX")
trap 'rm -rf "$work"' EXIT

check() {  # check WHAT CONDITION...: counts the condition's outcome under the name WHAT
    local what=$1
    shift
    if "$@"; then
        passed=$((passed + 1))
    else
        echo "FAILED: $what"
        failed=$((failed + 1))
    fi
}

# Stubs: an sbatch that takes each job, keeps its arguments and script, and prints its id
# (from 41 on); an squeue that knows of no job; an srun that runs its command here.
mkdir "$work/stubs" "$work/calls"
cat >"$work/stubs/sbatch" <<STUB
#!/usr/bin/env bash
n=\$(( \$(ls "$work/calls" | grep -c '^args') + 41 ))
printf '%s\n' "\$@" >"$work/calls/args.\$n"
cat >"$work/calls/script.\$n"
echo \$n
STUB
printf '#!/bin/sh\nexit 0\n' >"$work/stubs/squeue"
cat >"$work/stubs/srun" <<'STUB'
#!/usr/bin/env bash
while [ "${1#--}" != "$1" ]; do shift; done
exec "$@"
STUB
mkdir "$work/refusing-stubs"
printf '#!/bin/sh\necho "sbatch: error: Batch job submission failed" >&2\nexit 1\n' \
    >"$work/refusing-stubs/sbatch"
chmod +x "$work"/stubs/* "$work"/refusing-stubs/*
export PATH="$work/stubs:$PATH"

calls() { ls "$work/calls" | grep -c '^args'; }
listing() { (cd "$1" && find . | sort && cat -- * 2>/dev/null | cksum); }

# expect STATUS TEXT ARGS...: exits with STATUS, says TEXT on standard error, submits nothing
# and leaves the directory as it was.
cd "$work"
scene="v
from 0 -8 2
at 0 0 0.5
up 0 0 1
angle 45
hither 1
resolution 12 9
l -5 -10 10
f 0.9 0.3 0.2 0.7 0.3 20 0 1
s 0 0 1 1.2
s 1 -1 0 0.5"
mkdir here
printf '%s\n' "$scene" >here/s.nff
printf 'v\nfrom 0 0 0\nat 0 0 0\n' >here/bad.nff
expect() {
    local status=$1 text=$2
    shift 2
    local before err got
    before=$(listing here)
    err=$(cd here && "$driver" "$@" 2>&1 >/dev/null)
    got=$?
    if [ "$got" = "$status" ] && [[ "$err" == *"$text"* ]] && [ "$(calls)" = 0 ] &&
        [ "$(listing here)" = "$before" ]; then
        passed=$((passed + 1))
    else
        echo "FAILED: morvante-slurm $*: status $got (wanted $status), $(calls) submitted, said: $err"
        failed=$((failed + 1))
    fi
    rm -f "$work"/calls/*
}

expect 2 "usage: morvante-slurm"
expect 2 "--tasks takes a number of at least 1" --tasks 0 s.nff
expect 2 "--tasks takes a number of at least 1" --tasks x s.nff
expect 2 "--tasks takes a number of at least 1" --tasks=-3 s.nff
expect 2 "--tasks takes a number of at least 1" --tasks
expect 2 "--retries takes a number" --retries two s.nff
expect 2 "go alone" --resume --status s.nff
expect 2 "unknown option --frobnicate" --frobnicate s.nff
expect 0 "" --help
# What morvante would refuse, with its message and status; and what it would refuse of a
# band's run.
expect 64 "-j takes a whole number of threads" s.nff -j0
expect 64 "-a takes a whole number of samples" s.nff -a17
expect 64 "leave out -r0:5" s.nff -bs -r0:5
expect 64 "-o -" s.nff -o -
expect 2 "morvante: nothere.nff: No such file or directory" nothere.nff
expect 1 "morvante: bad.nff: line 3" bad.nff
expect 5 "s.nff: names the scene itself" s.nff -o s.nff
expect 3 "morvante: nowhere/x.png: No such file or directory" s.nff -o nowhere/x.png
expect 64 "--cost draws the whole picture's work" s.nff --cost c.png
expect 64 "--check" s.nff --check

# A word morvante ignores is warned of once, and the jobs are submitted.
err=$(cd here && "$driver" s.nff -R0:3 2>&1 >/dev/null)
check "an ignored word is warned of once ($err)" test "$(grep -c 'is not a switch' <<<"$err")" = 1
check "... and the jobs are submitted" test "$(calls)" = 2
rm -f "$work"/calls/*

# sbatch refuses: the earlier image and everything else stay as they were.
echo keep >here/s.IMG
before=$(listing here)
err=$(cd here && PATH="$work/refusing-stubs:$PATH" "$driver" --tasks 4 s.nff 2>&1 >/dev/null)
status=$?
check "a refused submission fails ($status: $err)" \
    test "$status" = 1 -a "${err/sbatch refused the band tasks/}" != "$err"
check "a refused submission leaves every file as it was" test "$(listing here)" = "$before"
check "the earlier image is intact" test "$(cat here/s.IMG)" = keep
rm here/s.IMG

# Runs the band tasks whose ids are given and then the join, as Slurm would, from the scripts
# of the submission in $work/calls; in directory $1.
run_jobs() {
    local dir=$1 array=$2 join=$3 task
    shift 3
    for task in "$@"; do
        (cd "$dir" && SLURM_ARRAY_JOB_ID=$array SLURM_ARRAY_TASK_ID=$task SLURM_CPUS_ON_NODE=2 \
            bash "$work/calls/script.$array" >/dev/null 2>&1) || return 1
    done
    [ -z "$join" ] || (cd "$dir" && bash "$work/calls/script.$join" >/dev/null 2>&1)
}

# The bands and the join agree on every name, with and without -o, for a PNG too, and on the
# size -s asks for: the image is that of one whole run with the same switches, and the bands
# are gone.
names_case=0
for switches in "" "-bs -a2" "-o out/pic.IMG" "-o pic.png -c" "-o out/Poster.PNG" "-s20x14" \
    "-s7x31 -o tall.png"; do
    names_case=$((names_case + 1))
    dir=$work/names$names_case
    mkdir -p "$dir/out" "$dir/whole/out"
    printf '%s\n' "$scene" >"$dir/s.nff"
    cp "$dir/s.nff" "$dir/whole/s.nff"
    read -r -a words <<<"$switches"
    (cd "$dir/whole" && "$MORVANTE" s.nff "${words[@]}" >/dev/null)
    out=$(cd "$dir" && "$driver" --tasks 3 s.nff "${words[@]}")
    image=$(sed -n 's/^join 42 (\(.*\))$/\1/p' <<<"$out")
    check "'$switches': two jobs submitted ($out)" test "$(calls)" = 2 -a -n "$image"
    check "'$switches': the bands' array and the join's dependency" \
        grep -qx -- '--array=0-2' "$work/calls/args.41"
    check "'$switches': the join waits for the bands" \
        grep -qx -- '--dependency=afterok:41' "$work/calls/args.42"
    run_jobs "$dir" 41 42 0 1 2
    check "'$switches': the joined $image is the whole run's" cmp -s "$dir/$image" "$dir/whole/$image"
    check "'$switches': no band is left" test -z "$(find "$dir" -name '*.r0*')"
    rm -f "$work"/calls/*
done

# --resume: bands 0 and 2 of 4 are whole, band 1 is cut short, band 3 is of other switches.
dir=$work/resume
mkdir "$dir"
printf '%s\n' "$scene" >"$dir/s.nff"
(cd "$dir" && "$MORVANTE" s.nff >/dev/null && mv s.IMG whole.IMG)
(cd "$dir" && "$driver" --tasks 4 --keep-bands s.nff >/dev/null)
run_jobs "$dir" 41 "" 0 1 2
(cd "$dir" && "$MORVANTE" s.nff -bb -r6:3 >/dev/null)
band1=$(ls "$dir"/s.r00002-*)
head -c 40 "$band1" >"$dir/cut" && mv "$dir/cut" "$band1"
rm -f "$work"/calls/*
out=$(cd "$dir" && "$driver" --tasks 4 --resume s.nff)
check "--resume submits bands 1 and 3 ($out)" grep -qx -- '--array=1,3' "$work/calls/args.41"
check "--resume says which" grep -qx 'bands 41 (2 of 4 tasks: 1,3)' <<<"$out"
run_jobs "$dir" 41 42 1 3
check "--resume joins the whole run's image" cmp -s "$dir/s.IMG" "$dir/whole.IMG"
# Every band whole: the join alone, waiting for nothing.
(cd "$dir" && "$driver" --tasks 2 --keep-bands s.nff >/dev/null)
rm -f "$dir/s.IMG"
run_jobs "$dir" 43 "" 0 1
rm -f "$work"/calls/*
out=$(cd "$dir" && "$driver" --tasks 2 --resume s.nff)
check "--resume with every band whole submits the join alone ($out)" \
    test "$(calls)" = 1 -a "$(head -n 1 <<<"$out")" = "bands: all 2 whole"
check "... with no dependency" test -z "$(grep -- '--dependency' "$work/calls/args.41")"
run_jobs "$dir" 0 41
check "... and joins the whole run's image" cmp -s "$dir/s.IMG" "$dir/whole.IMG"

echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
