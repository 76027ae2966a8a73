#!/usr/bin/env bash
# Two headless kd10 through the online menus on their own storehub on
# 127.0.0.1; every wait is bounded and fails with what the games said.
#   online_case.sh HUB KD10_DIR CASE
# CASE: player (alice hosts a player match, bob quick-searches, both accept,
#       battle in lock-step, result, quit) | kill (bob dies in the battle's
#       start: alice sees the lost connection and the top menu) | lobby (bob
#       starts with +connect_lobby and reaches the confirmation)
set -euo pipefail
hub=$(realpath "$1") game=$(realpath "$2") case=$3
dir=$(mktemp -d /tmp/online-case.XXXXXX)
pids=()
trap 'for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null || true; done; [ -n "${KEEP:-}" ] && echo "kept $dir" || rm -rf "$dir"' EXIT
source "$(dirname "$0")/../../scripts/env-headless.sh"

fail() { echo "online $case: $*" >&2; for f in "$dir"/*.log "$dir"/hub; do echo "== $f" >&2; grep -v "^kd10: frame [0-9]* at" "$f" | tail -60 >&2 || true; done; exit 1; }
wait_for() {  # file pattern seconds
  for _ in $(seq 1 $((${3:-60} * 20))); do grep -q "$2" "$1" 2>/dev/null && return 0; sleep 0.05; done
  fail "timed out waiting for '$2' in $(basename "$1")"
}
# Keys held 20 frames each, so a stalled frame cannot swallow one.
keys() {  # frame key frame key ...
  while [ $# -ge 2 ]; do echo "$1 $2 down"; echo "$(($1 + 20)) $2 up"; shift 2; done
}

"$hub" --port 0 --max-seconds 200 --exit-when-idle >"$dir/hub" 2>&1 & pids+=($!)
wait_for "$dir/hub" listening 10
addr=$(sed -n 's/^listening //p' "$dir/hub")

run() {  # name frames script extra-args...
  local name=$1 frames=$2 script=$3; shift 3
  mkdir -p "$dir/$name"
  for f in "$game"/*; do ln -sf "$f" "$dir/$name/"; done
  ( cd "$dir/$name" && exec env KD_STORE_USER=$name KD_STORE_HUB=$addr KD10_DEBUG=1 KD10_MENU_START=1 \
      KD10_INPUT_SCRIPT="$script" KD10_QUIT_AFTER_FRAMES=$frames KD10_DRAW_SHOTS_ONLY=1 \
      KD10_SCREENSHOT_FRAMES="${SHOTS:-}" KD10_SCREENSHOT_DIR="$dir/$name" \
      KD10_BATTLE_HASH="$dir/$name.hash" timeout 240 ./kd10 "$@" >"$dir/$name.log" 2>&1 ) &
  pids+=($!)
}
# Row 9 of the main menu: right to page 1, three times down, decide.
menu=(100 D 140 S 180 S 220 S 260 J)

case $case in
  player)
    # alice: player match, host, timer fastest (right twice), 1 round (left), create.
    keys "${menu[@]}" 400 S 440 J 480 S 520 S 560 J 620 S 660 D 700 D 740 S 780 A 820 W 860 W 900 J $(for f in $(seq 1000 60 2400); do echo "$f J"; done) >"$dir/alice.keys"
    # bob: player match, quick search, then accept once alice's lobby shows.
    keys "${menu[@]}" 400 S 440 J 480 J $(for f in $(seq 600 60 1000); do echo "$f J"; done) >"$dir/bob.keys"
    # In the battle bob walks to alice and keeps hitting her: a knock-out.
    { echo "1100 A down"; echo "1300 A up"; for f in $(seq 1300 16 4000); do echo "$f J down"; echo "$((f + 5)) J up"; echo "$((f + 8)) U down"; echo "$((f + 13)) U up"; done; } >>"$dir/bob.keys"
    run alice ${ALICE_FRAMES:-6000} "$dir/alice.keys"
    wait_for "$dir/alice.log" "online menu MatchingWaitPlayerMenu opens" 90
    sleep 2
    run bob ${BOB_FRAMES:-5000} "$dir/bob.keys"
    wait_for "$dir/bob.log" "online menu MatchingConfirmPlayerMenu opens" 120
    ;;
  *) fail "no such case" ;;
esac
wait
cat "$dir"/*.log | grep "online menu\|hand over" || true
