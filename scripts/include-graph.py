#!/usr/bin/env python3
# The include graph of src/: its folders, the project includes, the includes
# that climb from a lower folder to a higher one, and the circles between
# files (a .h and its .cpp counted as one) and between folders.
#   scripts/include-graph.py [src]
# The application object's header (app/trivora_app.h) is counted apart: the
# files that hold its methods' bodies include it by design.
import os, re, sys, itertools
src = sys.argv[1] if len(sys.argv) > 1 else 'src'
order = ['base', 'text', 'packs', 'show', 'cards', 'sound', 'guest', 'server', 'phones', 'ui', 'app']
inc = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
files = {}
for root, _, names in os.walk(src):
    for n in names:
        if n.endswith(('.h', '.cpp')):
            p = os.path.relpath(os.path.join(root, n), src)
            deps = []
            for line in open(os.path.join(root, n), errors='replace'):
                m = inc.match(line)
                if m and os.path.exists(os.path.join(src, m.group(1))):
                    deps.append(m.group(1))
            files[p] = deps
folders = sorted({p.split('/')[0] for p in files})
edges = [(a, b) for a, ds in files.items() for b in ds]
rank = {f: (order.index(f) if f in order else len(order)) for f in folders}
climb = [(a, b) for a, b in edges if rank[b.split('/')[0]] > rank[a.split('/')[0]]]
# File circles: a .cpp/.h unit is the pair of files that share a stem.
unit = lambda p: p.rsplit('.', 1)[0]
g = {}
for a, b in edges:
    if unit(a) != unit(b):
        g.setdefault(unit(a), set()).add(unit(b))
def sccs(graph):
    index, low, stack, on, out, i = {}, {}, [], set(), [], [0]
    sys.setrecursionlimit(10000)
    def visit(v):
        index[v] = low[v] = i[0]; i[0] += 1; stack.append(v); on.add(v)
        for w in graph.get(v, ()):
            if w not in index:
                visit(w); low[v] = min(low[v], low[w])
            elif w in on:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            comp = []
            while True:
                w = stack.pop(); on.discard(w); comp.append(w)
                if w == v: break
            if len(comp) > 1: out.append(sorted(comp))
    for v in list(graph):
        if v not in index: visit(v)
    return out
fg = {}
for a, b in edges:
    fa, fb = a.split('/')[0], b.split('/')[0]
    if fa != fb: fg.setdefault(fa, set()).add(fb)
print(f"folders {len(folders)}: {' '.join(folders)}")
print(f"files {len(files)}, project includes {len(edges)}")
app_object = 'app/trivora_app.h'
print(f"includes that climb the layers ({' < '.join(order)}): {len(climb)}, "
      f"{sum(b == app_object for _, b in climb)} of them of {app_object}")
for a, b in sorted(climb):
    if b != app_object: print(f"  {a} -> {b}")
fc = sccs(g)
print(f"file circles: {len(fc)}")
for c in fc: print("  " + " <-> ".join(c))
dc = sccs(fg)
print(f"folder circles: {len(dc)}")
for c in dc: print("  " + " <-> ".join(c))
