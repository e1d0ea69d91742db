#!/bin/sh
# Writes every figure the README and the pages in docs/ quote, from real runs and from the
# tables in bench/README.md, so that a re-run refreshes them. A figure stands between the lines
#
#     <!-- figures:NAME -->
#     <!-- /figures -->
#
# and this script replaces what is between them with figure NAME, leaving the rest of the file
# as it is. Only the figures the files hold are made. The figures:
#
#   console       the console of morvante examples/gallery.nff, as a UTF-8 terminal shows it
#   verbose       the statistics of -v on the same run
#   run           the two side by side, as an HTML table
#   cost-scale    the scale --cost prints on the same scene
#   examples      each example scene's size, objects and wall time, on every CPU and on one
#   bounding      each example scene in every bounding mode, with and without --chain-walk
#   samples       what -a4 costs against -a1 on the gallery
#   speed         a summary of bench/README.md's first table against POV-Ray
#   tree          the map of the tree: the files of src/ by folder, in the include layers' order
#
# Times are the medians of ROUNDS wall times, the commands alternating; they are the machine's
# of the day, and never asserted by a test.
#
# usage: scripts/readme_figures.sh [-B BUILD_DIR] [-n ROUNDS] [FILE...]
#        (BUILD_DIR: build/release; ROUNDS: 5; FILE: README.md and docs/*.md)
set -eu

usage() {
    echo "usage: $0 [-B BUILD_DIR] [-n ROUNDS] [FILE...]" >&2
    exit 2
}
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/release
rounds=5
while getopts B:n: option; do
    case $option in
        B) build=$(cd "$OPTARG" && pwd) ;;
        n) rounds=$OPTARG ;;
        *) usage ;;
    esac
