#!/usr/bin/env bash
# Where a render's time goes: samples of one morvante run (perf record, cpu-clock, call chains)
# sorted into groups by the source file of the code they fall in, not by symbol names, so the
# script keeps working however functions are renamed, split or inlined.
#
# usage: bench/profile.sh [-B PROFILE_BUILD] [-F HZ] [-m] [-l] SCENE [SIZE] [THREADS]
#
#   SCENE          a name such as balls-s4 (../shared/scenes/spd, spd-large or spd-huge's
#                  unpacked copy in /work/scenes-huge) or the path of an .nff file
#   SIZE           render SIZE x SIZE (the resolution line of a scratch copy is rewritten;
#                  default: the file's own)
#   THREADS        morvante's -jN (default 1)
#   -B DIR         the profiling build (default build/profile): the release flags plus -g and
#                  -fno-omit-frame-pointer, configured and brought up to date here
#   -F HZ          sampling frequency (default 999)
#   -m             print one Markdown table row instead of the report
#   -l             also list the functions with most samples (by perf's symbol names)
#
# How a sample is grouped: each address of its call chain is looked up with addr2line -i, which
# gives the source files of the inlined calls at that address, innermost first. The small shared
# helpers (src/scene/vec3.h, walk_state.h, records.h, constants.h) and files outside src/ are
# looked through; the first other file under src/, from the sampled address outward along the
# chain, decides the group:
#   node tests    src/accel/ (hierarchy, bounding volumes, walk programs) and src/scene/walks*
#   object tests  src/primitives/ and src/accel/fan_index*
#   row output    src/output/ (image and band writers, PNG) and src/io/ (the file buffer)
#   shading       the rest of src/render/ (camera, shading, secondary rays, pixel loop, threads)
#   parse         src/input/ and src/scene/scene_arena*
#   rest          anything else (src/run/, the kernel or libraries with no caller of ours)
# A sample is in the tracing phase when any address of its chain lies in src/render/; the
# others are the set-up (parse, bounding, hierarchy build). The tracing groups are shares of
# the tracing samples; the set-up line gives shares of all samples.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/profile
hz=999
markdown=
list=
while getopts B:F:ml option; do
    case $option in
        B) build=$OPTARG ;;
        F) hz=$OPTARG ;;
        m) markdown=1 ;;
        l) list=1 ;;
        *) sed -n '6,15s/^# \{0,1\}//p' "$0" >&2; exit 2 ;;
    esac
done
shift $((OPTIND - 1))
[ $# -ge 1 ] && [ $# -le 3 ] || { sed -n '6,15s/^# \{0,1\}//p' "$0" >&2; exit 2; }
scene=$1
size=${2:-}
threads=${3:-1}
for n in ${size:+"$size"} "$threads" "$hz"; do
    case $n in ''|*[!0-9]*|0) echo "$0: SIZE, THREADS and -F want positive whole numbers" >&2; exit 2 ;; esac
done
command -v perf >/dev/null || { echo "$0: perf not found (apt-get install linux-perf)" >&2; exit 2; }
command -v addr2line >/dev/null || { echo "$0: addr2line not found (apt-get install binutils)" >&2; exit 2; }

shared=$root/../shared
nff=$scene
if [ ! -f "$nff" ]; then
    for dir in "$shared/scenes/spd" "$shared/scenes/spd-large" /work/scenes-huge; do
        if [ -f "$dir/$scene.nff" ]; then nff=$dir/$scene.nff; break; fi
    done
fi
[ -f "$nff" ] || { echo "$0: no scene $scene" >&2; exit 2; }
name=$(basename "$nff" .nff)

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release \
    "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG -g -fno-omit-frame-pointer" \
    -DMORVANTE_TESTS=OFF -DMORVANTE_BENCH=OFF > /dev/null
cmake --build "$build" --target morvante -j 4 > /dev/null
binary=$build/src/morvante

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
trap 'exit 130' INT TERM
if [ -n "$size" ]; then
    sed "s/^resolution.*/resolution $size $size/" "$nff" > "$work/$name.nff"
else
    cp "$nff" "$work/$name.nff"
fi
pixels=$(sed -n 's/^resolution[[:blank:]]*\([0-9]*\)[[:blank:]]*\([0-9]*\).*/\1x\2/p' "$work/$name.nff")

(cd "$work" && perf record -q -e cpu-clock -F "$hz" -g -o perf.data -- \
    "$binary" "$name.nff" "-j$threads" > /dev/null 2> record.err) ||
    { cat "$work/record.err" >&2; echo "$0: the run or perf record failed" >&2; exit 1; }
# One line per frame, "ADDRESS DSO", samples separated by blank lines.
perf script -i "$work/perf.data" -F ip,dso 2> /dev/null |
    sed -e 's/^[[:blank:]]*//' -e 's/ (\(.*\))$/ \1/' > "$work/frames"
