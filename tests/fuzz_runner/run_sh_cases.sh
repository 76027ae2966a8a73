#!/usr/bin/env bash
# usage: run_sh_cases.sh <fuzz/run.sh>
# Each case is a folder of stand-in harnesses: shell scripts that print what
# a libFuzzer run would and exit as given.
set -u
runner=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# harness <folder> <name> <exit status> <line printed>
harness() {
  mkdir -p "$work/$1"
  printf '#!/bin/sh\necho "%s"\nexit %s\n' "$4" "$3" >"$work/$1/$2"
  chmod +x "$work/$1/$2"
}

# expect <pass|fail> <folder>
expect() {
  local out rc=0
  out=$(bash "$runner" "$work/$2" 1 2>&1) || rc=$?
  if { [ "$1" = pass ] && [ $rc -ne 0 ]; } || { [ "$1" = fail ] && [ $rc -eq 0 ]; }; then
    echo "case $2: expected $1, run.sh exited $rc:"; echo "$out"; failures=$((failures + 1))
  fi
}

harness clean fuzz_a 0 "#1000 DONE   cov: 12 ft: 20 corp: 3/9b"
harness clean fuzz_b 0 "#2000 DONE   cov: 30 ft: 41 corp: 5/20b"
expect pass clean

harness ub fuzz_a 0 "reader.cpp:49:30: runtime error: signed integer overflow: 9 + 9 cannot be represented"
expect fail ub
harness asan fuzz_a 0 "==42==ERROR: AddressSanitizer: heap-buffer-overflow on address 0x602000000011"
expect fail asan
harness leak fuzz_a 0 "==42==ERROR: LeakSanitizer: detected memory leaks"
expect fail leak
harness crash fuzz_a 1 "==42== ERROR: libFuzzer: deadly signal"
expect fail crash
harness silent fuzz_a 77 ""
expect fail silent

# One faulty harness among clean ones fails the run.
harness mixed fuzz_a 0 "#1000 DONE   cov: 12"
harness mixed fuzz_b 0 "x.cpp:1:2: runtime error: load of null pointer"
harness mixed fuzz_c 0 "#1000 DONE   cov: 12"
expect fail mixed

[ $failures -eq 0 ] || exit 1
echo "run.sh: all cases as expected"
