# shellcheck shell=sh
# What each script test here starts with, sourced after `set -eu`: a scratch folder `work`,
# removed on the way out; `fail`, which says why a case failed and counts it; and
# `finish MESSAGE`, which ends the test with status 1 after any failure, else says MESSAGE.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}
finish() {
    [ "$failures" = 0 ] || exit 1
    echo "$*"
}
