#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite through CTest, and prints how
# long each phase took. Arguments go to CTest: ./test.sh -L window runs the
# tests that open the window (the labels: docs in tests/TestRules.cmake).
#
# Most tests wait on the simulated focuser rather than compute, so CTest runs
# four per core (NELVARIS_TEST_JOBS sets another number); the few that time
# motor runs are kept apart from the few that keep a core busy by their
# labels, not by running the suite slowly.
set -euo pipefail
cd "$(dirname "$0")"

started=$(date +%s)
phases=()
# Runs one phase and notes its time.
phase() {
    local name=$1 start status=0
    shift
    start=$(date +%s)
    "$@" || status=$?
    phases+=("$name $(($(date +%s) - start)) s")
    return $status
}
report() {
    local line
    printf -v line '%s, ' "${phases[@]}"
    echo "test.sh: ${line}total $(($(date +%s) - started)) s"
}
trap report EXIT

phase set-up scripts/setup.sh tests
phase build scripts/build.sh
jobs=${NELVARIS_TEST_JOBS:-$((4 * $(nproc)))}
phase tests bash -c 'cd build && exec ctest --output-on-failure -j "$@"' ctest "$jobs" "$@"
