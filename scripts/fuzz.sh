#!/usr/bin/env bash
# Builds Nelvaris and runs the INDI driver's input-guard fuzzer for longer
# than the test suite does (10 minutes unless told), on one core. The corpus
# and any findings stay in build/tests/fuzz/corpus; a finding fails the run.
#
#   scripts/fuzz.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
scripts/build.sh
if [ ! -x build/bin/fuzz_input_filter ]; then
    echo "fuzz: no fuzzer was built (clang++ with libFuzzer is needed: scripts/setup.sh tests)" >&2
    exit 1
fi
exec tests/fuzz/run_fuzzer.sh build/bin/fuzz_input_filter "$seconds" build/tests/fuzz/corpus tests/fuzz/seeds
