#!/usr/bin/env bash
# storeprobe processes through their own storehub on 127.0.0.1.
#   probe_case.sh HUB PROBE CASE
# voice:  a 440 Hz WAV captured by the guest is heard by the host, decoded at
#         11000 Hz, written to a WAV and measured at 440 +- 5 Hz.
# tables: statistics stored and read back; keep-best uploads from three users
#         (a worse score keeps the better one); the download lists them in
#         order and the around-user download finds the user's own rank.
set -euo pipefail
hub=$1 probe=$2 case=$3
dir=$(mktemp -d)
pids=()
trap 'for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null || true; done; rm -rf "$dir"' EXIT

fail() { echo "store $case: $*" >&2; for f in "$dir"/*.json; do echo "== $f" >&2; cat "$f" >&2 || true; done; exit 1; }
wait_for() {  # file pattern: up to 100 s, for a loaded machine
  for _ in $(seq 1 10000); do grep -q "$2" "$1" 2>/dev/null && return 0; sleep 0.01; done
  fail "timed out waiting for $2 in $1"
}
field() { sed -n "s/.*\"$2\":\([0-9a-z.]*\).*/\1/p" "$1" | tail -1; }

# Not --exit-when-idle: the clients come and go one after another.
"$hub" --port 0 --max-seconds 100 >"$dir/hub" 2>&1 & pids+=($!)
wait_for "$dir/hub" listening
addr=$(sed -n 's/^listening //p' "$dir/hub")
p() { "$probe" --hub "$addr" --keys "$dir/keys" --seconds 80 "$@"; }

case $case in
  voice)
    "$probe" --write-tone "$dir/tone.wav" || fail "no tone"
    p --user alice --create --voice-out "$dir/heard.wav" >"$dir/alice.json" & a=$!; pids+=($a)
    wait_for "$dir/alice.json" '"lobby"'
    p --user bob --find --voice-in "$dir/tone.wav" >"$dir/bob.json" || fail "the guest failed"
    wait "$a" || fail "the host failed"
    [ "$(field "$dir/bob.json" voice_sent)" -gt 0 ] || fail "nothing captured"
    [ "$(field "$dir/alice.json" voice_refused)" = 0 ] || fail "chunks refused"
    # 0.75 s of tone at 11000 Hz; datagrams may be few short of all.
    [ "$(field "$dir/alice.json" voice_heard)" -gt 6000 ] || fail "heard $(field "$dir/alice.json" voice_heard) samples"
    "$probe" --measure "$dir/heard.wav" >"$dir/measure.json" || fail "no tone heard"
    hz=$(field "$dir/measure.json" hz)
    awk -v hz="$hz" 'BEGIN { exit !(hz >= 435 && hz <= 445) }' || fail "heard $hz Hz"
    echo "store voice: 440 Hz in, $hz Hz out" ;;
  tables)
    p --user carol --stat score=40 --stat wins=8 --upload OVERALL=500 >"$dir/carol.json" || fail "carol"
    [ "$(field "$dir/carol.json" stats_stored)" = 2 ] || fail "statistics not read back"
    [ "$(field "$dir/carol.json" global_rank)" = 1 ] || fail "the first upload is not rank 1"
    p --user dave --upload OVERALL=700 >"$dir/dave.json" || fail "dave"
    [ "$(field "$dir/dave.json" global_rank)" = 1 ] || fail "a better score is not rank 1"
    # Keep-best: a worse score changes nothing.
    p --user dave --upload OVERALL=600 >"$dir/dave2.json" || fail "dave again"
    [ "$(field "$dir/dave2.json" uploads_changed)" = 0 ] || fail "a worse score replaced the best"
    # A tie ranks after the earlier upload.
    p --user erin --upload OVERALL=500 >"$dir/erin.json" || fail "erin"
    [ "$(field "$dir/erin.json" global_rank)" = 3 ] || fail "a tie ranked $(field "$dir/erin.json" global_rank), not after the earlier"
    p --user frank --download OVERALL >"$dir/frank.json" || fail "frank"
    [ "$(field "$dir/frank.json" entries)" = 3 ] || fail "downloaded $(field "$dir/frank.json" entries) entries"
    [ "$(field "$dir/frank.json" top_score)" = 700 ] || fail "the top score is $(field "$dir/frank.json" top_score)"
    [ "$(field "$dir/frank.json" top_user)" = "$(field "$dir/dave.json" user)" ] || fail "the top user is not dave"
    p --user erin --download OVERALL --around >"$dir/erin2.json" || fail "erin around"
    [ "$(field "$dir/erin2.json" own_rank)" = 3 ] || fail "around the user: rank $(field "$dir/erin2.json" own_rank)"
    echo "store tables: statistics, keep-best, ties and downloads" ;;
  *) fail "no such case" ;;
esac
