#!/usr/bin/env bash
# One matching case between two match_probe processes and their own storehub
# on 127.0.0.1; every wait is bounded and fails with what the probes said.
#   match_case.sh HUB PROBE CASE
# CASE: player | rank | lossy-rank | board | refuse | invite | invited-lobby | lossy | stranger | voice | no-overall
set -euo pipefail
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
hub=$1 probe=$2 case=$3
dir=$(mktemp -d)
pids=()
trap 'for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null || true; done; rm -rf "$dir"' EXIT

fail() { echo "match $case: $*" >&2; for f in "$dir"/*.json "$dir"/*.err "$dir"/hub; do echo "== $f" >&2; cat "$f" >&2 || true; done; exit 1; }
wait_for() {  # file pattern: up to 60 s
  for _ in $(seq 1 6000); do grep -q "$2" "$1" 2>/dev/null && return 0; sleep 0.01; done
  fail "timed out waiting for $2 in $1"
}
field() { sed -n "s/.*\"$2\":\(-\{0,1\}[0-9.]*\).*/\1/p" "$1" | tail -1; }
expect() {  # file field value
  local got; got=$(field "$1" "$2")
  [ "$got" = "$3" ] || fail "$(basename "$1" .json): $2 is '$got', not $3"
}

"$hub" --port 0 --max-seconds 100 --exit-when-idle --admin "$dir/admin" >"$dir/hub" 2>&1 & pids+=($!)
wait_for "$dir/hub" listening
addr=$(sed -n 's/^listening //p' "$dir/hub")
admin() { "$hub" admin "$dir/admin" "$@" | grep -qx ok || fail "the hub refused: $*"; }
run() {  # role name extra...
  local role=$1 name=$2; shift 2
  exec "$probe" --$role --user "$name" --hub "$addr" --keys "$dir/keys" --max-seconds 60 "$@" \
    >"$dir/$name.json" 2>"$dir/$name.err"
}

hostx=() joinx=() kind=player
case $case in
  player) ;;
  # The stranger sends to the host on every port for the whole match, its
  # lobby voice and its result choices included.
  stranger) hostx=(--voice-chat --result 5); joinx=(--voice-chat --result 3) ;;
  rank) kind=rank; hostx=(--rank --win 1); joinx=(--rank --win 0 --result 3)
    # The seed: bob's statistics and the overall board.
    admin stat bob score 40; admin stat bob wins 8; admin stat bob totalBattle 12; admin board OVERALL ;;
  board)
    admin rows OVERALL ranked 100; admin stat bob score 40
    "$probe" --board 0 --user viewer --hub "$addr" --keys "$dir/keys" --max-seconds 30 >"$dir/viewer.json" 2>"$dir/viewer.err" ||
      fail "no board"
    expect "$dir/viewer.json" rows 100; expect "$dir/viewer.json" first_rank 1; expect "$dir/viewer.json" last_rank 100
    expect "$dir/viewer.json" first_wins 0; expect "$dir/viewer.json" last_battles 198; expect "$dir/viewer.json" scrolls 90
    grep -q '"first_name":"ranked0"' "$dir/viewer.json" || fail "the first row is not ranked0"
    echo "match board: ok"; exit 0 ;;
  no-overall) kind=rank; hostx=(--rank --win 1); joinx=(--rank --win 0) ;;
  refuse) hostx=(--refuse) ;;
  invite) hostx=(--host-type 1); joinx=(--wait-invite) ;;
  invited-lobby) hostx=(--host-type 1) ;;
  lossy) hostx=(--loss 0.3 --delay 30); joinx=(--loss 0.3 --delay 30) ;;
  lossy-rank) kind=rank
    hostx=(--loss 0.3 --delay 30 --rank --win 1 --make-overall); joinx=(--loss 0.3 --delay 30 --rank --win 0 --result 3) ;;
  voice) "$probe" --write-tone "$dir/tone.wav" || fail "no tone"
         hostx=(--voice-chat --voice "$dir/tone.wav"); joinx=(--voice-chat) ;;
  *) fail "no such case" ;;
esac
case $case in rank|lossy-rank) hostx+=(--result 5) ;; esac

