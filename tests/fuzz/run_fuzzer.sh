#!/usr/bin/env bash
# Runs the input guard's fuzzer for a while; fails on any finding.
#   run_fuzzer.sh FUZZER SECONDS CORPUS SEEDS [SEED]
# New inputs go to CORPUS, findings to CORPUS/findings/. SEED fixes the
# fuzzer's own random choices (the test suite's run: a finding there is
# the code's, never the draw's); without it every run draws anew.
set -euo pipefail
fuzzer=$1 seconds=$2 corpus=$3 seeds=$4 seed=${5:-0}
mkdir -p "$corpus/findings"
exec "$fuzzer" -seed="$seed" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 -max_len=4096 \
    -print_final_stats=1 -artifact_prefix="$corpus/findings/" "$corpus" "$seeds"
