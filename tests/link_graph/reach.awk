# Everything target t reaches through its links, itself included, as
# " a b c " in closure[t]; out[n] holds n's direct links, space-separated.
function reach(t,    stack, top, seen, node, k, parts, i) {
  if (t in closure) return
  top = 0; stack[++top] = t; seen[t] = 1
  while (top > 0) {
    node = stack[top--]
    k = split(out[node], parts, " ")
    for (i = 1; i <= k; ++i)
      if (!(parts[i] in seen)) { seen[parts[i]] = 1; stack[++top] = parts[i] }
  }
  closure[t] = " "
  for (node in seen) closure[t] = closure[t] node " "
}
