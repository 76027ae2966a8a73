#!/usr/bin/env bash
# Runs kd10 headless for a number of frames and checks that it verified its
# archives, ran every frame and exited with 0.
# usage: run_kd10.sh <kd10> <game dir> <frames>
set -u
kd10=$1; dir=$2; frames=$3
cd "$dir" || exit 1
out=$(KD10_QUIT_AFTER_FRAMES=$frames KD10_VERIFY_ARCHIVES=1 KD10_DEBUG=1 "$kd10" 2>&1 </dev/null)
rc=$?
echo "$out"
[ "$rc" -eq 0 ] || { echo "kd10 exited with $rc"; exit 1; }
echo "$out" | grep -q "kd10: $frames frames" || { echo "frame count line missing"; exit 1; }
echo "$out" | grep -q "archive members" || { echo "archive check line missing"; exit 1; }
exit 0
