#!/bin/bash
# Runs ctest and shows what a reader acts on: how far the run is, every test that did not pass
# with its output, and ctest's closing summary. A passing or skipped test only moves the count
# (the summary names the skipped ones). On a terminal the count is one line that updates in
# place; elsewhere (a log) it is a line at every tenth of the run. Exits with ctest's status.
#
# usage: scripts/quiet_ctest.sh CTEST_ARGUMENT...
set -u

if [ -t 1 ]; then terminal=1; else terminal=0; fi
ctest "$@" | awk -v terminal="$terminal" '
    function clearCount() {
        if (shown) printf "\r\033[K"
        shown = 0
    }
    function showCount(    tenth) {
        if (terminal) {
            printf "\rtests: %d/%d done%s\033[K", done, total, \
                failed ? ", " failed " not passed" : ""
            shown = 1
        } else {
            tenth = int(done * 10 / total)
            if (tenth > lastTenth) {
                printf "tests: %d/%d done%s\n", done, total, \
                    failed ? ", " failed " not passed" : ""
                lastTenth = tenth
            }
        }
        fflush()
    }
    BEGIN { shown = 0; done = 0; total = 0; failed = 0; lastTenth = 0 }
    /^ *Start +[0-9]+: / { next }
    /^ *[0-9]+\/[0-9]+ +Test +#[0-9]+: / {
        split($1, count, "/")
        done = count[1] + 0
        total = count[2] + 0
        if ($0 ~ /(   Passed|\*\*\*Skipped) +[0-9.]+ sec$/) {
            showCount()
            next
        }
        failed++
        clearCount()
        line = $0
        gsub(/ \.\.\.+/, " ", line)  # the dots pad every name to the longest one
        print line
        fflush()
        if (terminal) showCount()  # in a log, the output that follows stays under its test
        next
    }
    {
        clearCount()
        print
        fflush()
    }
    END { clearCount() }
'
status=("${PIPESTATUS[@]}")
if [ "${status[1]}" -ne 0 ]; then
    echo "$0: the filter of ctest's output failed" >&2
    exit 1
fi
exit "${status[0]}"
