#!/bin/sh
# Checks that every include in the source tree points down the layers: a file may include its
# own folder and any folder on a lower line of the table below, nothing else. Names each
# include that points up or sideways (file:line) and exits 1; exits 0 when all point down.
#
# usage: scripts/check_includes.sh [SOURCE_DIR]     (SOURCE_DIR: src/ of this checkout)
set -eu

# The layers, top to bottom. Folders on one line are siblings: neither includes the other.
layers='
run
input render
output
accel
primitives
scene
io
'

if [ $# -gt 1 ]; then
    echo "usage: $0 [SOURCE_DIR]" >&2
    exit 2
fi
if [ $# -eq 0 ]; then
    cd "$(dirname "$0")/.."
    set -- src
fi
src=$1
if [ ! -d "$src" ]; then
    echo "$0: $src is not a folder" >&2
    exit 2
fi
src=${src%/}

find "$src" -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' -o -name '*.cc' \
    -o -name '*.in' -o -name '*.inc' \) | LC_ALL=C sort |
awk -v src="$src" -v layers="$layers" '
    BEGIN {
        rows = split(layers, row, "\n")
        level = 0
        for (r = 1; r <= rows; r++) {
            n = split(row[r], names, " ")
            if (n == 0) continue
            level++
            for (i = 1; i <= n; i++) rank[names[i]] = level
        }
        # What a folder may include, for the messages: its own folder and every lower one.
        for (f in rank) {
            allowed[f] = f
            for (r = rank[f] + 1; r <= level; r++)
                for (g in rank)
                    if (rank[g] == r) allowed[f] = allowed[f] ", " g
        }
        faults = 0
        files = 0
    }
    function folderOf(relative,    slash) {
        slash = index(relative, "/")
        return slash == 0 ? "" : substr(relative, 1, slash - 1)
    }
    function exists(path,    line, status) {
        status = (getline line < path)
        close(path)
        return status >= 0
    }
    # Joins DIR and a relative PATH, folding "." and "..": "" when it climbs out of the tree.
    function resolve(dir, path,    parts, n, i, out, depth, k, result) {
        n = split(dir "/" path, parts, "/")
        depth = 0
        for (i = 1; i <= n; i++) {
            if (parts[i] == "" || parts[i] == ".") continue
            if (parts[i] == "..") {
                if (depth == 0) return ""
                depth--
                continue
            }
            out[++depth] = parts[i]
        }
        result = ""
        for (k = 1; k <= depth; k++) result = result (k > 1 ? "/" : "") out[k]
        return result
    }
    function fault(where, text) {
        print where ": " text
        faults++
    }
    {
        file = $0
        relative = substr(file, length(src) + 2)
        own = folderOf(relative)
        files++
        if (own == "") {
            fault(file, "lies outside the layer folders")
            next
        }
        if (!(own in rank)) {
            fault(file, "folder \"" own "\" is not in the layer table of scripts/check_includes.sh")
            next
        }
        dir = relative
        sub(/\/[^\/]*$/, "", dir)
        number = 0
        while ((status = (getline text < file)) > 0) {
            number++
            if (text !~ /^[ \t]*#[ \t]*include[ \t]*["<]/) continue
            quoted = text ~ /^[ \t]*#[ \t]*include[ \t]*"/
            included = text
            sub(/^[ \t]*#[ \t]*include[ \t]*["<]/, "", included)
            sub(/[">].*$/, "", included)
            if (included ~ /^\.\.?\//) {
                target = resolve(dir, included)
            } else if (folderOf(included) in rank) {
                target = included
            } else if (quoted && exists(src "/" dir "/" included)) {
                target = dir "/" included
            } else if (quoted) {
                fault(file ":" number, "includes \"" included "\", which names no folder of " \
                    src "/ (includes are written from " src "/)")
                continue
            } else {
                continue  # a system header
            }
            # A system header that happens to share a folder name stays out of it.
            if (!quoted && !exists(src "/" target)) continue
            to = folderOf(target)
            if (target == "" || !(to in rank)) {
                fault(file ":" number, "includes \"" included "\", outside the layer folders")
            } else if (to != own && rank[to] <= rank[own]) {
                fault(file ":" number, "includes \"" included "\": " own " may include only " \
                    allowed[own] " (" (rank[to] < rank[own] ? "this points up" : \
                    "this points sideways") ")")
            }
        }
        close(file)
        if (status < 0) fault(file, "cannot be read")
    }
    END {
        if (faults > 0) {
            print faults " include" (faults == 1 ? "" : "s") " out of line in " src "/"
            exit 1
        }
        print "every include in the " files " files of " src "/ points down"
    }
'
