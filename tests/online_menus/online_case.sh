#!/usr/bin/env bash
# Two headless kd10 through the online menus on their own storehub on
# 127.0.0.1; every wait is bounded and fails with what the games said.
#   online_case.sh HUB KD10_DIR CASE [SHOT_CHECKER]
# CASE: player (alice hosts a player match of one round at the fastest timer,
#       bob quick-searches, both accept, battle in lock-step with equal hashes,
#       result, quit, top menu, main menu) | player-lossy (the same on a
#       network that loses a tenth of the datagrams and delays them 50 +- 30
#       ms: the search and the select keep their pace, each picks his own
#       fighter) | kill (bob dies in the character
#       select: alice's select tells the lost connection, top menu) |
#       lobby (bob starts with "+connect_lobby <id>" and reaches the confirmation) |
#       rank (a ranked match: both reach the three boards) | board (alice
#       reads a seeded score board) | battlekill (bob
#       dies in the battle) | invite (the hub's invite brings bob to alice) |
#       rematch (two player-match battles, the second by both players' rematch)
# SEED sets both games' generator seed.
set -euo pipefail
hub=$(realpath "$1") game=$(realpath "$2") case=$3 checker=${4:-}
dir=$(mktemp -d /tmp/online-case.XXXXXX)
pids=()
trap 'rc=$?; for p in "${pids[@]}"; do pkill -9 -P "$p" 2>/dev/null || true; kill -9 "$p" 2>/dev/null || true; done
      wait 2>/dev/null || true; if [ -n "${KEEP:-}" ]; then echo "kept $dir"; else rm -rf "$dir"; fi; exit $rc' EXIT
source "$(dirname "$0")/../../scripts/env-headless.sh"

