#!/usr/bin/env bash
# One lock-step case between two netplay_probe processes and their own
# storehub on 127.0.0.1, compared with the probe's --solo trail.
#   netplay_case.sh HUB PROBE CASE [STAGING]
# CASE: clean | lossy | slow | capped | handover | third-pad | evil | evil-setup | evil-info | stranger | kill
#       | stop-short | stop-long
#       | duel (the versus phase runs duel frames of the staged sample fighters)
# Loss, duplication and delay (a way) are the store's test network on the
# sealed datagrams under ENet (its resends mend the streams, the game's own
# requests the lost batches, the tunnel's replay window the duplicates).
set -euo pipefail
hub=$1 probe=$2 case=$3 staging=${4:-}
dir=$(mktemp -d)
pids=()
trap 'for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null || true; done; rm -rf "$dir"' EXIT

fail() { echo "netplay $case: $*" >&2; for f in "$dir"/*.json "$dir"/*.err; do echo "== $f" >&2; cat "$f" >&2 || true; done; exit 1; }
wait_for() {  # file pattern: up to 30 s
  for _ in $(seq 1 3000); do grep -q "$2" "$1" 2>/dev/null && return 0; sleep 0.01; done
  fail "timed out waiting for $2 in $1"
}
field() { sed -n "s/.*\"$2\":\([0-9a-z]*\).*/\1/p" "$1" | tail -1; }

frames=600 rtt=0 common=() hostx=() joinx=() solox=()
loss=0 dup=0 delay=0 jitter=0
case $case in
  clean) ;;
  lossy) rtt=80 loss=0.3 delay=40 jitter=10 dup=0.1 ;;
  slow) rtt=300 loss=0.1 delay=150 jitter=50 ;;
  # Doubled sealed datagrams end at the tunnel's replay window.
  capped) rtt=400 delay=200 dup=0.1 ;;
  # The select's goodbye and the versus' start under loss and delay: no
  # late BYE ends the versus, no late batch of the select applies.
  handover) rtt=300 loss=0.3 delay=150 jitter=50 ;;
  third-pad) hostx=(--third-pad) ;;
  stranger) ;;
  evil) rtt=80 loss=0.1 delay=20; hostx=(--evil) ;;
  # A set-up out of its bounds fails the peer's session cleanly: the host's
  # SETUP in the select, the joiner's player info in the versus.
  evil-setup) hostx=(--evil-setup) ;;
  evil-info) joinx=(--evil-setup) ;;
  kill|stop-short|stop-long) frames=1200 ;;
  duel) rtt=80 loss=0.1 delay=30 jitter=10; common=(--duel "$staging"); solox=(--duel "$staging") ;;
  *) fail "no such case" ;;
esac
export KD_NET_LOSS=$loss KD_NET_DUP=$dup KD_NET_DELAY_MS=$delay KD_NET_JITTER_MS=$jitter KD_NET_SEED=7

"$hub" --port 0 --max-seconds 110 --exit-when-idle >"$dir/hub" 2>&1 & pids+=($!)
wait_for "$dir/hub" listening
addr=$(sed -n 's/^listening //p' "$dir/hub")
run() {  # role name extra...
  local role=$1 name=$2; shift 2
  KD_NET_STATS="$dir/$name.stats" exec "$probe" --$role --user "$name" --hub "$addr" --keys "$dir/keys" --frames "$frames" --rtt "$rtt" \
    --max-seconds 100 --seed 7 --trail "$dir/$name.trail" --words "$dir/$name.words" "${common[@]}" "$@" \
    >"$dir/$name.json" 2>"$dir/$name.err"
}
run host alice "${hostx[@]}" & a=$!; pids+=($a)
wait_for "$dir/alice.json" '"lobby"'
run join bob "${joinx[@]}" & b=$!; pids+=($b)

