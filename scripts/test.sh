#!/usr/bin/env bash
# Installs what is missing, builds and runs the whole test suite: unit and
# integration tests under AddressSanitizer and UBSan, the threaded tests under
# ThreadSanitizer, then a short run of each fuzz harness (built with the
# first). Each pass prints its time as it ends, and all of them at the end.
set -euo pipefail
cd "$(dirname "$0")/.."

passes=()
pass_start=$SECONDS
# Closes the pass that is running: prints and keeps its time.
pass_done() {
  local took=$((SECONDS - pass_start))
  passes+=("$(printf '%-14s %4dm%02ds' "$1" $((took / 60)) $((took % 60)))")
  echo "test: $1 took $((took / 60))m$((took % 60))s"
  pass_start=$SECONDS
}

bash scripts/setup.sh
source scripts/env-headless.sh
pass_done setup

jobs=$(nproc 2>/dev/null || echo 2)
# One compile more than cores: a step that waits on the disk (the kit's
# data, a link) leaves no core idle.
build_jobs=$((jobs + 1))
# Twice as many tests as cores, and two more: the two-game runs (online
# menus, netplay) pace their frames by sleeping (KD10_SLEEP_PACING), and the
# long ones would otherwise hold most of the slots of a small machine while
# its cores idle.
test_jobs=$((jobs * 2 + 2))
# The tests keep the cores busy by themselves: the software renderer draws
# on each test's own thread rather than handing its tiles to threads of its
# own.
export LP_NUM_THREADS=${LP_NUM_THREADS:-0}
# A test that hangs fails instead of holding CI; tests with a longer bound
# set their own TIMEOUT.
test_timeout=900

# The default build's compiler and optimisation (gcc -O2, whose optimiser
# warns where clang's does not) over every source, warnings as errors;
# without debug info and in batches (the warnings preset), and only
# compiled (with the tools and the sample data that sources wait for): the
# builds below link and run the code.
cmake --preset warnings >/dev/null
warning_objects=$(ninja -C build/warnings -t targets all | sed -n 's/^\(.*\.o\): .*/\1/p')
# shellcheck disable=SC2086
cmake --build --preset warnings -j "$build_jobs" --target $warning_objects
pass_done "gcc warnings"
# Of that build, only the programs the realtime tests run below are linked,
# with the sample data kd10 packs.
realtime_targets="kd10 storehub netplay_probe match_probe storeprobe online_menu_shots"
# shellcheck disable=SC2086
cmake --build --preset warnings -j "$build_jobs" --target $realtime_targets
costs=build/warnings/tests/Testing/Temporary/CTestCostData.txt
if [ ! -f "$costs" ]; then
  mkdir -p "$(dirname "$costs")"
  cp tests/ctest-costs.txt "$costs"
fi
pass_done "realtime build"

# CI's sanitizer builds leave out line tables (a fifth of their compile
# time; a report still names its functions), UBSan's dynamic-type check
# (another fifth) and the benchmarks, which no pass runs (bench/run.sh
# builds and runs them optimised).
# In CI a compiler warning is an error (KD_WERROR), so a new one fails it;
# a developer's run leaves them warnings.
lines=ON vptr=ON bench=ON werror=OFF
if [ "${CI:-}" = true ]; then lines=OFF vptr=OFF bench=OFF werror=ON; fi
cmake --preset debug -DKD_LINE_TABLES=$lines -DKD_UBSAN_VPTR=$vptr -DKD_BUILD_BENCH=$bench \
  -DKD_WERROR=$werror >/dev/null
cmake --build --preset debug -j "$build_jobs"
pass_done "debug build"
# A fresh build folder has no record of how long each test took, and ctest
# would start them in their listed order, the long ones among the last; the
# kept record (tests/ctest-costs.txt, CI's times) starts the longest first.
# A folder that has run its tests keeps its own. To refresh the record, copy
# a full run's file there without the failed list after its "---" line.
for costs in build/debug/Testing/Temporary/CTestCostData.txt build/debug/tests/Testing/Temporary/CTestCostData.txt; do
  if [ ! -f "$costs" ]; then
    mkdir -p "$(dirname "$costs")"
    cp tests/ctest-costs.txt "$costs"
  fi
