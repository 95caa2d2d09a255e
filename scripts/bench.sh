#!/usr/bin/env bash
# Builds the benchmark and runs it against the simulated focuser: pulse
# timing, processor time of the waits, calibration and go-to accuracy of the
# window and of the focuser core, the INDI driver's input guard under
# hostile input, the Alpaca server's request round trips, the imaging
# programs' client loop over Alpaca and over INDI, and the motor's off after
# Halt and abort with slow micrometer readings. It prints tables and takes
# about twenty minutes; "--only pulses", "--only processor", "--only goto",
# "--only input", "--only history", "--only alpaca", "--only indi" or
# "--only stops" runs one part (scripts/fuzz.sh fuzzes the input guard for
# longer than the tests do). The window never
# shows, and the run keeps its settings and the simulated focuser's place in
# a scratch folder, so nothing of the user's is touched.
# NELVARIS_BUILD_DIR picks the build folder (default: build).
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${NELVARIS_BUILD_DIR:-build}"
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
cmake --build "$build_dir" --target nelvaris_bench zelcorsim -j "$(nproc)"

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
export QT_QPA_PLATFORM=offscreen
export XDG_CONFIG_HOME="$scratch/config"
export XDG_STATE_HOME="$scratch/state"
export ZELCOR_SIM_STATE="$scratch/simulated-focuser.state"
unset ZELCOR_SIM_LOG
"$build_dir/bin/nelvaris_bench" "$@" 2> "$scratch/bench.log" || { cat "$scratch/bench.log" >&2; exit 1; }
