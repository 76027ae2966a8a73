#!/usr/bin/env bash
# Installs the Debian packages the build, the game and the tests need.
# Idempotent and non-interactive; returns quickly when everything is present.
set -euo pipefail

PACKAGES=(
  g++ cmake ninja-build pkg-config ccache lld bison flex mcpp
  clang libclang-rt-14-dev
  zlib1g-dev libfreetype-dev fonts-dejavu-core fonts-droid-fallback fonts-nanum
  libsdl2-dev libgl-dev libopengl-dev libegl-dev libegl-mesa0 libgl1-mesa-dri
  libogg-dev libvorbis-dev liblua5.1-0-dev libmcpp-dev qtbase5-dev
  libavformat-dev libavcodec-dev libswscale-dev libstb-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libsodium-dev libenet-dev libopus-dev libsqlite3-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "setup: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
log=$(mktemp)
# A mirror or the network can fail for a moment; that is no reason to fail.
for attempt in 1 2 3; do
  if { $SUDO apt-get update -qq && \
       $SUDO apt-get install -y -qq --no-install-recommends "${PACKAGES[@]}"; } </dev/null >"$log" 2>&1; then
    rm -f "$log"; exit 0
  fi
  [ "$attempt" -lt 3 ] && { echo "setup: apt-get failed, trying again"; sleep $((attempt * 10)); }
done
cat "$log"; rm -f "$log"; echo "setup: apt-get failed" >&2; exit 1
