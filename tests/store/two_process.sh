#!/usr/bin/env bash
# Two store clients in their own processes meet through storehub on
# 127.0.0.1: the guest finds the host's lobby and sends 2000 numbered reliable
# messages, which arrive whole and in order; the host is then killed with
# SIGKILL, and the guest's connect failure names it.
set -euo pipefail
hub=$1 probe=$2
dir=$(mktemp -d)
pids=()
trap 'for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null || true; done; rm -rf "$dir"' EXIT

wait_for() {  # file pattern: up to 100 s, for a loaded machine
  for _ in $(seq 1 10000); do grep -q "$2" "$1" 2>/dev/null && return 0; sleep 0.01; done
  echo "timed out waiting for $2 in $1" >&2; cat "$1" >&2 || true; return 1
}
field() { sed -n "s/.*\"$2\":\([0-9a-z]*\).*/\1/p" "$1" | tail -1; }

"$hub" --port 0 --max-seconds 200 --exit-when-idle >"$dir/hub" & pids+=($!)
wait_for "$dir/hub" listening
addr=$(sed -n 's/^listening //p' "$dir/hub")

"$probe" --hub "$addr" --keys "$dir/keys" --user alice --create --messages 2000 --seconds 150 >"$dir/a" & pids+=($!); a=$!
wait_for "$dir/a" '"lobby"'
KD_NET_STATS="$dir/stats_b" "$probe" --hub "$addr" --keys "$dir/keys" --user bob --find --messages 2000 --seconds 150 >"$dir/b" & pids+=($!); b=$!
wait_for "$dir/a" '"received"'
[ "$(field "$dir/a" received)" = 2000 ] || { echo "host received $(field "$dir/a" received)"; exit 1; }
[ "$(field "$dir/a" out_of_order)" = 0 ] || { echo "out of order"; exit 1; }
[ "$(field "$dir/a" members)" = 1 ] || { echo "the host saw no entry"; exit 1; }
alice=$(field "$dir/a" user)

kill -9 "$a"
wait "$b" || true
wait_for "$dir/b" '"failures"'
[ "$(field "$dir/b" failed_user)" = "$alice" ] || { echo "the failure named $(field "$dir/b" failed_user), not $alice"; exit 1; }
[ "$(field "$dir/b" sent)" = 2000 ] || { echo "guest sent $(field "$dir/b" sent)"; exit 1; }
# The guest's channel counters, written as it shut down.
grep -q '"queued":' "$dir/stats_b" || { echo "no channel counters from the guest"; exit 1; }
# Run again with KD_STORE_RELAY=1 and the KD_NET_* test network: the guest's
# sealed datagrams went through the hub and met the losses.
if [ "${KD_STORE_RELAY:-}" = 1 ]; then
  [ "$(field "$dir/stats_b" sent_direct)" = 0 ] || { echo "sent directly under KD_STORE_RELAY=1"; exit 1; }
  [ "$(field "$dir/stats_b" sent_relayed)" -gt 0 ] || { echo "nothing relayed"; exit 1; }
fi
if [ -n "${KD_NET_LOSS:-}" ]; then
  [ "$(field "$dir/stats_b" net_lost)" -gt 0 ] || { echo "the test network lost nothing"; exit 1; }
fi
echo "two processes: 2000 in order, the killed host named${KD_STORE_RELAY:+ (relayed)}${KD_NET_LOSS:+ (impaired)}"
