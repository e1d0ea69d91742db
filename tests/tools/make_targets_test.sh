#!/bin/sh
# The make targets a user runs, on a copy of the source tree owned by another user: a plain
# "make demo" as that user writes its pictures under build/ and leaves docs/ alone; then
# "make install" as root, as under sudo, installs only the two programs and their man pages
# into DESTDIR/PREFIX, builds no test suite, and leaves nothing in build/ owned by root.
# usage: make_targets_test.sh SOURCE_DIR     (exit 77: skipped, with the reason)
set -eu
source=$1
skip() { echo "skipped: $*"; exit 77; }
[ "$(id -u)" = 0 ] || skip "needs root, to play both the user and sudo"
command -v setpriv >/dev/null 2>&1 || skip "setpriv (util-linux) is not on PATH"
id nobody >/dev/null 2>&1 || skip "no user nobody to build as"
fail() { echo "FAILED: $*"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
tree=$work/morvante
mkdir "$tree"
# The files a clone has: no build tree.
(cd "$source" && tar --exclude=./build --exclude=./.git -cf - .) | (cd "$tree" && tar -xf -)
chown -R nobody:nogroup "$tree"
asUser() { (cd "$tree" && setpriv --reuid=nobody --regid=nogroup --clear-groups \
    env HOME="$work" "$@"); }

jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 8 ] && jobs=8
asUser make demo JOBS="$jobs" >"$work/demo.log" 2>&1 || { tail -20 "$work/demo.log"; fail "make demo"; }
for scene in "$tree"/examples/*.nff; do
    name=$(basename "$scene" .nff).png
    [ -s "$tree/build/release/examples/$name" ] || fail "make demo wrote no build/release/examples/$name"
done
for png in "$tree"/docs/*.png; do
    cmp -s "$png" "$source/docs/$(basename "$png")" || fail "make demo changed docs/$(basename "$png")"
done

make -C "$tree" install DESTDIR="$work/stage" PREFIX=/opt/mv JOBS="$jobs" >"$work/install.log" 2>&1 \
    || { tail -20 "$work/install.log"; fail "make install"; }
installed=$(cd "$work/stage" && find . -type f | sort | tr '\n' ' ')
expected="./opt/mv/bin/morvante ./opt/mv/bin/morvante-join ./opt/mv/bin/morvante-png ./opt/mv/bin/morvante-slurm "
expected="$expected./opt/mv/share/man/man1/morvante-join.1 ./opt/mv/share/man/man1/morvante-png.1 "
expected="$expected./opt/mv/share/man/man1/morvante-slurm.1 ./opt/mv/share/man/man1/morvante.1 "
[ "$installed" = "$expected" ] || fail "installed: $installed"
"$work/stage/opt/mv/bin/morvante" --version | grep -q '^morvante 1.0$' || fail "installed morvante --version"
[ ! -e "$tree/build/install/tests" ] || fail "make install built the test suites"
programs=$(cd "$tree/build/install" && find . -path ./CMakeFiles -prune -o -type f -perm -u+x -print | sort | tr '\n' ' ')
[ "$programs" = "./src/morvante ./tools/morvante-join ./tools/morvante-png " ] ||
    fail "make install built: $programs"
rootOwned=$(find "$tree" -user root | head -5)
[ -z "$rootOwned" ] || fail "left owned by root: $rootOwned"

# The README's pictures come back the same from a fresh render.
asUser make pictures JOBS="$jobs" >"$work/pictures.log" 2>&1 || fail "make pictures"
for png in "$source"/docs/*.png; do
    cmp -s "$png" "$tree/docs/$(basename "$png")" || fail "make pictures gave another $(basename "$png")"
done
echo "make demo, make install and make pictures behave"