run host alice --kind $kind "${hostx[@]}" & a=$!; pids+=($a)
wait_for "$dir/alice.json" '"lobby"'
lobby=$(field "$dir/alice.json" lobby) host_id=$(field "$dir/alice.json" user)
case $case in
  invited-lobby) joinx=(--invited-lobby "$lobby" --friend "$host_id") ;;
  stranger)
    "$probe" --stranger --to "$host_id" --user mallory --rounds 0 --hub "$addr" --keys "$dir/keys" --max-seconds 60 \
      >"$dir/mallory.json" 2>"$dir/mallory.err" & pids+=($!)
    wait_for "$dir/mallory.json" '"sent"' ;;
esac
run join bob --kind $kind "${joinx[@]}" & b=$!; pids+=($b)
if [ "$case" = invite ]; then
  # Sent again until the joiner ends: the hub takes an invite as soon as bob
  # is known, which may be before his probe listens for one.
  ( while kill -0 "$b" 2>/dev/null; do
      "$hub" admin "$dir/admin" invite alice bob "$lobby" >/dev/null 2>&1 || true; sleep 0.2
    done ) & pids+=($!)
fi

wait "$a" || [ "$case" = refuse ] || fail "the host failed"
wait "$b" || [ "$case" = refuse ] || fail "the joiner failed"
bob_id=$(field "$dir/bob.json" user)
case $case in
  refuse)
    expect "$dir/alice.json" join 3; expect "$dir/bob.json" join 4 ;;
  *)
    expect "$dir/alice.json" join 2; expect "$dir/bob.json" join 2
    expect "$dir/alice.json" peer "$bob_id"; expect "$dir/bob.json" peer "$host_id"
    expect "$dir/alice.json" opponent "$bob_id"
    expect "$dir/alice.json" lost 0; expect "$dir/bob.json" lost 0
    expect "$dir/bob.json" lobby_members 1 ;;  # the host left the lobby at two members
esac
case $case in
  player|stranger|refuse|rank|voice|no-overall) expect "$dir/bob.json" probe_rounds 2 ;;
  invite|invited-lobby) expect "$dir/bob.json" host_info 2 ;;
esac
case $case in
  rank)
    expect "$dir/alice.json" uploaded_score 5; expect "$dir/alice.json" uploaded_wins 1; expect "$dir/alice.json" uploaded_battles 1
    expect "$dir/bob.json" uploaded_score 40; expect "$dir/bob.json" uploaded_wins 8; expect "$dir/bob.json" uploaded_battles 13
    expect "$dir/alice.json" rank_upload 2; expect "$dir/bob.json" rank_upload 2
    for f in own_rank own_wins own_battles; do
      expect "$dir/bob.json" "peer_${f#own_}" "$(field "$dir/alice.json" $f)"
      expect "$dir/alice.json" "peer_${f#own_}" "$(field "$dir/bob.json" $f)"
    done
    expect "$dir/alice.json" peer_choice 3; expect "$dir/bob.json" peer_choice 5 ;;
  lossy-rank)
    expect "$dir/alice.json" rank_upload 2; expect "$dir/bob.json" rank_upload 2
    expect "$dir/bob.json" peer_wins "$(field "$dir/alice.json" own_wins)"
    expect "$dir/alice.json" peer_choice 3; expect "$dir/bob.json" peer_choice 5 ;;
  no-overall)
    expect "$dir/alice.json" upload_state 3; expect "$dir/bob.json" upload_state 3 ;;
  stranger)
    [ "$(field "$dir/mallory.json" sent)" -gt 0 ] || fail "the stranger sent nothing"
    expect "$dir/alice.json" peer_choice 3; expect "$dir/bob.json" peer_choice 5
    [ "$(field "$dir/alice.json" strangers)" -gt 0 ] || fail "the host's voice channel never saw the stranger" ;;
  voice)
    [ "$(field "$dir/alice.json" voice_sent)" -gt 0 ] || fail "the host sent no voice"
    [ "$(field "$dir/bob.json" voice_decoded)" -gt 0 ] || fail "the joiner decoded no voice"
    awk -v r="$(field "$dir/bob.json" tone_ratio)" 'BEGIN { exit !(r > 10) }' ||
      fail "the joiner's mix holds no 440 Hz tone (ratio $(field "$dir/bob.json" tone_ratio))" ;;
esac
echo "match $case: ok"
