#!/usr/bin/env bash
# Builds the Debian packages twice, from two copies of the sources in folders
# of different names and depths, and checks that the two builds give the same
# packages, byte for byte. Where they differ it says which files inside.
# Takes a few minutes (two builds without ccache, so that neither reuses the
# other's objects); run by hand, e.g. `nice scripts/check-reproducible.sh`.
# NELVARIS_REPRO_DIR picks the scratch folder (default: build-repro); it is
# emptied first.
set -euo pipefail
cd "$(dirname "$0")/.."
scratch="$(realpath -m "${NELVARIS_REPRO_DIR:-build-repro}")"
rm -rf "$scratch"
first="$scratch/a"
second="$scratch/second/copy of the sources"

# The sources as they stand, committed or not (what git would not ignore).
copy_sources() {
    mkdir -p "$1"
    git ls-files -z --cached --others --exclude-standard |
        xargs -0 -I{} sh -c '[ -e "$1" ] && printf "%s\0" "$1"' _ {} |
        tar --null -T - -cf - | tar -xf - -C "$1"
}

for tree in "$first" "$second"; do
    copy_sources "$tree"
    echo "reproducible: building in $tree"
    (cd "$tree" && CCACHE_DISABLE=1 scripts/package.sh > "$tree.log" 2>&1) ||
        { tail -n 30 "$tree.log" >&2; echo "reproducible: the build in $tree failed ($tree.log)" >&2; exit 1; }
done

# What differs between two packages: their control files, their file lists
# and then each file's contents.
explain() {
    local a="$1" b="$2" work="$scratch/diff/$(basename "$1")"
    mkdir -p "$work/a" "$work/b"
    dpkg-deb -R "$a" "$work/a" && dpkg-deb -R "$b" "$work/b"
    diff <(dpkg-deb -c "$a" | awk '{ print $1, $2, $6 }') <(dpkg-deb -c "$b" | awk '{ print $1, $2, $6 }') || true
    diff -r "$work/a" "$work/b" || true
}

status=0
count=0
for a in "$first"/build-deb/*.deb "$first"/build-deb/*.ddeb; do
    b="$second/build-deb/$(basename "$a")"
    count=$((count + 1))
    if [ ! -e "$b" ]; then
        echo "reproducible: $(basename "$a") was made only in the first build"
        status=1
    elif cmp -s "$a" "$b"; then
        echo "reproducible: $(basename "$a") is the same in both builds ($(sha256sum < "$a" | cut -c1-16))"
    else
        echo "reproducible: $(basename "$a") DIFFERS between the builds:"
        explain "$a" "$b"
        status=1
    fi
done
[ "$count" -ge 4 ] || { echo "reproducible: only $count packages were made"; status=1; }
[ $status -eq 0 ] && echo "reproducible: every package is the same, byte for byte"
exit $status
