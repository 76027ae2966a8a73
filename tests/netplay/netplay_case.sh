#!/usr/bin/env bash
# One lock-step case between two netplay_probe processes and their own
# storehub on 127.0.0.1, compared with the probe's --solo trail.
#   netplay_case.sh HUB PROBE CASE [STAGING]
# CASE: clean | lossy | slow | capped | third-pad | evil | stranger | kill | stop-short | stop-long
#       | duel (the versus phase runs duel frames of the staged sample fighters)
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
case $case in
  clean) ;;
  lossy) rtt=80; common=(--loss 0.3 --delay 40 --jitter 10 --dup 0.1) ;;
  slow) rtt=300; common=(--loss 0.1 --delay 150 --jitter 50) ;;
  capped) rtt=400; common=(--delay 200) ;;
  third-pad) hostx=(--third-pad) ;;
  stranger) ;;
  evil) rtt=80; common=(--loss 0.1 --delay 20); hostx=(--evil) ;;
  kill|stop-short|stop-long) frames=1200 ;;
  duel) rtt=80; common=(--loss 0.1 --delay 30 --jitter 10 --duel "$staging"); solox=(--duel "$staging") ;;
  *) fail "no such case" ;;
esac

"$hub" --port 0 --max-seconds 110 --exit-when-idle >"$dir/hub" 2>&1 & pids+=($!)
wait_for "$dir/hub" listening
addr=$(sed -n 's/^listening //p' "$dir/hub")
run() {  # role name extra...
  local role=$1 name=$2; shift 2
  exec "$probe" --$role --user "$name" --hub "$addr" --keys "$dir/keys" --frames "$frames" --rtt "$rtt" \
    --max-seconds 100 --seed 7 --trail "$dir/$name.trail" --words "$dir/$name.words" "${common[@]}" "$@" \
    >"$dir/$name.json" 2>"$dir/$name.err"
}
run host alice "${hostx[@]}" & a=$!; pids+=($a)
wait_for "$dir/alice.json" '"lobby"'
run join bob "${joinx[@]}" & b=$!; pids+=($b)

case $case in
  stranger)
    # A third user sends the host every kind of packet, then goes without a word.
    wait_for "$dir/bob.trail" '^0 100 '
    "$probe" --stranger --to "$(field "$dir/alice.json" user)" --user mallory --hub "$addr" --keys "$dir/keys" --max-seconds 60 \
      >"$dir/mallory.json" 2>"$dir/mallory.err" || fail "the stranger did not reach the host"
    [ "$(field "$dir/mallory.json" sent)" -gt 0 ] || fail "the stranger sent nothing" ;;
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
  if [ ${#common[@]} -gt 0 ] && grep -q -- --delay <<<"${common[*]}"; then
    [ "$(field "$f" stalls)" -gt 0 ] || fail "$j: no stall with delay"
  fi
  if grep -q -- --loss <<<"${common[*]:-}"; then
    [ "$(field "$f" resend_requests)" -gt 0 ] || fail "$j: no resend with loss"
  fi
done
if grep -q -- --dup <<<"${common[*]:-}"; then
  [ "$(( $(field "$dir/alice.json" duplicates) + $(field "$dir/bob.json" duplicates) ))" -gt 0 ] || fail "no duplicate met"
fi
if [ "$case" = stranger ]; then
  [ "$(field "$dir/alice.json" strangers)" -gt 0 ] || fail "the host's session heard nothing of the stranger"
fi
if [ "$case" = evil ]; then
  [ "$(field "$dir/alice.json" evil)" -gt 0 ] || fail "nothing hostile was sent"
  [ "$(field "$dir/bob.json" rejected)" -gt 0 ] || fail "nothing hostile was dropped"
fi
echo "netplay $case: equal trails over $((2 * frames)) frames, equal to solo"
