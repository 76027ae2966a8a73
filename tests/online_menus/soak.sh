#!/usr/bin/env bash
# The online menus' soak, outside CI: every two-game case under three seeds,
# one after another (each case starts its own hub).
#   tests/online_menus/soak.sh [BUILD_DIR]
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build/debug}
hub=$build/tools/storehub/storehub game=$build/game checker=$build/tests/online_menus/online_menu_shots
failed=0
for seed in 1 2 3; do
  for case in player rematch rank kill battlekill invite lobby; do
    if SEED=$seed bash "$here/online_case.sh" "$hub" "$game" "$case" "$checker" >"/tmp/online-soak-$case-$seed.log" 2>&1; then
      echo "seed $seed $case: ok"
    else
      echo "seed $seed $case: FAILED (/tmp/online-soak-$case-$seed.log)"
      failed=1
    fi
  done
done
exit $failed