done
shift $((OPTIND - 1))
case $rounds in '' | *[!0-9]* | 0) usage ;; esac
if [ $# -eq 0 ]; then
    set -- "$root/README.md" "$root"/docs/*.md
fi
morvante=$build/src/morvante
examples=$root/examples

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/figures" "$work/scenes"
cp "$examples"/*.nff "$work/scenes/"

fail() {
    echo "$0: $*" >&2
    exit 1
}

# The names of the figures the files hold, each once.
wanted=$(sed -n 's/^<!-- figures:\([a-z-]*\) -->$/\1/p' "$@" | sort -u)
[ -n "$wanted" ] || fail "no <!-- figures:NAME --> line in $*"
case " $(echo "$wanted" | tr '\n' ' ')" in
    *" console "* | *" verbose "* | *" run "* | *" cost-scale "* | *" examples "* | *" bounding "* | *" samples "*)
        [ -x "$morvante" ] || fail "$morvante is missing: build first (make programs)" ;;
esac

# run SCENE [SWITCH...]: morvante in the scenes' folder; its console in console.txt, its
# standard error in stderr.txt.
run() {
    (cd "$work/scenes" && "$morvante" "$@" >"$work/console.txt" 2>"$work/stderr.txt") ||
        fail "morvante $* failed: $(cat "$work/stderr.txt")"
}

# seconds SCENE [SWITCH...]: the wall time of one run, in seconds.
seconds() {
    began=$(date +%s%N)
    run "$@"
    ended=$(date +%s%N)
    echo "$began $ended" | awk '{ printf "%.3f\n", ($2 - $1) / 1e9 }'
}

# median FILE: the median of the numbers in FILE, one a line.
median() {
    sort -g "$1" | awk '{ v[NR] = $1 } END {
        if (NR % 2) printf "%.3f\n", v[(NR + 1) / 2]
        else printf "%.3f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# timed NAME: the median wall time of the commands that time_round gave NAME.
timed() { median "$work/times.$1"; }

# time_round NAME SCENE [SWITCH...]: one more wall time of that command for timed NAME.
# (Shell variables are global: the ones here are named apart from the callers' loops.)
time_round() {
    key=$1
    shift
    seconds "$@" >>"$work/times.$key"
}

# The value of the line "NAME: VALUE" of the statistics in stderr.txt.
statistic() { sed -n "s/^$1: //p" "$work/stderr.txt"; }

fence() { echo '```'; }

# The example scenes' names, without ".nff".
scene_names() {
    for scene in "$work"/scenes/*.nff; do basename "$scene" .nff; done
}

figure_console() {
    run gallery.nff
    fence
    # The rule byte of code page 437, 0xF9, as a UTF-8 terminal shows it.
    tr -d '\r' <"$work/console.txt" | LC_ALL=C sed "s/$(printf '\371')/∙/g"
    fence
}

# The console and the statistics of one run of -v side by side, as an HTML table of two
# preformatted cells.
figure_run() {
    run gallery.nff -v
    escape() { sed 's/&/\&amp;/g; s/</\&lt;/g; s/>/\&gt;/g'; }
    echo '<table><tr><th>standard output</th><th>standard error</th></tr><tr><td><pre>'
    tr -d '\r' <"$work/console.txt" | LC_ALL=C sed "s/$(printf '\371')/∙/g" | escape
    echo '</pre></td><td><pre>'
    escape <"$work/stderr.txt"
    echo '</pre></td></tr></table>'
}

figure_verbose() {
    run gallery.nff -v
    fence
    cat "$work/stderr.txt"
    fence
}

figure_cost_scale() {
    run gallery.nff --cost cost.png
    fence
    cat "$work/stderr.txt"
    fence
}

# Each example's picture and objects, then its wall time on every CPU it may use and on one.
figure_examples() {
    names=$(scene_names)
    round=0
    while [ "$round" -lt "$rounds" ]; do
        for name in $names; do
            time_round "$name-all" "$name.nff"
            time_round "$name-one" "$name.nff" -j1
        done
        round=$((round + 1))
    done
    run gallery.nff -v
    threads=$(statistic threads)
    echo "| Scene | Pixels | Objects | Lights | Bounding spheres | Bounding boxes |" \
        "$threads threads s | 1 thread s |"
    echo "|---|---|---|---|---|---|---|---|"
    for name in $names; do
        run "$name.nff" -v
        echo "| $name.nff | $(statistic picture | tr -d ' ') | $(statistic objects) |" \
            "$(statistic lights) | $(statistic 'bounding spheres') |" \
            "$(statistic 'bounding boxes') | $(timed "$name-all") | $(timed "$name-one") |"
    done
    echo
    echo "Wall times of \`morvante NAME.nff\` and \`morvante NAME.nff -j1\`, medians of $rounds" \
        "rounds, on a machine where the default is $threads threads."
}

# Each example in each bounding mode on one thread, with the accelerated walks and the chain.
figure_bounding() {
    names=$(scene_names)
    modes="-bn -bs -bb default"
    round=0
    while [ "$round" -lt "$rounds" ]; do
        for name in $names; do
            for mode in $modes; do
                switch=$mode
                [ "$mode" = default ] && switch=
                # shellcheck disable=SC2086  # no switch is no word
                time_round "$name$mode" "$name.nff" $switch -j1
                # shellcheck disable=SC2086
                time_round "$name$mode-chain" "$name.nff" $switch -j1 --chain-walk
            done
        done
        round=$((round + 1))
    done
    echo "| Scene | Walks | \`-bn\` s | \`-bs\` s | \`-bb\` s | default s |"
    echo "|---|---|---|---|---|---|"
    for name in $names; do
        for walk in accelerated chain; do
            line="| $name.nff | $walk |"
            [ "$walk" = chain ] && line="| | \`--chain-walk\` |"
            for mode in $modes; do
                suffix=
                [ "$walk" = chain ] && suffix=-chain
                line="$line $(timed "$name$mode$suffix") |"
            done
            echo "$line"
        done
    done
    echo
    echo "Wall times of \`morvante NAME.nff SWITCH -j1\`, medians of $rounds rounds."
}

figure_samples() {
    round=0
    while [ "$round" -lt "$rounds" ]; do
        time_round a1 gallery.nff -j1
        time_round a4 gallery.nff -j1 -a4
        round=$((round + 1))
    done
    a1=$(timed a1)
    a4=$(timed a4)
    echo "On one thread \`morvante gallery.nff -a4\` takes $a4 s against $a1 s without it," \
        "$(echo "$a4 $a1" | awk '{ printf "%.1f", $1 / $2 }') times as long (medians of" \
        "$rounds rounds)."
}

# The first table of bench/README.md with a column "POV-Ray / morvante": for each thread count,
# the range and median of its ratios over the scenes without a note (those every program
# traces alike), and whether every image was the same.
figure_speed() {
    bench=$root/bench/README.md
    [ -f "$bench" ] || fail "$bench is missing"
    LC_ALL=C awk '
        function trim(s) { gsub(/^[ \t]+|[ \t]+$/, "", s); return s }
        function anchor(text) {
            text = tolower(text)
            gsub(/[^a-z0-9 _-]/, "", text)
            gsub(/ /, "-", text)
            return text
        }
        function cells(line, out,    n, i, parts) {
            line = trim(line)
            sub(/^\|/, "", line)
            sub(/\|$/, "", line)
            n = split(line, parts, "|")
            for (i = 1; i <= n; i++) out[i] = trim(parts[i])
            return n
        }
        function range(key,    n, i, j, t, list, mid) {
            n = count[key]
            if (n == 0) return "-"
            for (i = 1; i <= n; i++) list[i] = value[key, i]
            for (i = 2; i <= n; i++) {
                t = list[i]
                for (j = i - 1; j >= 1 && list[j] > t; j--) list[j + 1] = list[j]
                list[j + 1] = t
            }
            mid = (n % 2) ? list[(n + 1) / 2] : (list[n / 2] + list[n / 2 + 1]) / 2
            return sprintf("%.2f to %.2f, median %.2f", list[1], list[n], mid)
        }
        /^#+ / && !inTable && !done { heading = $0; sub(/^#+ /, "", heading) }
        /^Measured / && !inTable && !done { measured = $0 }
        /^\|/ && !inTable && !done {
            n = cells($0, head)
            for (i = 1; i <= n; i++) column[head[i]] = i
            if ("POV-Ray / morvante" in column && "Threads" in column) {
                inTable = 1
                getline  # the rule under the header
                next
            }
            delete column
        }
        inTable && /^\|/ {
            cells($0, row)
            threads = row[column["Threads"]]
            if (!(threads in seen)) { seen[threads] = 1; order[++kinds] = threads }
            rows[threads]++
            scenes[row[column["Scene"]]] = 1
            pixels = row[column["Pixels"]]
            if ("Same image" in column && row[column["Same image"]] != "yes") differ++
            if ("Note" in column && row[column["Note"]] != "") { noted[row[column["Scene"]]] = 1; next }
            for (c = 1; c <= 3; c++) {
                name = ratio[c]
                if (!(name in column)) continue
                v = row[column[name]]
                if (v !~ /^[0-9.]+$/) continue
                count[threads, c]++
                value[threads, c, count[threads, c]] = v + 0
            }
            next
        }
        inTable { inTable = 0; done = 1 }
        BEGIN {
            ratio[1] = "POV trace / tracing"; what[1] = "POV-Ray'\''s trace time / morvante'\''s tracing time"
            ratio[2] = "POV-Ray / morvante"; what[2] = "POV-Ray'\''s wall time / morvante'\''s"
            ratio[3] = "morvante / Embree"; what[3] = "morvante'\''s rays per second / the Embree reference'\''s"
        }
        END {
            if (!kinds) { print "no table with a column \"POV-Ray / morvante\"" > "/dev/stderr"; exit 1 }
            for (s in scenes) all++
            for (s in noted) notes++
            sub(/^Measured /, "", measured)
            sub(/ on .*/, "", measured)
            printf "From the table [%s](bench/README.md#%s)", heading, anchor(heading)
            if (measured != "") printf " (measured %s)", measured
            printf ", at %s, over the %d of its %d scenes that every program traces alike (the rows without a note):\n\n", pixels, all - notes, all
            line = "| Ratio |"
            rule = "|---|"
            for (k = 1; k <= kinds; k++) {
                label = order[k] == "1" ? "1 thread" : order[k] " threads"
                line = line " " label " |"
                rule = rule "---|"
            }
            print line
            print rule
            for (c = 1; c <= 3; c++) {
                if (!(ratio[c] in column)) continue
                line = "| " what[c] " |"
                for (k = 1; k <= kinds; k++) line = line " " range(order[k] SUBSEP c) " |"
                print line
            }
            printf "\nAbove 1 in the first two rows, morvante is the faster. "
            if (differ) printf "%d rows of the table found images that differ.\n", differ
            else printf "On every scene, every image at every thread count was the same file.\n"
        }
    ' "$bench" || fail "no summary of $bench"
}

