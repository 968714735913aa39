#!/usr/bin/python3
"""Draws the include graph between the folders of src/ and fails on a circle.

Every quoted #include of a file under src/ is resolved (beside the file,
then from src/ itself) and gives an edge from the file's folder to the
included file's folder when they differ. A circle among the folders, or an
include of a file from one of its own includes (a circle between two files),
is reported with its path.
    check-include-floors.py [SRC]
"""
import re
import sys
from pathlib import Path

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def includes(path, src):
    """The files under src that path includes, resolved."""
    found = []
    for name in INCLUDE.findall(path.read_text(errors="replace")):
        for base in (path.parent, src):
            target = (base / name).resolve()
            if target.is_file() and src in target.parents:
                found.append(target)
                break
    return found


def find_circle(graph):
    """One circle of graph (node -> set of nodes) as a list, or None."""
    state = {}
    trail = []

    def visit(node):
        state[node] = "open"
        trail.append(node)
        for nxt in sorted(graph.get(node, ())):
            if state.get(nxt) == "open":
                return trail[trail.index(nxt):] + [nxt]
            if nxt not in state:
                circle = visit(nxt)
                if circle:
                    return circle
        trail.pop()
        state[node] = "done"
        return None

    for node in sorted(graph):
        if node not in state:
            circle = visit(node)
            if circle:
                return circle
    return None


def main():
    src = Path(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent / "src").resolve()
    files = sorted(p for p in src.rglob("*") if p.suffix in (".h", ".cpp"))
    if not files:
        print(f"{src}: no sources", file=sys.stderr)
        return 2
    folders = {}
    by_file = {}
    for f in files:
        targets = includes(f, src)
        by_file[f] = set(targets)
        for t in targets:
            a, b = f.parent.relative_to(src), t.parent.relative_to(src)
            if a != b:
                folders.setdefault(str(a), set()).add(str(b))
    failed = False
    circle = find_circle(folders)
    if circle:
        print("src/ folders include each other: " + " -> ".join(circle), file=sys.stderr)
        failed = True
    # A file that includes a header including it back (foo.cpp including
    # bar.h including foo.h counts as foo including itself).
    unit = {}
    for f, targets in by_file.items():
        unit.setdefault(f.with_suffix(""), set()).update(t.with_suffix("") for t in targets)
    for node in unit:
        unit[node].discard(node)
    circle = find_circle(unit)
    if circle:
        print("src/ files include each other: " + " -> ".join(str(p.relative_to(src)) for p in circle),
              file=sys.stderr)
        failed = True
    if failed:
        return 1
    for a in sorted(folders):
        print(f"{a} -> {', '.join(sorted(folders[a]))}")
    print(f"{len(files)} files under {src}: no circle")
    return 0


if __name__ == "__main__":
    sys.exit(main())
