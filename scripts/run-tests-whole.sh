#!/usr/bin/env bash
# Runs every GoogleTest program of a build whole: one process a program, all
# its cases in one run, from the folder ctest runs its cases in and with the
# environment ctest gives them. Cases that pass one at a time can still fail
# here on state one case leaves to the next. Prints each failing program with
# the end of its output and exits non-zero when any failed.
#
#   scripts/run-tests-whole.sh <build-dir> [-j N] [--timeout SECONDS]
set -euo pipefail

usage() { echo "usage: $0 <build-dir> [-j N] [--timeout SECONDS]" >&2; exit 2; }
[ $# -ge 1 ] || usage
build=$1
shift
jobs=1 timeout_s=1800
while [ $# -gt 0 ]; do
  case $1 in
    -j) [ $# -ge 2 ] || usage; jobs=$2; shift 2 ;;
    -j*) jobs=${1#-j}; shift ;;
    --timeout) [ $# -ge 2 ] || usage; timeout_s=$2; shift 2 ;;
    *) usage ;;
  esac
done
[[ $jobs =~ ^[1-9][0-9]*$ ]] || usage
[[ $timeout_s =~ ^[1-9][0-9]*$ ]] || usage
[ -f "$build/CTestTestfile.cmake" ] || { echo "run-tests-whole: no tests in $build" >&2; exit 2; }
build=$(cd "$build" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
# The headless defaults the test passes run with; a caller's own win.
# shellcheck source=env-headless.sh
source "$here/env-headless.sh"
# As the test passes: the software renderer draws on each program's own
# thread, the programs keep the cores busy by themselves.
export LP_NUM_THREADS=${LP_NUM_THREADS:-0}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# ctest's own list of the cases (ctest -N -V), reduced to one record a
# program: its path, the folder and the environment of its cases, fields
# split by the unit separator. A case without --gtest_filter is not a
# GoogleTest case (a script, a two-process match) and is left to ctest.
(cd "$build" && ctest -N -V) >"$work/tests.txt"
awk -v US=$'\x1f' '
  function flush() {
    if (program != "" && gtest) {
      record = program US dir env
      if (!(record in seen)) { seen[record] = 1; print record }
    }
    program = ""; dir = ""; env = ""; gtest = 0; inenv = 0
  }
  /^[0-9]+: Test command: / {
    flush()
    line = $0; sub(/^[0-9]+: Test command: /, "", line)
    split(line, words, " ")
    program = words[1]
    gtest = index(line, "\"--gtest_filter=") > 0
    next
  }
  /^[0-9]+: Working Directory: / { line = $0; sub(/^[0-9]+: Working Directory: /, "", line); dir = line; next }
  /^[0-9]+: Environment variables: *$/ { inenv = 1; next }
  inenv && /^[0-9]+:  [^ ]/ { line = $0; sub(/^[0-9]+:  /, "", line); env = env US line; next }
  { inenv = 0 }
  /^ *Test +#[0-9]+: / { flush() }
  END { flush() }
' "$work/tests.txt" >"$work/programs.txt"

# One program whole: its output goes to <n>.log, its exit status to <n>.rc.
run_one() {
  local n=$1 record=$2
  local -a fields
  IFS=$'\x1f' read -r -a fields <<<"$record"
  local program=${fields[0]} dir=${fields[1]:-}
  local -a env=("${fields[@]:2}")
  [ -n "$dir" ] || dir=$(dirname "$program")
  local rc=0
  (cd "$dir" && exec env ${env[@]+"${env[@]}"} timeout -k 30 "$timeout_s" "$program" --gtest_brief=1) \
    >"$work/$n.log" 2>&1 </dev/null || rc=$?
  echo "$rc" >"$work/$n.rc"
}

mapfile -t records <"$work/programs.txt"
[ ${#records[@]} -gt 0 ] || { echo "run-tests-whole: no GoogleTest programs in $build" >&2; exit 2; }
echo "run-tests-whole: ${#records[@]} programs, $jobs at a time"
start=$SECONDS
running=0
for n in "${!records[@]}"; do
  run_one "$n" "${records[$n]}" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
done
wait

failed=()
for n in "${!records[@]}"; do
  program=${records[$n]%%$'\x1f'*}
  name=${program#"$build"/}
  rc=$(cat "$work/$n.rc" 2>/dev/null || echo "?")
  if [ "$rc" = 0 ]; then
    echo "  passed  $name"
  else
    echo "  FAILED  $name (exit $rc)"
    failed+=("$n")
  fi
done
for n in "${failed[@]}"; do
  program=${records[$n]%%$'\x1f'*}
  echo "----- ${program#"$build"/} (last 60 lines) -----"
  tail -n 60 "$work/$n.log"
done
took=$((SECONDS - start))
if [ ${#failed[@]} -gt 0 ]; then
  echo "run-tests-whole: ${#failed[@]} of ${#records[@]} programs failed (${took}s):" >&2
  for n in "${failed[@]}"; do
    program=${records[$n]%%$'\x1f'*}
    echo "  ${program#"$build"/}" >&2
  done
  exit 1
fi
echo "run-tests-whole: all ${#records[@]} programs passed (${took}s)"
