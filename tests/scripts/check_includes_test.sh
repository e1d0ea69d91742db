#!/bin/sh
# scripts/check_includes.sh on small trees: one where every folder includes its own and every
# lower layer passes, with and without output/; then one include out of line per case, which
# must fail naming that file and line and nothing else.
# usage: check_includes_test.sh CHECK_INCLUDES_SCRIPT
set -eu
check=$1
. "$(dirname "$0")/test_frame.sh"

# Every include that points down: each folder includes its own header and every lower layer's,
# and a system header that shares a folder's name is left alone.
layers="run input render output accel primitives scene io"
lower() {
    case $1 in
        run) echo "input render output accel primitives scene io" ;;
        input | render) echo "output accel primitives scene io" ;;
        output) echo "accel primitives scene io" ;;
        accel) echo "primitives scene io" ;;
        primitives) echo "scene io" ;;
        scene) echo "io" ;;
        io) echo "" ;;
    esac
}
goodTree() {
    tree=$1
    shift
    for folder in "$@"; do
        mkdir -p "$tree/$folder"
        : >"$tree/$folder/own.h"
        {
            echo "#include \"$folder/own.h\""
            echo "#include \"own.h\""
            echo "#include <vector>"
            echo "#include <io/not_ours.h>"
            for below in $(lower "$folder"); do
                case " $* " in *" $below "*) echo "#include \"$below/own.h\"" ;; esac
            done
        } >"$tree/$folder/file.cpp"
    done
}

goodTree "$work/all" $layers
sh "$check" "$work/all" >"$work/out" 2>&1 || fail "a tree that includes only downwards: $(cat "$work/out")"
goodTree "$work/no-output" run input render accel primitives scene io
sh "$check" "$work/no-output" >"$work/out" 2>&1 ||
    fail "a tree with no output/: $(cat "$work/out")"

# name | file in the tree | its include line | what the report must say
while IFS='|' read -r name file include expected; do
    [ -n "$name" ] || continue
    tree=$work/$name
    goodTree "$tree" $layers
    mkdir -p "$(dirname "$tree/$file")"
    printf '// first line\n%s\n' "$include" >>"$tree/$file"
    line=$(wc -l <"$tree/$file")
    status=0
    sh "$check" "$tree" >"$work/out" 2>&1 || status=$?
    reported=$(grep -c "^$tree/" "$work/out" || true)
    if [ "$status" != 1 ]; then
        fail "$name: exit status $status, expected 1"
    elif ! grep -q "^$tree/$file:$line: .*$expected" "$work/out"; then
        fail "$name: no report of $file:$line saying \"$expected\": $(cat "$work/out")"
    elif [ "$reported" != 1 ]; then
        fail "$name: $reported reports, expected only $file:$line: $(cat "$work/out")"
    fi
done <<'EOF'
renderIncludesRun|render/a.cpp|#include "run/own.h"|points up
ioIncludesScene|io/a.h|#include "scene/own.h"|points up
outputIncludesRender|output/a.cpp|#include "render/own.h"|points up
accelIncludesOutput|accel/a.cpp|#include "output/own.h"|points up
inputIncludesRender|input/a.cpp|#include "render/own.h"|points sideways
renderIncludesInput|render/a.h|#include "input/own.h"|points sideways
spacedDirective|primitives/a.cpp|  #  include   "accel/own.h"|points up
relativeUpwards|scene/a.cpp|#include "../primitives/own.h"|points up
angledOwnHeader|io/b.cpp|#include <render/own.h>|points up
climbsOutOfTheTree|run/a.cpp|#include "../../elsewhere.h"|outside the layer folders
namesNoFolder|accel/a.cpp|#include "missing.h"|names no folder
EOF

# A folder the table does not know is refused, as is a file outside every folder.
goodTree "$work/unknown" $layers
mkdir "$work/unknown/extra"
echo '#include "io/own.h"' >"$work/unknown/extra/x.cpp"
: >"$work/unknown/loose.cpp"
status=0
sh "$check" "$work/unknown" >"$work/out" 2>&1 || status=$?
[ "$status" = 1 ] || fail "an unknown folder: exit status $status, expected 1"
grep -q "^$work/unknown/extra/x.cpp: folder \"extra\" is not in the layer table" "$work/out" ||
    fail "an unknown folder is not named: $(cat "$work/out")"
grep -q "^$work/unknown/loose.cpp: lies outside the layer folders" "$work/out" ||
    fail "a file outside every folder is not named: $(cat "$work/out")"

finish "check_includes.sh: every case as expected"
