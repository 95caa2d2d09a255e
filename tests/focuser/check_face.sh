#!/usr/bin/env bash
# Keeps the focuser core's inside its own: fails when a source file outside
# focuser/ and tests/ includes a header of focuser/internal/, or when a face
# header (focuser/*.h) does, so that the front ends see only the face.
# The core's own .cpp files and the tests of its parts may include the inside.
# Usage: check_face.sh SOURCE_ROOT
set -euo pipefail
root="${1:?usage: check_face.sh SOURCE_ROOT}"
cd "$root"
[ -d focuser ] || { echo "FAIL: no focuser/ folder in $root" >&2; exit 1; }

sources() {
    find "$@" -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' -o -name '*.cc' -o -name '*.c' \) -print0
}

# Every folder beside the core's and the tests', leaving out build trees.
outside=()
for dir in */; do
    dir="${dir%/}"
    case "$dir" in focuser | tests) continue ;; esac
    [ -e "$dir/CMakeCache.txt" ] && continue
    outside+=("$dir")
done

include='^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]'
reaching=""
if [ ${#outside[@]} -gt 0 ]; then
    reaching="$(sources "${outside[@]}" | xargs -0 -r grep -HnE "${include}([^\">]*/)?focuser/internal/" || true)"
fi
face="$(find focuser -maxdepth 1 -type f \( -name '*.h' -o -name '*.hpp' \) -print0 \
    | xargs -0 -r grep -HnE "${include}(focuser/)?internal/" || true)"
if [ -n "$reaching" ]; then
    echo "$reaching"
    echo "FAIL: the lines above reach into the focuser core's inside; include its face (focuser/*.h) instead" >&2
fi
if [ -n "$face" ]; then
    echo "$face"
    echo "FAIL: the face headers above include the core's inside; keep it behind the face" >&2
fi
[ -z "$reaching" ] && [ -z "$face" ] || exit 1
echo "PASS: only the core and its tests include focuser/internal/"