awk -v bin="$binary" '$2 == bin { print "0x" $1 }' "$work/frames" | sort -u > "$work/addresses"
# "ADDRESS FILE..." per address, the inlined calls' files innermost first.
addr2line -i -a -e "$binary" < "$work/addresses" |
    awk '/^0x/ { if (line != "") print line; line = $1; next } { sub(/:.*/, ""); line = line " " $0 }
         END { if (line != "") print line }' > "$work/files"
awk -v root="$root/" -v bin="$binary" -v scene="$name" -v pixels="$pixels" -v threads="$threads" \
    -v hz="$hz" -v markdown="$markdown" '
function groupOf(path) {
    if (path ~ /^src\/primitives\// || path ~ /^src\/accel\/fan_index/) return "objects"
    if (path ~ /^src\/accel\// || path ~ /^src\/scene\/walks/) return "nodes"
    if (path ~ /^src\/(output|io)\//) return "output"
    if (path ~ /^src\/render\//) return "shading"
    if (path ~ /^src\/input\// || path ~ /^src\/scene\/scene_arena/) return "parse"
    return "rest"
}
function lookedThrough(path) {
    return path !~ /^src\// || path ~ /^src\/scene\/(vec3|walk_state|records|constants)\.h$/
}
# The files of each address: its group (the first file that decides) and whether any is render/.
FILENAME != "-" {
    address = $1; sub(/^0x0*/, "", address)
    decided = ""; render = 0
    for (i = 2; i <= NF; ++i) {
        path = $i
        if (index(path, root) == 1) path = substr(path, length(root) + 1)
        if (path ~ /^src\/render\//) render = 1
        if (decided == "" && !lookedThrough(path)) decided = groupOf(path)
    }
    group[address] = decided; inRender[address] = render
    next
}
function closeSample() {
    if (frames == 0) return
    ++samples
    if (sampleRender) { ++tracing; ++tracingCount[sampleGroup == "" ? "rest" : sampleGroup] }
    else ++setupCount[sampleGroup == "" ? "rest" : sampleGroup]
    frames = 0; sampleGroup = ""; sampleRender = 0
}
NF == 0 { closeSample(); next }
{
    ++frames
    if ($2 != bin) next
    address = $1; sub(/^0*/, "", address)
    if (sampleGroup == "" && group[address] != "") sampleGroup = group[address]
    if (inRender[address]) sampleRender = 1
}
function share(n, total) { return total == 0 ? "-" : sprintf("%.1f", 100 * n / total) }
END {
    closeSample()
    split("nodes objects shading output parse rest", tracingOrder, " ")
    split("parse nodes rest", setupOrder, " ")
    label["nodes"] = "node tests"; label["objects"] = "object tests"; label["shading"] = "shading"
    label["output"] = "row output"; label["parse"] = "parse"; label["rest"] = "rest"
    setupLabel["parse"] = "parse"; setupLabel["nodes"] = "bounding and hierarchy build"
    setupLabel["rest"] = "rest"
    other = tracingCount["parse"] + tracingCount["rest"]
    setupOther = setupCount["objects"] + setupCount["shading"] + setupCount["output"] + setupCount["rest"]
    if (markdown) {
        printf "| %s | %s | %s | %d | %s | %s | %s | %s | %s | %s | %s | %s | %s |\n", scene, pixels,
            threads, samples, share(tracing, samples), share(tracingCount["nodes"], tracing),
            share(tracingCount["objects"], tracing), share(tracingCount["shading"], tracing),
            share(tracingCount["output"], tracing), share(other, tracing),
            share(setupCount["parse"], samples), share(setupCount["nodes"], samples),
            share(setupOther, samples)
        exit
    }
    printf "%s, %s, -j%s: %d samples at %s Hz, %s %% of them tracing\n", scene, pixels, threads,
        samples, hz, share(tracing, samples)
    printf "tracing (shares of its samples):"
    for (i = 1; i <= 6; ++i) {
        g = tracingOrder[i]
        printf "  %s %s %%", label[g], share(tracingCount[g], tracing)
    }
    printf "\nset-up (shares of all samples):"
    printf "  %s %s %%", setupLabel["parse"], share(setupCount["parse"], samples)
    printf "  %s %s %%", setupLabel["nodes"], share(setupCount["nodes"], samples)
    printf "  %s %s %%\n", setupLabel["rest"], share(setupOther, samples)
}' "$work/files" - < "$work/frames"

if [ -n "$list" ] && [ -z "$markdown" ]; then
    # The leaf function of each sample as perf names it, counted, for a look inside the groups.
    echo "most sampled functions:"
    perf report -i "$work/perf.data" --no-children --sort symbol --stdio 2> /dev/null |
        awk '/^ +[0-9.]+%/ { sub(/[ -]+$/, ""); print "  " $0 }' | head -n 25
fi
