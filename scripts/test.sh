#!/usr/bin/env bash
# Installs what is missing, builds and runs the whole test suite: unit and
# integration tests under AddressSanitizer and UBSan, then a short run of each
# fuzz harness when clang is installed.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
source scripts/env-headless.sh

jobs=$(nproc 2>/dev/null || echo 2)

cmake --preset debug >/dev/null
cmake --build --preset debug -j "$jobs"
ctest --preset debug -j "$jobs" </dev/null

if command -v clang++ >/dev/null 2>&1; then
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz -j "$jobs"
  bash fuzz/run.sh build/fuzz/fuzz "${FUZZ_SECONDS:-20}"
else
  echo "test: clang not installed, fuzz harnesses skipped"
fi
echo "test: all passed"
