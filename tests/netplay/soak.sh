#!/usr/bin/env bash
# Soaks the lock-step matrix outside CI: loss 0/10/30 % x duplication 0/10 %
# x round trips 0, 80, 200, 300, 400 ms (half a way each, jitter a quarter of
# that), 3600 frames a phase, three seeds; two probes and their own hub per
# run, compared with each other and with --solo. The store's test network
# (KD_NET_*) loses, doubles and delays the sealed datagrams; with
# SOAK_NET=probe the probe's network above the store does it to the game's
# packets instead (reliable ones are never lost there).
#   tests/netplay/soak.sh <build dir> [parallel runs]
set -uo pipefail
build=${1:?build dir}
jobs=${2:-4}
hub=$build/tools/storehub/storehub probe=$build/tools/netplay/netplay_probe
one() {
  local hub=$1 probe=$2 loss=$3 dup=$4 rtt=$5 seed=$6
  local dir; dir=$(mktemp -d)
  local delay=$((rtt / 2)) jitter=$((rtt / 8)) frames=3600
  "$hub" --port 0 --max-seconds 300 --exit-when-idle >"$dir/hub" 2>&1 & local h=$!
  for _ in $(seq 1 500); do grep -q listening "$dir/hub" && break; sleep 0.01; done
  local addr; addr=$(sed -n 's/^listening //p' "$dir/hub")
  local args=(--hub "$addr" --keys "$dir/keys" --frames $frames --rtt "$rtt" --seed "$seed" --max-seconds 280)
  if [ "${SOAK_NET:-store}" = probe ]; then
    args+=(--loss "$loss" --dup "$dup" --delay $delay --jitter $jitter)
  else
    export KD_NET_LOSS=$loss KD_NET_DUP=$dup KD_NET_DELAY_MS=$delay KD_NET_JITTER_MS=$jitter KD_NET_SEED=$seed
  fi
  "$probe" --host --user a "${args[@]}" --trail "$dir/a" >"$dir/a.json" 2>/dev/null & local a=$!
  for _ in $(seq 1 500); do grep -q lobby "$dir/a.json" && break; sleep 0.01; done
  "$probe" --join --user b "${args[@]}" --trail "$dir/b" >"$dir/b.json" 2>/dev/null; local rb=$?
  wait $a; local ra=$?
  kill $h 2>/dev/null
  "$probe" --solo --frames $frames --rtt "$rtt" --seed "$seed" --trail "$dir/s"
  local verdict=ok
  { [ $ra = 0 ] && [ $rb = 0 ] && cmp -s "$dir/a" "$dir/b" && cmp -s "$dir/a" "$dir/s"; } || verdict=FAILED
  echo "loss $loss dup $dup rtt $rtt seed $seed: $verdict"
  rm -rf "$dir"
}
export -f one
for loss in 0 0.1 0.3; do for dup in 0 0.1; do for rtt in 0 80 200 300 400; do for seed in 1 2 3; do
  echo "$hub $probe $loss $dup $rtt $seed"
done; done; done; done | xargs -P "$jobs" -L 1 bash -c 'one "$@"' _ | tee /dev/stderr | grep -c FAILED | {
  read -r failed; echo "soak: $failed failed"; [ "$failed" = 0 ]; }
