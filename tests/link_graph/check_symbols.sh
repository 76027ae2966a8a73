#!/usr/bin/env bash
# check_symbols.sh GRAPH LIBRARIES NM: fails, naming library and symbol, when
# a library of the project uses a symbol that only libraries it does not link
# (directly or through its links) define. GRAPH holds "target dependency"
# lines, LIBRARIES "target archive" lines; symbols no listed library defines
# (the C++ runtime, SDL, ...) are not the project's business here.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
graph=$1 libraries=$2 nm=$3
[ -f "$graph" ] || { echo "no link graph at $graph"; exit 2; }
[ -f "$libraries" ] || { echo "no library list at $libraries"; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
count=0
while read -r target archive; do
  [ -n "$target" ] || continue
  [ -f "$archive" ] || { echo "no archive for $target at $archive"; exit 2; }
  # POSIX format: "name type value size"; archive members print a header line.
  "$nm" -g -P "$archive" 2>/dev/null | awk -v t="$target" '
    NF >= 2 && $1 !~ /:$/ {
      if ($2 == "U") print "U", t, $1
      else if ($2 != "w" && $2 != "v") print "D", t, $1
    }' >>"$work/symbols"
  count=$((count + 1))
done <"$libraries"

awk -v libs="$libraries" "$(cat "$here/reach.awk")"'
  FILENAME == ARGV[1] { out[$1] = out[$1] " " $2; next }
  FILENAME == ARGV[2] { listed[$1] = 1; next }
  $1 == "D" { defs[$3] = defs[$3] " " $2; own[$2 " " $3] = 1; next }
  $1 == "U" { uses[++n] = $2 " " $3 }
  END {
    bad = 0
    for (i = 1; i <= n; ++i) {
      split(uses[i], u, " ")
      t = u[1]; sym = u[2]
      if ((t " " sym) in own || !(sym in defs)) continue
      reach(t)
      k = split(defs[sym], d, " ")
      ok = 0
      for (j = 1; j <= k; ++j) if (index(closure[t], " " d[j] " ")) { ok = 1; break }
      if (!ok && !((t " " sym) in told)) {
        told[t " " sym] = 1
        printf "%s uses %s of%s, which it does not link\n", t, sym, defs[sym]
        ++bad
      }
    }
    if (bad) { printf "%d undeclared uses\n", bad; exit 1 }
  }' "$graph" "$libraries" "$work/symbols"
echo "link graph: the $count libraries use only what they link"
