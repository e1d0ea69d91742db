#!/bin/sh
# Checks that every relative link in the Markdown files of the tree names a file or folder that
# exists, and that a link's "#part" names a heading of the Markdown file it points to (the
# anchor GitHub makes of it: lower case, punctuation dropped, blanks as "-"; a repeated heading
# gets "-1", "-2", ...). Links with a scheme (https:, mailto:) are left alone, and so is
# anything inside a code span or a fenced code block. Names each broken link (file:line) and
# exits 1; exits 0 when every link resolves.
#
# usage: scripts/check_links.sh [ROOT]     (ROOT: this checkout; build/ and hidden folders are
#                                          passed over)
set -eu

if [ $# -gt 1 ]; then
    echo "usage: $0 [ROOT]" >&2
    exit 2
fi
if [ $# -eq 0 ]; then
    cd "$(dirname "$0")/.."
    set -- .
fi
root=${1%/}
if [ ! -d "$root" ]; then
    echo "$0: $root is not a folder" >&2
    exit 2
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Every link of FILE as "LINE<tab>TARGET", one a line: inline links and images "](TARGET)",
# their text allowed to run over lines, and reference definitions "[name]: TARGET".
links() {
    LC_ALL=C awk '
        function newlines(text,    copy) {
            copy = text
            return gsub(/\n/, "", copy)
        }
        # The paragraph gathered so far, its code spans blanked (their line ends kept).
        function flush(    text, span, rest, consumed, target) {
            if (paragraph == "") return
            text = paragraph
            while (match(text, /`[^`]*`/)) {
                span = substr(text, RSTART, RLENGTH)
                gsub(/[^\n]/, " ", span)
                text = substr(text, 1, RSTART - 1) span substr(text, RSTART + RLENGTH)
            }
            consumed = 0
            rest = text
            while (match(rest, /\]\([^) \t\n]*/)) {
                target = substr(rest, RSTART + 2, RLENGTH - 2)
                consumed += newlines(substr(rest, 1, RSTART))
                print (start + consumed) "\t" target
                rest = substr(rest, RSTART + RLENGTH)
            }
            paragraph = ""
        }
        /^[ \t]*(```|~~~)/ { flush(); fenced = !fenced; next }
        fenced { next }
        /^[ \t]*$/ { flush(); next }
        /^ ? ? ?\[[^]]+\]:[ \t]*[^ \t]/ {
            flush()
            target = $0
            sub(/^[^]]*\]:[ \t]*/, "", target)
            sub(/[ \t].*$/, "", target)
            print NR "\t" target
            next
        }
        {
            if (paragraph == "") { start = NR; paragraph = $0 }
            else paragraph = paragraph "\n" $0
        }
        END { flush() }
    ' "$1"
}

# The anchors of FILE's headings, one a line, as GitHub makes them.
anchors() {
    LC_ALL=C awk '
        /^[ \t]*(```|~~~)/ { fenced = !fenced; next }
        fenced || !/^#+[ \t]/ { next }
        {
            text = $0
            sub(/^#+[ \t]+/, "", text)
            sub(/[ \t]+#+[ \t]*$/, "", text)
            sub(/[ \t]+$/, "", text)
            text = tolower(text)
            gsub(/[^a-z0-9 _-]/, "", text)
            gsub(/ /, "-", text)
            seen[text]++
            print (seen[text] == 1 ? text : text "-" (seen[text] - 1))
        }
    ' "$1"
}

find "$root" -path "$root/build" -prune -o -path "$root/.*" -prune -o -type f -name '*.md' -print |
    LC_ALL=C sort >"$work/files"
files=0
faults=0
while IFS= read -r file; do
    files=$((files + 1))
    dir=$(dirname "$file")
    links "$file" >"$work/links"
    tab=$(printf '\t')
    while IFS="$tab" read -r line target; do
        case $target in
            [a-zA-Z]*:*) continue ;;  # a scheme: https:, mailto:, ...
        esac
        path=${target%%#*}
        part=
        case $target in *'#'*) part=${target#*#} ;; esac
        where=${file#"$root"/}:$line
        if [ -z "$target" ]; then
            echo "$where: a link with no target"
            faults=$((faults + 1))
            continue
        fi
        if [ -z "$path" ]; then
            resolved=$file
        else
            resolved=$dir/$path
        fi
        if [ ! -e "$resolved" ]; then
            echo "$where: \"$target\": no such file or folder"
            faults=$((faults + 1))
            continue
        fi
        if [ -n "$part" ]; then
            case $resolved in
                *.md)
                    if ! anchors "$resolved" | grep -qxF -- "$part"; then
                        echo "$where: \"$target\": no heading of ${resolved#"$root"/} has the anchor \"#$part\""
                        faults=$((faults + 1))
                    fi
                    ;;
            esac
        fi
    done <"$work/links"
done <"$work/files"

if [ "$faults" -gt 0 ]; then
    echo "$faults broken link$([ "$faults" -eq 1 ] || echo s) in the Markdown files of $root"
    exit 1
fi
echo "every relative link in the $files Markdown files of $root resolves"
