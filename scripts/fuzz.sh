#!/usr/bin/env bash
# Two last lines of defence against a crash on input.
#
#   scripts/fuzz.sh [SECONDS]
#       Builds Nelvaris and runs the INDI driver's input-guard fuzzer for
#       longer than the test suite does (10 minutes unless told), on one
#       core. The corpus and any findings stay in build/tests/fuzz/corpus; a
#       finding fails the run.
#
#   scripts/fuzz.sh --asan
#       Builds the INDI driver, the Alpaca server, the simulated focuser and
#       their own tests with AddressSanitizer and UndefinedBehaviorSanitizer
#       in build-asan/, and runs those tests: a memory fault or undefined
#       behaviour on any input they send ends the run with the sanitizer's
#       report. Some twenty minutes on two cores, most of them the build;
#       NELVARIS_ASAN_JOBS sets the build's jobs.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" = "--asan" ]; then
    scripts/setup.sh tests
    jobs=${NELVARIS_ASAN_JOBS:-$(nproc)}
    selection='^test_(indi|alpaca)_'
    sanitizers="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined"
    cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_CXX_FLAGS="$sanitizers" -DCMAKE_C_FLAGS="$sanitizers" \
        -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
        -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" > /dev/null
    # The executable behind each test: the target of its name, else the
    # longest target its name begins with (one executable serves the client
    # loop's three tests, one per simulated focuser).
    known=$(ninja -C build-asan -t targets all | sed -n 's/^\(test_[a-z_]*\): .*/\1/p' | sort -u)
    targets=$(cd build-asan && ctest -N -R "$selection" | sed -n 's/^ *Test *#[0-9]*: \(test_[a-z0-9_]*\)$/\1/p' \
        | while read -r test; do
            echo "$known" | awk -v t="$test" 'index(t, $0) == 1 { print length($0), $0 }' | sort -n | tail -1 | cut -d' ' -f2
        done | sort -u)
    # shellcheck disable=SC2086 # one target a word
    cmake --build build-asan -j "$jobs" --target indi_nelvaris_focus nelvaris-alpaca zelcorsim $targets
    # Leaks are not crashes: the programs keep their device to the very end
    # on purpose. A sanitizer's finding ends the process with status 1.
    # The programs' own crash handlers switch the motor off and end by the
    # signal: the sanitizer leaves those signals to them (its checks find
    # a bad access before it faults).
    export ASAN_OPTIONS=detect_leaks=0:exitcode=1:handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    cd build-asan
    exec env QT_QPA_PLATFORM=offscreen ctest -R "$selection" --output-on-failure
fi

seconds=${1:-600}
scripts/build.sh
if [ ! -x build/bin/fuzz_input_filter ]; then
    echo "fuzz: no fuzzer was built (clang++ with libFuzzer is needed: scripts/setup.sh tests)" >&2
    exit 1
fi
exec tests/fuzz/run_fuzzer.sh build/bin/fuzz_input_filter "$seconds" build/tests/fuzz/corpus tests/fuzz/seeds
