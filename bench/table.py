#!/usr/bin/env python3
"""Turns the benchmark's JSON output into the tables of docs/performance.md.

Usage: bench/table.py RESULT.json  (medians of repeated runs when present)
"""
import json
import sys

FORMS = ["pal1", "pal4", "pal8", "rgb24", "rgb565", "rle8", "rle4"]
CONTENTS = ["natural", "noise"]
SIZES = ["large", "256x256"]
PEERS = ["freeimage", "sdl2", "opencv", "gdk-pixbuf", "qt5", "stb_image"]


def load(path):
    with open(path) as f:
        data = json.load(f)
    runs = {}
    for b in data["benchmarks"]:
        if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
            continue
        if b.get("error_occurred"):
            continue
        runs[b["run_name"]] = b
    return data["context"], runs


def ns(runs, name):
    b = runs.get(name)
    return b["ns_px"] if b else None


def fmt(v, digits=3):
    return "–" if v is None else f"{v:.{digits}g}" if v < 10 else f"{v:.1f}"


def verdicts(context):
    out = {}
    for key, value in context.items():
        if key.startswith("check "):
            _, peer, case = key.split(" ", 2)
            out[(peer, case)] = value
    return out


def correct(verdict):
    return verdict is not None and "(WRONG)" not in verdict and "shift" not in verdict \
        and "fails" not in verdict and "another size" not in verdict


def limit_of(form, runs, case):
    if form in ("pal1", "pal4", "pal8"):
        return "window", ns(runs, f"window/{case}")
    if form == "rgb24":
        return "memcpy+swap", ns(runs, f"memcpy+swap/{case}")
    if form == "rgb565":
        return "memcpy", ns(runs, f"memcpy/{case}/align0")
    return None, None


def target(form, reader, limit, best):
    if reader is None:
        return "–"
    if form in ("rle8", "rle4"):
        if best is None:
            return "no peer"
        r = best / reader
        return f"{r:.2f}× faster than best peer: " + ("met" if r >= 2 else f"not met (needs 2×)")
    if limit is None:
        return "–"
    r = reader / limit
    goal = 1.25 if form in ("pal1", "pal4", "pal8") else 1.5
    return f"{r:.2f}× limit: " + ("met" if r <= goal else f"not met (goal {goal}×)")


def main_table(runs, context, size):
    checks = verdicts(context)
    print(f"\n### {size}\n")
    print("| form | content | reader | memcpy | window | memcpy+swap | best correct peer | target |")
    print("|---|---|---|---|---|---|---|---|")
    for form in FORMS:
        for content in CONTENTS:
            case = f"{form}/{content}/{size}"
            reader = ns(runs, f"reader/{case}/align0")
            peers = [(ns(runs, f"{p}/{case}"), p) for p in PEERS if correct(checks.get((p, case)))]
            peers = [x for x in peers if x[0] is not None]
            best = min(peers) if peers else (None, None)
            _, limit = limit_of(form, runs, case)
            print(f"| {form} | {content} | {fmt(reader)} | {fmt(ns(runs, f'memcpy/{case}/align0'))} | "
                  f"{fmt(ns(runs, f'window/{case}'))} | {fmt(ns(runs, f'memcpy+swap/{case}'))} | "
                  f"{fmt(best[0])} {best[1] or ''} | {target(form, reader, limit, best[0])} |")


def peer_table(runs, context, size):
    checks = verdicts(context)
    print(f"\n### Every peer, {size} (ns per pixel; * pixels differ, see the checks)\n")
    print("| form | content | " + " | ".join(PEERS) + " |")
    print("|---|---|" + "---|" * len(PEERS))
    for form in FORMS:
        for content in CONTENTS:
            case = f"{form}/{content}/{size}"
            cells = []
            for p in PEERS:
                v = checks.get((p, case))
                t = ns(runs, f"{p}/{case}")
                mark = "" if v is None or correct(v) else "*"
                cells.append("n/a" if v is None else (fmt(t) + mark if t is not None else "excluded"))
            print(f"| {form} | {content} | " + " | ".join(cells) + " |")


def alignment_table(runs):
    print("\n### Host row buffer alignment (large natural pictures, ns per pixel)\n")
    print("| form | reader +0 | +4 | +12 | +32 | memcpy +0 | +4 | +12 | +32 |")
    print("|---|---|---|---|---|---|---|---|---|")
    for form in FORMS:
        case = f"{form}/natural/large"
        cells = [fmt(ns(runs, f"{who}/{case}/align{a}")) for who in ("reader", "memcpy") for a in (0, 4, 12, 32)]
        print(f"| {form} | " + " | ".join(cells) + " |")


def memory_table(runs):
    print("\n### Heap high-water mark of one decode, large natural pictures (MiB, output included)\n")
    print("| form | reader (module's own bytes) | " + " | ".join(PEERS) + " |")
    print("|---|---|" + "---|" * len(PEERS))
    for form in FORMS:
        case = f"{form}/natural/large"
        r = runs.get(f"reader/{case}/align0")
        cells = [f"{runs[f'{p}/{case}']['heap_MiB']:.1f}" if f"{p}/{case}" in runs else "–" for p in PEERS]
        reader = f"{r['heap_MiB']:.1f} ({int(r['module_B'])} B)" if r else "–"
        print(f"| {form} | {reader} | " + " | ".join(cells) + " |")


def checks_list(context):
    print("\n### Pixel checks against the reader (large pictures)\n")
    grouped = {}
    for (peer, case), v in sorted(verdicts(context).items()):
        if case.endswith("/large"):
            form, content, _ = case.split("/")
            grouped.setdefault((peer, v.split(",")[0]), []).append(form + " " + content)
    for (peer, form), cases in sorted(grouped.items()):
        print(f"- {peer} {form}: {', '.join(cases)}")
    for (peer, case), v in sorted(verdicts(context).items()):
        if case.endswith("/large") and "differ" in v:
            print(f"- {peer} {case}: {v}")
    for key, value in context.items():
        if key.startswith("peer skipped"):
            print(f"- skipped: {value}")


def main():
    context, runs = load(sys.argv[1])
    for size in SIZES:
        main_table(runs, context, size)
    alignment_table(runs)
    for size in SIZES:
        peer_table(runs, context, size)
    memory_table(runs)
    checks_list(context)


if __name__ == "__main__":
    main()