case $case in
  stranger)
    # A third user sends both players every kind of packet, from the select's
    # lock-step through its goodbye into the versus' handshake and
    # lock-step, then goes without a word.
    wait_for "$dir/bob.json" '"user"'
    wait_for "$dir/bob.trail" '^0 400 '
    "$probe" --stranger --to "$(field "$dir/alice.json" user),$(field "$dir/bob.json" user)" --user mallory \
      --hub "$addr" --keys "$dir/keys" --rounds 120 --max-seconds 60 >"$dir/mallory.json" 2>"$dir/mallory.err" &
    m=$!; pids+=($m)
    wait_for "$dir/bob.trail" '^1 0 '
    wait "$m" || fail "the stranger did not reach the players"
    [ "$(field "$dir/mallory.json" sent)" -gt 0 ] || fail "the stranger sent nothing" ;;
  evil-setup|evil-info)
    if [ "$case" = evil-setup ]; then victim=bob cause=10; else victim=alice cause=11; fi
    wait "$a" && fail "the host went on"
    wait "$b" && fail "the joiner went on"
    for j in alice bob; do
      grep -q '"ok":false' "$dir/$j.json" || fail "$j did not end cleanly"
      [ "$(field "$dir/$j.json" disconnected)" = 1 ] || fail "$j did not fail"
    done
    [ "$(field "$dir/$victim.json" fail_cause)" = $cause ] ||
      fail "$victim failed by cause $(field "$dir/$victim.json" fail_cause), not $cause"
    echo "netplay $case: $victim refused the set-up and both sessions failed"; exit 0 ;;
  kill|stop-short|stop-long)
    wait_for "$dir/bob.trail" '^0 200 '
    if [ "$case" = kill ]; then
      kill -9 "$a"
      wait "$b" && fail "the joiner went on without its host"
      [ "$(field "$dir/bob.json" disconnected)" = 1 ] || fail "the joiner did not fail"
      # The store's connect failure (a reset), not the 500-frame silence.
      [ "$(field "$dir/bob.json" fail_cause)" = 6 ] || fail "failed by cause $(field "$dir/bob.json" fail_cause), not the connect failure"
      echo "netplay kill: the joiner failed from the connect failure"; exit 0
    fi
    kill -STOP "$a"
    if [ "$case" = stop-short ]; then sleep 1; else sleep 6; fi
    kill -CONT "$a"
    if [ "$case" = stop-long ]; then
      wait "$b" && fail "the joiner went on through 6 s of silence"
      [ "$(field "$dir/bob.json" disconnected)" = 1 ] || fail "the joiner did not fail"
      echo "netplay stop-long: the joiner failed"; exit 0
    fi ;;
esac

wait "$a" || fail "the host failed"
wait "$b" || fail "the joiner failed"
"$probe" --solo --frames "$frames" --rtt "$rtt" --seed 7 "${solox[@]}" --trail "$dir/solo.trail" || fail "solo"
[ "$(wc -l <"$dir/alice.trail")" = $((2 * frames)) ] || fail "the host ran $(wc -l <"$dir/alice.trail") frames"
cmp -s "$dir/alice.trail" "$dir/bob.trail" || fail "the trails part: $(cmp "$dir/alice.trail" "$dir/bob.trail")"
cmp -s "$dir/alice.trail" "$dir/solo.trail" || fail "the trails differ from solo: $(cmp "$dir/alice.trail" "$dir/solo.trail")"
# What one side used for itself, the other used for it, frame by frame.
paste -d' ' "$dir/alice.words" "$dir/bob.words" | awk '$3 != $20 || $4 != $19 { bad = 1 } END { exit bad }' ||
  fail "a word used on one side differs from the other's"
for j in alice bob; do
  f=$dir/$j.json
  [ "$(field "$f" draw_mismatches)" = 0 ] || fail "$j: draw counters differ"
  [ "$(field "$f" disconnected)" = 0 ] || fail "$j: disconnected"
  [ "$(field "$f" state)" = 0 ] || fail "$j: not idle at the end"
  [ "$(field "$f" max_queue)" -le 32 ] || fail "$j: queue above its cap"
  [ "$(field "$f" max_inputs_queue)" -le 102 ] || fail "$j: INPUTS queue above its cap"
  [ "$(field "$f" draw_checks)" -gt 0 ] || fail "$j: no draw counter compared"
  s=$dir/$j.stats
  [ -s "$s" ] || fail "$j: no channel counters"
  if [ "$delay" != 0 ]; then
    [ "$(field "$f" stalls)" -gt 0 ] || fail "$j: no stall with delay"
  fi
  if [ "$loss" != 0 ]; then
    [ "$(field "$s" net_lost)" -gt 0 ] || fail "$j: the test network lost nothing"
    [ "$(field "$f" resend_requests)" -gt 0 ] || fail "$j: no resend with loss"
  fi
done
if [ "$dup" != 0 ]; then
  # Doubled datagrams end at the tunnel's replay window.
  [ "$(( $(field "$dir/alice.stats" net_duplicated) + $(field "$dir/bob.stats" net_duplicated) ))" -gt 0 ] ||
    fail "the test network doubled nothing"
  [ "$(( $(field "$dir/alice.stats" tunnel_replayed) + $(field "$dir/bob.stats" tunnel_replayed) ))" -gt 0 ] ||
    fail "no duplicate met the replay window"
fi
if [ "$case" = stranger ]; then
  for j in alice bob; do
    [ "$(field "$dir/$j.json" strangers)" -gt 0 ] || fail "$j's session heard nothing of the stranger"
  done
fi
if [ "$case" = evil ]; then
  [ "$(field "$dir/alice.json" evil)" -gt 0 ] || fail "nothing hostile was sent"
  [ "$(field "$dir/bob.json" rejected)" -gt 0 ] || fail "nothing hostile was dropped"
fi
echo "netplay $case: equal trails over $((2 * frames)) frames, equal to solo"
