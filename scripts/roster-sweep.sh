#!/usr/bin/env bash
# The computer's roster sweep: every ordered pair of the 15 characters plays
# a versus match of two computer fighters (kdbattle --cpu) on each seed, and
# each character's match wins are counted (of 28 a seed: 14 opponents, on
# either side). Prints one row per seed, then the lowest share of each class.
#
#   scripts/roster-sweep.sh [-b BUILD] [-j JOBS] [-s "SEEDS"] [-c "CLASSES"] [-o FILE]
#
#   -b  build folder holding tools/battle/kdbattle (default: build/default)
#   -j  matches played at a time (default: 2)
#   -s  seeds (default: "1 2 3 4 5")
#   -c  only the pairs in which one of these characters fights (numbers
#       0..14); their rows are then complete, the others' are not
#   -o  also write every match's result, "seed a b result", to FILE
#
# A class below a fifth of its matches (5.6 of 28) on some seed is marked.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/default
jobs=2
seeds="1 2 3 4 5"
classes=""
out=""
while getopts "b:j:s:c:o:" opt; do
    case "$opt" in
        b) build=$OPTARG ;;
        j) jobs=$OPTARG ;;
        s) seeds=$OPTARG ;;
        c) classes=$OPTARG ;;
        o) out=$OPTARG ;;
        *) sed -n '8,15p' "$0" >&2; exit 2 ;;
    esac
done

kdbattle=$build/tools/battle/kdbattle
if [[ ! -x $kdbattle ]]; then
    echo "roster-sweep: no $kdbattle (cmake --build $build --target kdbattle)" >&2
    exit 1
fi
names=(Yusya Hime Souryo Wizard Assassin Gunner Dancer Captain Ninja Dwarf DNight Necro Odile Hero Last)
count=${#names[@]}

wanted() {
    [[ -z $classes ]] && return 0
    local c
    for c in $classes; do [[ $c == "$1" || $c == "$2" ]] && return 0; done
    return 1
}

pairs=$(mktemp)
results=$(mktemp)
trap 'rm -f "$pairs" "$results"' EXIT
for s in $seeds; do
    for ((a = 0; a < count; ++a)); do
        for ((b = 0; b < count; ++b)); do
            ((a == b)) && continue
            wanted "$a" "$b" && echo "$s $a $b"
        done
    done
done >"$pairs"

# One match: its result is the last traced frame's (1 side 0 won, 2 side 1
# won, 8 drawn, 0 still open when the frames ran out).
export kdbattle
play() {
    local r
    r=$("$kdbattle" --cpu --chara "$2" "$3" --seed "$1" --frames 40000 --trace 2>/dev/null |
        sed -n 's/.* result \([0-9]*\) .*/\1/p' | tail -n 1)
    echo "$1 $2 $3 ${r:-0}"
}
export -f play
xargs -P "$jobs" -L 1 bash -c 'play "$@"' _ <"$pairs" | sort -n -k1,1 -k2,2 -k3,3 >"$results"
[[ -n $out ]] && cp "$results" "$out"

awk -v names="${names[*]}" -v seeds="$seeds" -v classes="$classes" '
BEGIN { n = split(names, name, " "); ns = split(seeds, seed, " ") }
{
    s = $1; a = $2 + 1; b = $3 + 1
    if ($4 == 1) win[s, a]++
    if ($4 == 2) win[s, b]++
    if ($4 != 1 && $4 != 2) open[s]++
    played[s, a]++; played[s, b]++
}
END {
    printf "%-5s", "seed"
    for (c = 1; c <= n; ++c) printf " %7s", name[c]
    printf "  undecided\n"
    for (i = 1; i <= ns; ++i) {
        s = seed[i]
        printf "%-5s", s
        for (c = 1; c <= n; ++c) {
            w = win[s, c] + 0; p = played[s, c] + 0
            if (p == 0) { printf " %7s", "-"; continue }
            mark = (5 * w < p) ? "!" : " "
            printf " %3d/%2d%s", w, p, mark
            if (!((c, "min") in low) || w < low[c, "min"]) low[c, "min"] = w
        }
        printf "  %d\n", open[s] + 0
    }
    printf "%-5s", "least"
    for (c = 1; c <= n; ++c) printf " %7s", ((c, "min") in low) ? low[c, "min"] : "-"
    printf "\n"
}' "$results"
