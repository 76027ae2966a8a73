#!/usr/bin/env bash
# Installs what is missing, builds and runs the whole test suite: unit and
# integration tests under AddressSanitizer and UBSan, the threaded tests under
# ThreadSanitizer, then a short run of each fuzz harness when clang is
# installed.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
source scripts/env-headless.sh

jobs=$(nproc 2>/dev/null || echo 2)

cmake --preset debug >/dev/null
cmake --build --preset debug -j "$jobs"
ctest --preset debug -j "$jobs" </dev/null

# Tests labelled "threads" again under ThreadSanitizer; only their targets are built.
cmake --preset tsan >/dev/null
tsan_targets=$(ninja -C build/tsan -t targets all | sed -n 's/^\(threads_test_[A-Za-z0-9_]*\): .*/\1/p' | sort -u)
if [ -n "$tsan_targets" ]; then
  # shellcheck disable=SC2086
  cmake --build --preset tsan -j "$jobs" --target $tsan_targets
  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" ctest --preset tsan -j "$jobs" </dev/null
fi

if command -v clang++ >/dev/null 2>&1; then
  cmake --preset fuzz >/dev/null
  # Only the harnesses and what they link; the tools are built and tested above.
  fuzz_targets=$(ninja -C build/fuzz -t targets all | sed -n 's/^\(fuzz_[A-Za-z0-9_]*\): .*/\1/p' | sort -u)
  # shellcheck disable=SC2086
  cmake --build --preset fuzz -j "$jobs" --target $fuzz_targets
  bash fuzz/run.sh build/fuzz/fuzz "${FUZZ_SECONDS:-10}"
else
  echo "test: clang not installed, fuzz harnesses skipped"
fi
echo "test: all passed"
