#!/usr/bin/env python3
"""The row targets of the second performance round, from cdr_bench's JSON
output of the large pictures, with today's reader beside them when its
JSON is given (run in the same session).

Usage: bench/targets.py NEW.json [OLDER.json...]
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import table  # noqa: E402  (the benchmark's own JSON reader, beside this file)

FORMS = table.FORMS
CONTENTS = table.CONTENTS
# form: (limit run, most reader / limit allowed)
TARGETS = {"pal1": ("window", 1.05), "pal4": ("window", 1.05), "pal8": ("window", 1.05),
           "rgb24": ("memcpy+swap", 0.9), "rgb565": ("memcpy", 1.25), "rle8": ("memcpy", 1.1)}


def load(path):
    """The context and each run's ns a pixel (medians when repeated)."""
    context, runs = table.load(path)
    return context, {name: b["ns_px"] for name, b in runs.items()}


def fmt(v):
    return "–" if v is None else f"{v:.3g}"


def main():
    context, runs = load(sys.argv[1])
    older = [load(p)[1] for p in sys.argv[2:]]
    print(f"Row loops the reader ran: {context.get('row loops', 'not recorded')}.\n")
    print("| form | content | today's reader | reader | loop alone (portable / ssse3 / avx2) | limit | ratio | target |")
    print("|---|---|---|---|---|---|---|---|")
    for form in FORMS:
        for content in CONTENTS:
            pic = f"{form}/{content}/large"
            reader = runs.get(f"reader/{pic}/align0")
            if reader is None:
                continue
            today = [o.get(f"reader/{pic}/align0") for o in older]
            today = [t for t in today if t is not None]
            todayText = " / ".join(fmt(t) for t in today) if today else "–"
            loops = [runs.get(f"loop-{v}/{pic}") for v in ("portable", "ssse3", "avx2")]
            loopText = " / ".join(fmt(v) for v in loops) if any(loops) else "–"
            limitName, most = TARGETS.get(form, ("memcpy", None))
            limit = runs.get(f"{limitName}/{pic}" + ("/align0" if limitName == "memcpy" else ""))
            ratio = reader / limit if limit else None
            if most is None:
                verdict = "no target"
            else:
                verdict = f"at most {most}× {limitName}: " + ("met" if ratio <= most else "not met")
            if today and reader > max(today):
                verdict += "; slower than today"
            print(f"| {form} | {content} | {todayText} | {fmt(reader)} | {loopText} | {fmt(limit)} {limitName} | "
                  f"{ratio:.2f} | {verdict} |")


if __name__ == "__main__":
    main()
