#!/bin/sh
# scripts/quiet_ctest.sh and tests/skipped_tests.sh on a small CTest project of their own: a
# passing test's name and output stay hidden, a failing test shows its line and its output, the
# summary stays and the status is ctest's; a skipped script test is listed with its reason.
# usage: quiet_ctest_test.sh SOURCE_DIR
set -eu
source=$1
. "$(dirname "$0")/test_frame.sh"

project() {
    mkdir -p "$work/$1"
    {
        echo "cmake_minimum_required(VERSION 3.25)"
        echo "project(quiet NONE)"
        echo "enable_testing()"
        cat
    } >"$work/$1/CMakeLists.txt"
    cmake -S "$work/$1" -B "$work/$1/build" >/dev/null
}
# Runs the quiet ctest in project $1's build tree; the output goes to $work/$1.out.
quiet() {
    status=0
    (cd "$work/$1/build" && bash "$source/scripts/quiet_ctest.sh" --output-on-failure -j 2) \
        >"$work/$1.out" 2>&1 || status=$?
}

project passing <<'EOF'
foreach(i RANGE 1 30)
    add_test(NAME Passing.Case${i} COMMAND sh -c "echo passing output ${i}")
endforeach()
EOF
quiet passing
out=$work/passing.out
[ "$status" = 0 ] || fail "all passing: status $status"
! grep -q "Passing.Case" "$out" || fail "a passing test is named: $(cat "$out")"
! grep -q "passing output" "$out" || fail "a passing test's output is shown"
grep -q "^100% tests passed, 0 tests failed out of 30" "$out" || fail "no summary: $(cat "$out")"
grep -q "^tests: 30/30 done$" "$out" || fail "no closing count: $(cat "$out")"
lines=$(wc -l <"$out")
[ "$lines" -le 20 ] || fail "30 passing tests take $lines lines: $(cat "$out")"

project mixed <<'EOF'
add_test(NAME Mixed.Passes COMMAND sh -c "echo passing output")
add_test(NAME Mixed.Fails COMMAND sh -c "echo first line of the failure; echo second line >&2; exit 1")
add_test(NAME Mixed.Crashes COMMAND sh -c "kill -SEGV $$")
add_test(NAME Mixed.Skips COMMAND sh -c "echo skipped: no such tool here; exit 77")
set_tests_properties(Mixed.Skips PROPERTIES SKIP_RETURN_CODE 77)
EOF
quiet mixed
out=$work/mixed.out
[ "$status" = 8 ] || fail "with failures: status $status, expected ctest's 8"
! grep -q "Mixed.Passes" "$out" || fail "the passing test is named: $(cat "$out")"
grep -q "Test #2: Mixed.Fails \*\*\*Failed" "$out" || fail "the failure is not shown: $(cat "$out")"
grep -A2 "Mixed.Fails \*\*\*Failed" "$out" | grep -q "first line of the failure" ||
    fail "the failure's output does not follow its line: $(cat "$out")"
grep -q "^second line$" "$out" || fail "the failure's standard error is not shown"
grep -q "Mixed.Crashes \*\*\*Exception: SegFault" "$out" || fail "the crash is not shown"
grep -q "^The following tests FAILED:" "$out" || fail "no list of failures: $(cat "$out")"
skipped=$(sh "$source/tests/skipped_tests.sh" "$work/mixed/build")
[ "$skipped" = "Skipped, and why:
  Mixed.Skips: no such tool here" ] || fail "the skipped test is listed as: $skipped"

finish "quiet_ctest.sh and skipped_tests.sh: every case as expected"
