#!/bin/sh
# Lists the tests of the last ctest run in BUILD_DIR that skipped, each with the reason it gave
# (a missing tool names the tool), since ctest's summary shows only their names. A GoogleTest
# case gives its reason after "Skipped"; a script test prints a line "skipped: REASON".
# usage: tests/skipped_tests.sh BUILD_DIR
set -eu
log=$1/Testing/Temporary/LastTest.log
[ -f "$log" ] || exit 0
awk '
    /^[0-9]+\/[0-9]+ Test: / { test = substr($0, index($0, ": ") + 2); next }
    /^\[ RUN      \] / { name = substr($0, 14); next }
    /: Skipped$/ { wanted = 1; next }
    wanted { reason = $0; if (reason == "" || reason ~ /^\[/) reason = "(no reason given)";
             print "  " name ": " reason; wanted = 0; next }
    tolower(substr($0, 1, 9)) == "skipped: " { print "  " test ": " substr($0, 10) }
' "$log" | sort > "$log.skipped"
if [ -s "$log.skipped" ]; then
    echo "Skipped, and why:"
    cat "$log.skipped"
fi
rm -f "$log.skipped"