done
# The tests whose processes pace themselves in real time against a peer
# (label "realtime": the online matches, netplay, the store's two-process
# cases) run from the optimised build compiled above: what they test is the
# protocol between the processes, and a sanitizer build's frames, several
# times slower, come late on a busy machine, where a peer then counts as
# lost. They run beside the rest at the normal priority while the rest runs
# a little lower (nice 5: the paced games come first, yet the rest still has
# its share of a machine that other work keeps busy; at the lowest priority
# it would wait behind any other process), from the tests' folder, which
# keeps a test log of its own.
# Four slots: one two-game case (three slots) beside a probe case, so a
# small machine's cores are not shared by so many paced games that one of
# them stalls past its peer's silence limit.
ctest --test-dir build/warnings/tests -L realtime -j 4 --timeout "$test_timeout" \
  --output-on-failure </dev/null &
realtime=$!
rest_rc=0 realtime_rc=0
nice -n 5 ctest --preset debug -j "$test_jobs" --timeout "$test_timeout" -LE realtime </dev/null || rest_rc=$?
wait "$realtime" || realtime_rc=$?
if [ "$rest_rc" -ne 0 ] || [ "$realtime_rc" -ne 0 ]; then
  echo "test: the debug tests failed" >&2
  exit 1
fi
pass_done "debug tests"

# Every test program once more, whole: one process runs all its cases, as
# a developer runs it, which a case left behind by an earlier one fails.
if [ -f scripts/run-tests-whole.sh ]; then
  bash scripts/run-tests-whole.sh build/debug -j "$jobs" </dev/null
  pass_done "debug whole"
else
  echo "test: scripts/run-tests-whole.sh is missing, the programs were not run whole" >&2
fi

# Tests labelled "threads" again under ThreadSanitizer; only their targets are
# built: the programs and test sources named threads_*.
cmake --preset tsan -DKD_LINE_TABLES=$lines -DKD_WERROR=$werror >/dev/null
tsan_targets=$(ninja -C build/tsan -t targets all | sed -n 's/^\(threads_[A-Za-z0-9_]*\): .*/\1/p' | sort -u)
if [ -n "$tsan_targets" ]; then
  # shellcheck disable=SC2086
  cmake --build --preset tsan -j "$build_jobs" --target $tsan_targets
  pass_done "tsan build"
  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
    ctest --preset tsan -j "$jobs" --timeout "$test_timeout" </dev/null
  pass_done "tsan tests"
fi

# The harnesses were built with the sanitizer build above (its preset
# turns them on); the fuzz preset builds them alone, optimised, for long runs.
if [ -d build/debug/fuzz ]; then
  # The planted fault must fail the run, stopped by the sanitizer itself.
  selftest_log=$(mktemp)
  if bash fuzz/run.sh build/debug/fuzz-selftest 10 >"$selftest_log" 2>&1 ||
     ! grep -q "runtime error:" "$selftest_log" || ! grep -qE "FAILED \(exit [1-9]" "$selftest_log"; then
    cat "$selftest_log"; rm -f "$selftest_log"
    echo "test: fuzz/run.sh did not fail the harness with undefined behaviour" >&2
    exit 1
  fi
  rm -f "$selftest_log"
  # Ten seconds a harness, three on two cores or fewer (the harnesses run
  # as many at once as there are cores).
  fuzz_seconds=10
  if [ "$jobs" -le 2 ]; then fuzz_seconds=3; fi
  bash fuzz/run.sh build/debug/fuzz "${FUZZ_SECONDS:-$fuzz_seconds}"
  pass_done "fuzz run"
else
  echo "test: no fuzz harnesses built (they need clang), fuzzing skipped"
fi
echo "test: times of the passes"
printf '  %s\n' "${passes[@]}"
echo "test: all passed"
