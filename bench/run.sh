#!/usr/bin/env bash
# Builds the release benchmarks and prints their figures. The packages must
# be there already (scripts/setup.sh installs them); the build uses at most
# KD_BENCH_JOBS (4) cores. Arguments go to every benchmark, e.g.
#   taskset -c 3 bench/run.sh --benchmark_filter=Battle
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="${KD_BENCH_JOBS:-4}"
cmake --preset release -DKD_BUILD_BENCH=ON >/dev/null
cmake --build --preset release -j "$jobs"
for b in build/release/bench/bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" --benchmark_counters_tabular=true "$@"
done
