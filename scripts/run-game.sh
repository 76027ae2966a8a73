#!/usr/bin/env bash
# Installs what is missing, builds, packs the sample data and starts the game.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default
cd build/default/game
exec ./kd10 "$@"