# The folders of src/ in the layers of scripts/check_includes.sh, top down, each with its
# files' names; then the other folders.
figure_tree() {
    layers=$(sed -n "/^layers='/,/^'/p" "$root/scripts/check_includes.sh" | sed '1d;$d')
    [ -n "$layers" ] || fail "no layer table in scripts/check_includes.sh"
    listed=
    others="tools tests bench fuzz examples docs scripts"
    fence
    for folder in $layers; do
        listed="$listed $folder"
        (cd "$root/src/$folder" && ls) | sed 's/\..*$//' | sort -u |
            awk -v folder="src/$folder/" '
                { if (length(line) + length($0) + 1 > 83 && line != "") { lines[++n] = line; line = "" }
                  line = line (line == "" ? "" : " ") $0 }
                END {
                    lines[++n] = line
                    for (i = 1; i <= n; i++) printf "%-17s%s\n", (i == 1 ? folder : ""), lines[i]
                }'
    done
    for folder in "$root"/src/*/; do
        folder=$(basename "$folder")
        case " $listed " in *" $folder "*) ;; *) fail "src/$folder/ is in no layer of scripts/check_includes.sh" ;; esac
    done
    for folder in "$root"/*/; do
        folder=$(basename "$folder")
        case " build src $others " in *" $folder "*) ;; *) fail "the folder $folder/ has no line in the map of $0" ;; esac
    done
    cat <<'EOF'
