#!/usr/bin/env bash
# check_includes.sh GRAPH ROOT: fails, naming the file and the include, when a
# library's source includes a header of another library folder that the
# library does not link (directly or through its links). A folder that holds
# one library is named like it (actor/ -> actor); folders with no library of
# their name (tools/, tests/, bench/, fuzz/) are not checked, and headers of
# such folders are not the libraries' business here.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
graph=$1 root=$2
[ -f "$graph" ] || { echo "no link graph at $graph"; exit 2; }
[ -d "$root" ] || { echo "no source tree at $root"; exit 2; }

graph=$(cd "$(dirname "$graph")" && pwd)/$(basename "$graph")
[ -s "$graph" ] || { echo "empty link graph at $graph"; exit 2; }
cd "$root"
# "file folder" for every include of a project folder.
includes=$(grep -rHoE '^#include "[a-z_0-9]+/' --include='*.h' --include='*.cpp' . 2>/dev/null |
           sed -E 's|^\./||; s|:#include "| |; s|/$||' || true)
awk -v graph="$graph" "$(cat "$here/reach.awk")"'
  BEGIN {
    while ((getline line < graph) > 0) {
      split(line, p, " ")
      out[p[1]] = out[p[1]] " " p[2]; node[p[1]] = 1; node[p[2]] = 1
    }
  }
  {
    file = $1; to = $2
    split(file, parts, "/"); from = parts[1]
    if (from == to || !(from in node) || !(to in node) || ((file " " to) in told)) next
    told[file " " to] = 1
    reach(from)
    if (!index(closure[from], " " to " ")) {
      printf "%s includes %s/, but %s does not link %s\n", file, to, from, to
      ++bad
    }
  }
  END {
    if (bad) { printf "%d includes of libraries not linked\n", bad; exit 1 }
    print "every library includes only what it links"
  }' <<<"$includes"
