#!/usr/bin/env bash
# Runs the input guard's fuzzer for a while; fails on any finding.
#   run_fuzzer.sh FUZZER SECONDS CORPUS SEEDS
# New inputs go to CORPUS, findings to CORPUS/findings/.
set -euo pipefail
fuzzer=$1 seconds=$2 corpus=$3 seeds=$4
mkdir -p "$corpus/findings"
exec "$fuzzer" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 -max_len=4096 \
    -print_final_stats=1 -artifact_prefix="$corpus/findings/" "$corpus" "$seeds"
