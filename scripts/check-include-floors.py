#!/usr/bin/python3
"""Checks the include graph of the whole tree against its floors.

Each folder of the product stands on a floor and may include only from its
own folder and the floors it names below (FLOORS, the table
docs/architecture.md explains): the module's header includes nothing of
ours, the module its header, the product host the module's header, the
picture library the host and the module's header analysis, and the tool and
every integration the picture library's public headers alone. Tests,
benchmarks, fuzz targets and the platform harness may include anything.
Within src/, the folders and files must also include each other without a
circle.

Every quoted #include is resolved beside the including file, then against
the project's include folders, then as the one file in the tree with that
path; one that resolves nowhere is a generated header and passes.
    check-include-floors.py [ROOT]
"""
import re
import sys
from pathlib import Path

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
SOURCES = (".h", ".hpp", ".c", ".cc", ".cpp")

# Folder -> the folders below it that it may include from (besides itself).
FLOORS = {
    "include": (),
    "src": ("include",),
    "host/include": ("include",),
    "host": ("include",),
    "picture/include": (),
    "picture": ("include", "host/include", "src/preview", "src/rows"),
    "tools": ("picture/include",),
    "gtk": ("picture/include",),
    "qt": ("picture/include",),
    "python": ("picture/include",),
    "web": ("picture/include",),
    "windows": ("picture/include",),
    "tests/support/host": ("include", "host/include"),
}
# Code that tests or measures the others: it may include anything.
UNRESTRICTED = ("tests", "fuzz", "bench", "platform", "examples")
# The include folders the builds name, searched after the file's own folder.
INCLUDE_ROOTS = ("include", "host/include", "picture/include", "picture/src", "src", "tests/support",
                 "tests/support/host/include", "tests/fixtures")


def is_test(relative):
    parts = relative.parts
    return parts[0] in UNRESTRICTED or "tests" in parts


def floor_of(relative):
    """The FLOORS key of the longest folder prefix of relative, or None."""
    text = relative.as_posix()
    best = None
    for folder in FLOORS:
        if text.startswith(folder + "/") and (best is None or len(folder) > len(best)):
            best = folder
    return best


def within(relative, folder):
    return relative.as_posix().startswith(folder + "/")


class Tree:
    def __init__(self, root):
        self.root = root
        self.files = sorted(p for p in root.rglob("*")
                            if p.suffix in SOURCES and ".git" not in p.parts and "build" not in p.relative_to(root).parts[:1])
        self.by_suffix = {}
        for f in self.files:
            self.by_suffix.setdefault(f.name, []).append(f)

    def resolve(self, path, name):
        for base in [path.parent] + [self.root / r for r in INCLUDE_ROOTS]:
            target = (base / name).resolve()
            if target.is_file() and self.root in target.parents:
                return target
        # The one file in the tree whose path ends so (a folder the build adds).
        matches = [f for f in self.by_suffix.get(Path(name).name, []) if f.as_posix().endswith("/" + name)]
        return matches[0] if len(matches) == 1 else None

    def includes(self, path):
        found = []
        for name in INCLUDE.findall(path.read_text(errors="replace")):
            target = self.resolve(path, name)
            if target is not None:
                found.append(target)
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


def check_floors(tree, edges):
    """Lines naming each include that reaches past its folder's floors."""
    problems = []
    for f, targets in edges.items():
        rel = f.relative_to(tree.root)
        if is_test(rel):
            continue
        floor = floor_of(rel)
        if floor is None:
            continue
        allowed = (floor.split("/")[0],) + FLOORS[floor]
        # A public folder is its own floor: picture/include may not reach picture/src.
        if floor.endswith("/include"):
            allowed = (floor,) + FLOORS[floor]
        for t in targets:
            target = t.relative_to(tree.root)
            if not any(within(target, a) for a in allowed):
                problems.append(f"{rel} includes {target}: {floor}/ stands on {', '.join(FLOORS[floor]) or 'nothing'}")
    return problems


def check_src(tree, edges):
    """Lines naming a circle among src/'s folders or files."""
    src = tree.root / "src"
    folders = {}
    unit = {}
    for f, targets in edges.items():
        if src not in f.parents:
            continue
        for t in targets:
            if src not in t.parents:
                continue
            a, b = f.parent.relative_to(src), t.parent.relative_to(src)
            if a != b:
                folders.setdefault(str(a), set()).add(str(b))
            unit.setdefault(f.with_suffix(""), set()).add(t.with_suffix(""))
    for node in unit:
        unit[node].discard(node)
    problems = []
    circle = find_circle(folders)
    if circle:
        problems.append("src/ folders include each other: " + " -> ".join(circle))
    circle = find_circle(unit)
    if circle:
        problems.append("src/ files include each other: " + " -> ".join(str(p.relative_to(src)) for p in circle))
    return problems, folders


def main():
    root = Path(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent).resolve()
    tree = Tree(root)
    if not tree.files:
        print(f"{root}: no sources", file=sys.stderr)
        return 2
    edges = {f: set(tree.includes(f)) for f in tree.files}
    problems = check_floors(tree, edges)
    src_problems, folders = check_src(tree, edges)
    problems += src_problems
    for p in problems:
        print(p, file=sys.stderr)
    if problems:
        return 1
    for a in sorted(folders):
        print(f"src/{a} -> {', '.join('src/' + b for b in sorted(folders[a]))}")
    checked = sum(1 for f in tree.files if not is_test(f.relative_to(root)) and floor_of(f.relative_to(root)))
    print(f"{len(tree.files)} files, {checked} of them on a floor: every include within its floors, no circle in src/")
    return 0


if __name__ == "__main__":
    sys.exit(main())