tools/           morvante-png, morvante-join, morvante-slurm    examples/  the example scenes
tests/           a suite per source folder, e2e/ for the built programs, support/, slurm/, scripts/
bench/, fuzz/    benchmarks, fuzz targets       docs/, scripts/  these pages; the checks, the figures
EOF
    fence
}

for name in $wanted; do
    case $name in
        console | verbose | run | cost-scale | examples | bounding | samples | speed | tree) ;;
        *) fail "no figure named \"$name\"" ;;
    esac
    echo "making figure $name" >&2
    "figure_$(echo "$name" | tr - _)" >"$work/figures/$name"
done

# Each file with the lines between its markers replaced by the figure the marker names.
for file in "$@"; do
    grep -q '^<!-- figures:' "$file" || continue
    awk -v figures="$work/figures" '
        /^<!-- figures:[a-z-]* -->$/ {
            if (inside) { print FILENAME ":" NR ": a figure starts inside another" > "/dev/stderr"; exit 1 }
            print
            name = $0
            sub(/^<!-- figures:/, "", name)
            sub(/ -->$/, "", name)
            while ((getline line < (figures "/" name)) > 0) print line
            close(figures "/" name)
            inside = 1
            next
        }
        /^<!-- \/figures -->$/ { inside = 0; print; next }
        !inside { print }
        END { if (inside) { print FILENAME ": a figure is not closed by <!-- /figures -->" > "/dev/stderr"; exit 1 } }
    ' "$file" >"$work/rewritten" || fail "$file is left as it was"
    if cmp -s "$work/rewritten" "$file"; then
        echo "unchanged: ${file#"$root"/}" >&2
    else
        cat "$work/rewritten" >"$file"
        echo "rewrote: ${file#"$root"/}" >&2
    fi
done
