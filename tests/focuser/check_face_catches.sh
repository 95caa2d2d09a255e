#!/usr/bin/env bash
# The face check must catch what it is there to catch: each case builds a
# small tree with one include line in one file and runs the check on it.
# Usage: check_face_catches.sh PATH_TO_check_face.sh
set -euo pipefail
check="${1:?usage: check_face_catches.sh PATH_TO_check_face.sh}"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

# verdict | file | its include line
cases=(
    'fail|app/Window.cpp|#include "focuser/internal/GuardedAdapter.h"'
    'fail|indi/Driver.h|#include <focuser/internal/PulseTimer.h>'
    'fail|servers/Shared.cpp|  #  include "focuser/internal/Watchdog.h"'
    'fail|focuser/Face.h|#include "focuser/internal/ClosedLoop.h"'
    'fail|focuser/Face.h|#include "internal/ClosedLoop.h"'
    'pass|focuser/Face.cpp|#include "focuser/internal/ClosedLoop.h"'
    'pass|focuser/internal/Part.h|#include "focuser/internal/MonotonicSleep.h"'
    'pass|tests/focuser/test_part.cpp|#include "focuser/internal/Calibrator.h"'
    'pass|app/Window.cpp|#include "focuser/Focuser.h"'
    'pass|app/Window.cpp|// focuser/internal/ClosedLoop.h runs the operations'
    'pass|build/app/moc_Window.cpp|#include "focuser/internal/GuardedAdapter.h"'
)

failures=0
for entry in "${cases[@]}"; do
    IFS='|' read -r verdict file line <<< "$entry"
    tree="$scratch/tree"
    rm -rf "$tree"
    mkdir -p "$tree/focuser/internal" "$tree/build" "$(dirname "$tree/$file")"
    touch "$tree/build/CMakeCache.txt"
    printf '%s\n' "$line" > "$tree/$file"
    if "$check" "$tree" > /dev/null 2>&1; then got=pass; else got=fail; fi
    if [ "$got" != "$verdict" ]; then
        echo "FAIL: $file with '$line': the check said $got, expected $verdict" >&2
        failures=1
    fi
done
[ "$failures" -eq 0 ] || exit 1
echo "PASS: the face check catches every reach into the inside and nothing else"
