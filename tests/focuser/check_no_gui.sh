#!/usr/bin/env bash
# Fails when the executable needs a Qt GUI or widget library, and when it
# needs no Qt at all (then the check would prove nothing).
set -euo pipefail
needed="$(readelf -d "$1" | grep NEEDED)"
echo "$needed"
if grep -Eq 'libQt6(Gui|Widgets|OpenGL)' <<< "$needed"; then
    echo "FAIL: $1 needs a GUI or widget library" >&2
    exit 1
fi
grep -q 'libQt6Core' <<< "$needed" || { echo "FAIL: $1 needs no Qt core library" >&2; exit 1; }
echo "PASS: no GUI or widget library"
