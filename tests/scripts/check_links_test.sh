#!/bin/sh
# scripts/check_links.sh on a small tree: one whose every link resolves passes (files, folders,
# images, anchors with punctuation and repeats, link text over two lines, reference links, and
# broken links inside code, which are not links); then one broken link per case, which must
# fail naming that file and line and nothing else.
# usage: check_links_test.sh CHECK_LINKS_SCRIPT
set -eu
check=$1
. "$(dirname "$0")/test_frame.sh"

goodTree() {
    tree=$1
    mkdir -p "$tree/docs/pictures" "$tree/build" "$tree/.hidden"
    : >"$tree/docs/p.png"
    cat >"$tree/README.md" <<'EOF'
# Top

## Quick start

See [the page](docs/a.md), [its folder](docs/pictures/) and ![a picture](docs/p.png).
A heading of the page: [speed](docs/a.md#speed-against-pov-ray), a repeated one
[usage, again](docs/a.md#usage-1), one with a file name [table](docs/a.md#bench_tablesh),
and this page's own [section](#the-b--c-section). A link whose text runs over
two lines: [the page
itself](docs/a.md). Elsewhere: [a site](https://example.org/nothere.md), [mail](mailto:x@y).

## The `b` & c section

Code is no link: `[x](nothere.md)` and

```
[y](nothere.md) and ![z](none.png)
```

[ref]: docs/a.md#usage
EOF
    cat >"$tree/docs/a.md" <<'EOF'
# Page

Back [up](../README.md#quick-start).

## Speed against POV-Ray

## Usage

## Usage

## bench_table.sh

~~~
# Not a heading
~~~
EOF
    # Neither build/ nor a hidden folder is read.
    echo '[broken](gone.md)' >"$tree/build/notes.md"
    echo '[broken](gone.md)' >"$tree/.hidden/notes.md"
}

goodTree "$work/good"
sh "$check" "$work/good" >"$work/out" 2>&1 || fail "a tree whose links all resolve: $(cat "$work/out")"
grep -q "the 2 Markdown files" "$work/out" || fail "the good tree's files are not counted as 2: $(cat "$work/out")"

# name | file | its added lines (\n between) | the line of the link | what the report must say
while IFS='|' read -r name file added line expected; do
    [ -n "$name" ] || continue
    tree=$work/$name
    goodTree "$tree"
    before=$(wc -l <"$tree/$file")
    printf '\n%b\n' "$added" >>"$tree/$file"
    at=$((before + 1 + line))
    status=0
    sh "$check" "$tree" >"$work/out" 2>&1 || status=$?
    reported=$(grep -c ":[0-9]*: " "$work/out" || true)
    if [ "$status" != 1 ]; then
        fail "$name: exit status $status, expected 1: $(cat "$work/out")"
    elif ! grep -qF "$file:$at: " "$work/out" || ! grep -qF "$expected" "$work/out"; then
        fail "$name: no report of $file:$at saying '$expected': $(cat "$work/out")"
    elif [ "$reported" != 1 ]; then
        fail "$name: $reported reports, expected only $file:$at: $(cat "$work/out")"
    fi
done <<'EOF'
missingFile|README.md|[x](docs/gone.md)|1|"docs/gone.md": no such file or folder
missingPicture|docs/a.md|![x](q.png)|1|"q.png": no such file or folder
missingUpwards|docs/a.md|[x](../docs/b.md)|1|"../docs/b.md": no such file
missingAnchor|README.md|[x](docs/a.md#nowhere)|1|no heading of docs/a.md has the anchor "#nowhere"
ownMissingAnchor|docs/a.md|[x](#quick-start)|1|no heading of docs/a.md has the anchor "#quick-start"
anchorOfAFencedLine|README.md|[x](docs/a.md#not-a-heading)|1|the anchor "#not-a-heading"
repeatBeyondItsCount|README.md|[x](docs/a.md#usage-2)|1|the anchor "#usage-2"
anchorInAnotherCase|README.md|[x](docs/a.md#Usage)|1|the anchor "#Usage"
textOverTwoLines|README.md|see [the\nmissing one](docs/gone.md) here|2|"docs/gone.md"
referenceDefinition|docs/a.md|[r]: none.md|1|"none.md": no such file
emptyTarget|README.md|[x]()|1|a link with no target
EOF

finish "check_links.sh: every case as expected"