fail() { echo "online $case: $*" >&2; for f in "$dir"/*.log "$dir"/hub; do echo "== $f" >&2; grep -v "^kd10: frame [0-9]* at" "$f" | tail -60 >&2 || true; done; exit 1; }
# A wait on a game's log counts its budget in that game's frames (seconds of
# its clock, 60 frames each, from its frame log), not in the wall clock's: a
# game that a busy machine slows gets its frames all the same. It fails at
# once when the game has ended, and when the game stands still for
# $STALL_SECONDS (120 unless set) of the wall clock. Other files (the hub's)
# wait in the wall clock.
declare -A game_pid=()
frame_of() {  # log: the game's last logged frame, 0 before its first
  local f; f=$(tail -n 300 "$1" 2>/dev/null | sed -n 's/^kd10: frame \([0-9]*\) at [0-9]* ms$/\1/p' | tail -n 1); echo "${f:-0}"
}
wait_until() {  # what-to-say file seconds test...: waits for "test..." to succeed
  local say=$1 file=$2 budget=${3:-60}; shift 3
  local name; name=$(basename "$file" .log)
  local pid=${game_pid[$name]:-}
  if [ -z "$pid" ]; then
    for _ in $(seq 1 $((budget * 20))); do "$@" && return 0; sleep 0.05; done
    fail "timed out waiting for $say in $(basename "$file")"
  fi
  local start frame last stall=0 limit=$((${STALL_SECONDS:-120} * 20))
  start=$(frame_of "$file") last=$start
  while :; do
    "$@" && return 0
    if ! kill -0 "$pid" 2>/dev/null; then
      "$@" && return 0
      fail "$name ended without $say (at frame $(frame_of "$file"))"
    fi
    frame=$(frame_of "$file")
    [ "$frame" -le $((start + budget * 60)) ] ||
      fail "no $say in $name.log within $budget s of its frames (frames $start to $frame)"
    if [ "$frame" = "$last" ]; then
      stall=$((stall + 1))
      [ "$stall" -lt "$limit" ] || fail "$name stood still at frame $frame waiting for $say"
    else
      last=$frame stall=0
    fi
    sleep 0.05
  done
}
wait_for() {  # file pattern seconds
  wait_until "'$2'" "$1" "${3:-60}" has_line "$1" "$2"
}
has_line() { grep -q "$2" "$1" 2>/dev/null; }
has_count() { [ "$(grep -c "$2" "$1" 2>/dev/null)" -ge "$3" ]; }
wait_count() {  # file pattern count seconds
  wait_until "$3 times '$2'" "$1" "$4" has_count "$1" "$2" "$3"
}
# Keys held 20 frames each, so a stalled frame cannot swallow one.
keys() {  # frame key frame key ...
  while [ $# -ge 2 ]; do echo "$1 $2 down"; echo "$(($1 + 20)) $2 up"; shift 2; done
}

"$hub" --port 0 --max-seconds 520 --exit-when-idle --admin "$dir/admin" >"$dir/hub" 2>&1 & pids+=($!)
wait_for "$dir/hub" listening 10
addr=$(sed -n 's/^listening //p' "$dir/hub")
admin() { "$hub" admin "$dir/admin" "$@" | grep -qx ok || fail "the hub refused: $*"; }

run() {  # name frames script extra-args...
  local name=$1 frames=$2 script=$3; shift 3
  mkdir -p "$dir/$name"
  for f in "$game"/*; do ln -sf "$f" "$dir/$name/"; done
  ( cd "$dir/$name" && exec env KD_STORE_USER=${STORE_USER:-$name} KD_STORE_HUB=$addr KD10_DEBUG=1 KD10_WAIT_LOADS=1 KD10_MENU_START=${MENU_START-1} \
      KD10_INPUT_SCRIPT="$script" KD10_QUIT_AFTER_FRAMES=$frames KD10_DRAW_SHOTS_ONLY=1 KD10_FRAME_LOG=30 \
      KD10_SCREENSHOT_FRAMES="${SHOTS:-}" KD10_SCREENSHOT_DIR="$dir/$name" \
      KD10_BATTLE_HASH="$dir/$name.hash" ${SEED:+KD10_SEED=$SEED} timeout 500 ./kd10 "$@" >"$dir/$name.log" 2>&1 ) &
  pids+=($!) game_pid[$name]=$!
}
# Row 9 of the main menu: right to page 1, three times down, decide.
menu=(100 D 140 S 180 S 220 S 260 J)

taps() {  # key first last step: key taps held 5 frames
  for f in $(seq "$2" "$4" "$3"); do echo "$f $1 down"; echo "$((f + 5)) $1 up"; done
}
same_trail() {  # the battle hash trails agree over their common frames
  local a=$dir/alice.hash b=$dir/bob.hash n
  [ -s "$a" ] && [ -s "$b" ] || fail "no battle hash trail"
  n=$(( $(wc -l <"$a") < $(wc -l <"$b") ? $(wc -l <"$a") : $(wc -l <"$b") ))
  [ "$n" -ge "${1:-100}" ] || fail "only $n battle frames on both sides"
  cmp -s <(head -n "$n" "$a") <(head -n "$n" "$b") || fail "the battle hashes differ: $(cmp <(head -n "$n" "$a") <(head -n "$n" "$b"))"
  echo "online $case: $n battle frames with equal hashes"
}
has() { grep -q "$2" "$dir/$1.log" || fail "$1 never logged '$2'"; }

# The lossy match's lock-step waits for resent words now and then, so its
# battle ends later in the games' frames: both keep pressing and run longer.
last_key=8200
if [ "$case" = player-lossy ]; then
  export KD_NET_LOSS=0.1 KD_NET_DELAY_MS=50 KD_NET_JITTER_MS=30 KD_NET_SEED=2
  last_key=11200 ALICE_FRAMES=${ALICE_FRAMES:-12800} BOB_FRAMES=${BOB_FRAMES:-11400}
fi

case $case in
  player|player-lossy)
    # alice: player match, host, timer fastest (right twice), 1 round (left),
    # create; then she accepts bob. In the character select both decide
    # with B on their first cursors, and whoever decided first picks the
    # stage; her B taps end before her fight starts (about frame 2800), so
    # that she never trades a hit with bob. After the battle both quit the
    # result with D and leave the top menu with D.
    { keys "${menu[@]}" 400 S 440 J 480 S 520 S 560 J 620 S 660 D 700 D 740 S 780 A 820 W 860 W 900 J
      taps J 1000 2560 60; taps K 7000 $((last_key + 1400)) 60; } >"$dir/alice.keys"
    # bob: player match, quick search, accept, decide; in the battle he walks
    # to alice and keeps hitting her, so he wins when the time is up.
    { keys "${menu[@]}" 400 S 440 J 480 J; taps J 600 1300 60; echo "2000 A down"; echo "2250 A up"
      taps J 2250 5600 16; taps U 2258 5600 16; taps K 5900 $last_key 60; } >"$dir/bob.keys"
    # Screenshots every 30 frames through the first menus (a shot costs a
    # drawn frame), and bob's of the battle's name plates: those every 120
    # frames, so that a slow machine's drawn frames do not starve his side
    # of the match.
    SHOTS=$(seq -s, 300 30 960) run alice ${ALICE_FRAMES:-9800} "$dir/alice.keys"
    wait_for "$dir/alice.log" "online menu MatchingWaitPlayerMenu opens" 240
    sleep 2
    SHOTS="$(seq -s, 300 30 720),$(seq -s, 1440 120 2400)" run bob ${BOB_FRAMES:-8400} "$dir/bob.keys"
    wait_for "$dir/bob.log" "online menu MatchingConfirmPlayerMenu opens" 60
    wait_for "$dir/alice.log" "online menu MatchingConfirmPlayerMenu opens" 30
    wait_for "$dir/bob.log" "character select leaves" 90
    wait_for "$dir/alice.log" "character select leaves" 30
    # Both machines made the same choices in the same order.
    [ "$(grep -o 'side [01] chose.*\|stage select chose.*\|select leaves.*' "$dir/alice.log")" = \
      "$(grep -o 'side [01] chose.*\|stage select chose.*\|select leaves.*' "$dir/bob.log")" ] ||
      fail "the two selects chose differently"
    # Each decided on his first cursor himself, before the select's time ran out.
    has bob "side 0 chose fighter 13"; has bob "side 1 chose fighter 0"
    wait_for "$dir/bob.log" "the online battle starts as the client" 60
    wait_for "$dir/alice.log" "the online battle starts as the host" 30
    wait_for "$dir/bob.log" "online menu MatchingResultMenu opens" 240
    wait_for "$dir/alice.log" "online menu MatchingResultMenu opens" 30
    wait_for "$dir/bob.log" "online menus hand over to sequence 21" 60
    wait_for "$dir/alice.log" "online menus hand over to sequence 21" 60
    wait_for "$dir/alice.log" "sequence 21 (main menu)" 30
    same_trail 1000
    if [ -n "$checker" ]; then
      for n in alice bob; do
        plates=; [ $n = bob ] && plates=1
        KD_EXPECT_PLATES=$plates "$checker" "$dir/$n.log" "$dir/$n" >"$dir/$n.shots" || { cat "$dir/$n.shots" >&2; fail "$n's screens"; }
        echo "online $case: $n's screens: $(grep -c '^ok' "$dir/$n.shots") checks"
      done
    fi
    ;;
  rank)
    # A ranked match: alice hosts, bob quick-searches; the confirmation counts
    # down on its own. The menus before the battle wait in real time, so the
    # frame a match reaches cannot be scripted: from the confirmation on, both
    # repeat one pattern of keys that does the right thing in every screen,
    # and the script follows the games' own log. alice taps A every 4
    # seconds: it decides in the select and the stage select, pokes now and
    # then in the battle and does nothing in the ranked result, which she
    # keeps open for its screenshots. bob walks at her (left, let go for a
    # C) and hits with C and D, and taps B: in the select and the stage
    # select these decide, in the battle they hit, and B takes him from the
    # ranked result back to the top menu. alice's screenshots, every 60
    # frames once the select is surely over (a drawn frame slows her, and
    # the confirmation's countdown counts frames), find the result's values.
    admin stat bob score 40; admin stat bob wins 8; admin stat bob totalBattle 12; admin board OVERALL
    { keys "${menu[@]}" 400 J 440 S 480 S 520 J 560 J; taps U 1000 60000 240; } >"$dir/alice.keys"
    { keys "${menu[@]}" 400 J 440 J
      for f in $(seq 1000 16 60000); do
        echo "$f A up"; echo "$((f + 1)) I down"; echo "$((f + 4)) I up"; echo "$((f + 4)) A down"
        echo "$((f + 8)) K down"; echo "$((f + 11)) K up"
        [ $(((f - 1000) % 64)) -eq 0 ] && { echo "$((f + 1)) J down"; echo "$((f + 6)) J up"; }
      done; } >"$dir/bob.keys"
    SHOTS=$(seq -s, 3600 60 60000) run alice 60000 "$dir/alice.keys"
    wait_for "$dir/alice.log" "online menu MatchingWaitPlayerMenu opens" 240
    sleep 2
    run bob 60000 "$dir/bob.keys"
    wait_for "$dir/bob.log" "online menu MatchingConfirmRankMatchMenu opens" 60
    wait_for "$dir/alice.log" "online menu MatchingConfirmRankMatchMenu opens" 30
    wait_for "$dir/bob.log" "character select leaves" 120
    wait_for "$dir/bob.log" "the online battle starts as the client" 90
    wait_for "$dir/alice.log" "the online battle starts as the host" 30
    wait_for "$dir/bob.log" "online menu MatchingRankMatchResultMenu opens" 300
    wait_for "$dir/alice.log" "online menu MatchingRankMatchResultMenu opens" 30
    wait_for "$dir/alice.log" "the ranked result goes to step 5" 60
    wait_count "$dir/bob.log" "online menu MatchingTopMenu opens" 2 60
    same_trail 500
    # Two shots after the boards' values show on alice's result.
    shown=$(sed -n 's/^kd10: frame \([0-9]*\): the ranked result goes to step 5$/\1/p' "$dir/alice.log" | head -1)
    next=3600; while [ "$next" -lt $((shown + 20)) ]; do next=$((next + 60)); done
    for _ in $(seq 1 1200); do
      [ -f "$dir/alice/frame_$((next + 60)).png" ] && break; sleep 0.05
    done
    boards=$("$hub" admin "$dir/admin" dump | sed -n 's/.*"boards":{\(.*\)}}$/\1/p')
    echo "online rank: boards $boards"
    n=0
    for board in $(echo "$boards" | grep -o '"[^"]*":\[[^]]*\]'); do
      case $board in *'"alice:'*) ;; *) continue ;; esac
      case $board in *'"bob:'*) n=$((n + 1)) ;; esac
    done
    [ "$n" -ge 3 ] || fail "the boards do not hold both players three times: $boards"
    if [ -n "$checker" ]; then
      for n in alice; do
        "$checker" "$dir/$n.log" "$dir/$n" >"$dir/$n.shots" || { cat "$dir/$n.shots" >&2; fail "$n's screens"; }
        echo "online $case: $n's screens: $(grep -c '^ok' "$dir/$n.shots") checks"
      done
    fi
    ;;
  rematch)
    # alice hosts the player match of the first case; from the confirmation
    # on both repeat keys that fit every screen: B decides in the select, the
    # stage select and on the result's first row (the rematch), and hits in
    # the battle, where bob also steps at alice and hits with C. Two battles
    # in lock-step with equal hashes, the second after both chose the
    # rematch.
    { keys "${menu[@]}" 400 S 440 J 480 S 520 S 560 J 620 S 660 D 700 D 740 S 780 A 820 W 860 W 900 J
      taps J 1000 60000 60; } >"$dir/alice.keys"
    { keys "${menu[@]}" 400 S 440 J 480 J
      for f in $(seq 600 16 60000); do
        echo "$f A down"; echo "$((f + 5)) A up"; echo "$((f + 9)) I down"; echo "$((f + 13)) I up"
        [ $(((f - 600) % 64)) -eq 0 ] && { echo "$((f + 1)) J down"; echo "$((f + 6)) J up"; }
      done; } >"$dir/bob.keys"
    run alice 60000 "$dir/alice.keys"
    wait_for "$dir/alice.log" "online menu MatchingWaitPlayerMenu opens" 240
    sleep 2
    run bob 60000 "$dir/bob.keys"
    wait_for "$dir/bob.log" "online menu MatchingConfirmPlayerMenu opens" 60
    wait_for "$dir/bob.log" "online menu MatchingResultMenu opens" 300
    wait_for "$dir/alice.log" "online menu MatchingResultMenu opens" 30
    wait_count "$dir/bob.log" "character select leaves" 2 120
    wait_count "$dir/alice.log" "character select leaves" 2 30
    wait_count "$dir/bob.log" "online menu MatchingResultMenu opens" 2 300
    wait_count "$dir/alice.log" "online menu MatchingResultMenu opens" 2 30
    for n in alice bob; do
      [ "$(grep -c "online menu MatchingTopMenu opens" "$dir/$n.log")" -eq 1 ] || fail "$n went back to the top menu"
    done
    same_trail 1000
    ;;
  board)
    # alice opens the score board (top menu row 2, the first board) on a hub
    # whose "OVERALL" board holds 12 players besides her and bob.
    admin stat bob score 40; admin board OVERALL; admin rows OVERALL player 12
    { keys "${menu[@]}" 400 S 440 S 480 J 540 J; } >"$dir/alice.keys"
    SHOTS=$(seq -s, 300 30 1200) run alice 1300 "$dir/alice.keys"
    wait_for "$dir/alice.log" "online menu MatchingScoreBoardDisp opens" 60
    wait_for "$dir/alice.log" "the score board shows" 60
    wait "${pids[-1]}" || true
    if [ -n "$checker" ]; then
      "$checker" "$dir/alice.log" "$dir/alice" >"$dir/alice.shots" || { cat "$dir/alice.shots" >&2; fail "alice's screens"; }
      echo "online $case: alice's screens: $(grep -c '^ok' "$dir/alice.shots") checks"
    fi
    ;;
  kill)
    # bob is killed in the character select: alice's select tells the lost
    # connection and she is back in the top menu once she answers it.
    { keys "${menu[@]}" 400 S 440 J 480 S 520 S 560 J 900 J; taps J 1000 4000 60; } >"$dir/alice.keys"
    { keys "${menu[@]}" 400 S 440 J 480 J; taps J 600 1000 60; } >"$dir/bob.keys"
    run alice 4200 "$dir/alice.keys"
    wait_for "$dir/alice.log" "online menu MatchingWaitPlayerMenu opens" 240
    sleep 2
    run bob 4000 "$dir/bob.keys"
    wait_for "$dir/bob.log" "character select takes input" 90
    # The game itself, the child of bob's timeout.
    pkill -9 -P "${pids[-1]}" 2>/dev/null || true
    wait_for "$dir/alice.log" "character select tells the lost connection (message 217)" 60
    wait_for "$dir/alice.log" "the character select goes back to the online menus" 60
    wait_count "$dir/alice.log" "online menu MatchingTopMenu opens" 2 60
    ! grep -q "sequence 11 (battle)" "$dir/alice.log" || fail "alice went on to the battle"
    ;;
  battlekill)
    # bob is killed as his battle starts: alice's battle leaves online (exit
    # kind 3), tells the lost connection and is back in the top menu once she
    # answers it.
    { keys "${menu[@]}" 400 S 440 J 480 S 520 S 560 J 900 J; taps J 1000 6000 60; } >"$dir/alice.keys"
    { keys "${menu[@]}" 400 S 440 J 480 J; taps J 600 1300 60; } >"$dir/bob.keys"
    run alice 6200 "$dir/alice.keys"
    wait_for "$dir/alice.log" "online menu MatchingWaitPlayerMenu opens" 240
    sleep 2
    run bob 6000 "$dir/bob.keys"
    wait_for "$dir/bob.log" "the online battle starts as the client" 120
    sleep 3
    pkill -9 -P "${pids[-1]}" 2>/dev/null || true
    wait_for "$dir/alice.log" "the battle tells the lost connection (message 217)" 60
    wait_count "$dir/alice.log" "online menu MatchingTopMenu opens" 2 60
    has alice "sequence 28 (matching menu)"
    ;;
  invite)
    # bob idles in the main menu; the hub's invite from alice brings him to
    # her lobby and the confirmation.
    { keys "${menu[@]}" 400 S 440 J 480 S 520 S 560 J 900 J; } >"$dir/alice.keys"
    : >"$dir/bob.keys"
    run alice 3000 "$dir/alice.keys"
    wait_for "$dir/alice.log" "online menu MatchingWaitPlayerMenu opens" 240
    lobby=""
    for _ in $(seq 1 100); do
      lobby=$("$hub" admin "$dir/admin" list 2>/dev/null | awk '$2 == "owner" {print $1; exit}' || true)
      [ -n "$lobby" ] && break; sleep 0.1
    done
    [ -n "$lobby" ] || fail "the hub lists no lobby"
    run bob 2400 "$dir/bob.keys"
    wait_for "$dir/bob.log" "main menu shown" 60
    for _ in $(seq 1 50); do
      "$hub" admin "$dir/admin" invite alice bob "$lobby" >/dev/null 2>&1 || true
      grep -q "MatchingWaitBattleStartMenuFriend opens" "$dir/bob.log" && break; sleep 0.2
    done
    wait_for "$dir/bob.log" "online menu MatchingWaitBattleStartMenuFriend opens" 30
    wait_for "$dir/bob.log" "online menu MatchingConfirmPlayerMenu opens" 30
    ;;
  lobby)
    # bob starts with the lobby that the hub's list names: after the boot he
    # joins it through the friend's wait and reaches the confirmation.
    { keys "${menu[@]}" 400 S 440 J 480 S 520 S 560 J 900 J; } >"$dir/alice.keys"
    : >"$dir/bob.keys"
    # Both games live long enough for a slow boot of bob's on a busy
    # machine; the case stops them once bob reaches the confirmation.
    run alice 12000 "$dir/alice.keys"
    wait_for "$dir/alice.log" "online menu MatchingWaitPlayerMenu opens" 240
    lobby=""
    for _ in $(seq 1 100); do
      lobby=$("$hub" admin "$dir/admin" list 2>/dev/null | awk '$2 == "owner" {print $1; exit}' || true)
      [ -n "$lobby" ] && break; sleep 0.1
    done
    [ -n "$lobby" ] || fail "the hub lists no lobby"
    MENU_START= run bob 9600 "$dir/bob.keys" +connect_lobby "$lobby"
    wait_for "$dir/bob.log" "online menu MatchingWaitBattleStartMenuFriend opens" 240
    wait_for "$dir/bob.log" "online menu MatchingConfirmPlayerMenu opens" 120
    ;;
  *) fail "no such case" ;;
esac
echo "online $case: ok"
