#!/usr/bin/env bash
# Gives every fuzz harness in a folder a short run, as many at once as there
# are cores: fuzz/run.sh <dir> [seconds]. A harness fails when it exits with
# an error or when its output holds a sanitizer's report.
set -euo pipefail
dir=${1:?harness folder}
secs=${2:-20}
here="$(cd "$(dirname "$0")" && pwd)"
jobs=$(nproc 2>/dev/null || echo 2)

run_one() {
  local h=$1 secs=$2 here=$3
  local name corpus log
  name=$(basename "$h")
  corpus=$(mktemp -d)
  log="$corpus.log"
  if [ -d "$here/corpus/$name" ]; then cp -r "$here/corpus/$name/." "$corpus/"; fi
  local rc=0 artifacts
  artifacts=$(mktemp -d)
  # A fixed seed makes a run, and anything it finds, repeatable.
  "$h" -seed="${FUZZ_SEED:-1}" -max_total_time="$secs" -timeout=30 -rss_limit_mb=2048 -print_final_stats=0 \
       -artifact_prefix="$artifacts/" "$corpus" >"$log" 2>&1 || rc=$?
  # A sanitizer that reports and lets the run go on still found a fault.
  if [ "$rc" -ne 0 ] || grep -qE "$REPORT_PATTERN" "$log"; then
    echo "fuzz: $name FAILED (exit $rc)"
    grep -m 5 -E "$REPORT_PATTERN" "$log" || true
    tail -50 "$log"; rm -rf "$corpus" "$log"; return 1
  fi
  echo "fuzz: $name for ${secs}s: $(grep -E "^#[0-9]+.*DONE" "$log" | tail -1 || true)"
  rm -rf "$corpus" "$log" "$artifacts"
}
export -f run_one
export REPORT_PATTERN='runtime error:|ERROR: (AddressSanitizer|LeakSanitizer|UndefinedBehaviorSanitizer|libFuzzer)|SUMMARY: (AddressSanitizer|LeakSanitizer|UndefinedBehaviorSanitizer)'

harnesses=()
for h in "$dir"/fuzz_*; do
  [ -x "$h" ] && harnesses+=("$h")
done
[ ${#harnesses[@]} -eq 0 ] && exit 0
printf '%s\n' "${harnesses[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one "$@"' _ {} "$secs" "$here"
