#!/usr/bin/env bash
# Configures and builds Nelvaris into build/.
#
#   scripts/build.sh             everything: the programs, the tests, the fuzzer
#   scripts/build.sh --programs  only what running needs: the window program
#                                and the simulated focuser (./run.sh)
#
# A build folder made first by --programs leaves the tests out (they need the
# test packages, scripts/setup.sh tests); a full build puts them back.
set -euo pipefail
cd "$(dirname "$0")/.."
options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
targets=()
if [ "${1:-}" = "--programs" ]; then
    [ -f build/CMakeCache.txt ] || options+=(-DNELVARIS_BUILD_TESTS=OFF)
    targets=(--target nelvaris zelcorsim)
else
    options+=(-DNELVARIS_BUILD_TESTS=ON)
fi
cmake -S . -B build -G Ninja "${options[@]}" > /dev/null
cmake --build build -j "$(nproc)" "${targets[@]}"
