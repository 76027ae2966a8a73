#!/usr/bin/env bash
# Gives every fuzz harness in a folder a short run: fuzz/run.sh <dir> [seconds]
set -euo pipefail
dir=${1:?harness folder}
secs=${2:-20}
here="$(cd "$(dirname "$0")" && pwd)"
status=0
for h in "$dir"/fuzz_*; do
  [ -x "$h" ] || continue
  name=$(basename "$h")
  corpus=$(mktemp -d)
  if [ -d "$here/corpus/$name" ]; then cp -r "$here/corpus/$name/." "$corpus/"; fi
  echo "fuzz: $name for ${secs}s"
  if ! "$h" -max_total_time="$secs" -timeout=10 -rss_limit_mb=2048 -print_final_stats=0 \
        -artifact_prefix="$(mktemp -d)/" "$corpus" >"$corpus.log" 2>&1; then
    echo "fuzz: $name FAILED"; tail -50 "$corpus.log"; status=1
  else
    grep -E "^#[0-9]+.*DONE" "$corpus.log" | tail -1 || true
  fi
  rm -rf "$corpus" "$corpus.log"
done
exit $status
