#!/usr/bin/env bash
# morvante-slurm's refusals, which come before anything is submitted and need no Slurm.
# usage: morvante_slurm_arguments_test.sh MORVANTE_SLURM
set -uo pipefail
driver=$1
failed=0
passed=0

# expect STATUS TEXT ARGS...: the driver exits with STATUS and says TEXT on standard error.
expect() {
    local status=$1 text=$2
    shift 2
    local err got
    err=$("$driver" "$@" 2>&1 >/dev/null)
    got=$?
    if [ "$got" = "$status" ] && [[ "$err" == *"$text"* ]]; then
        passed=$((passed + 1))
    else
        echo "FAILED: morvante-slurm $*: status $got (wanted $status), said: $err"
        failed=$((failed + 1))
    fi
}

expect 2 "usage: morvante-slurm"
expect 2 "--tasks takes a number of at least 1" --tasks 0 scene.nff
expect 2 "--tasks takes a number of at least 1" --tasks x scene.nff
expect 2 "--tasks takes a number of at least 1" --tasks=-3 scene.nff
expect 2 "unknown option --frobnicate" --frobnicate scene.nff
expect 2 "leave out -r0:5" scene.nff -bs -r0:5
expect 2 "usage: morvante-slurm" --tasks
expect 0 "" --help
echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
