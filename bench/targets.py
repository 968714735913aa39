#!/usr/bin/env python3
"""The row targets of the second performance round, from cdr_bench's JSON
output of the large pictures: rounds of today's reader and the new one run
back to back in one session, each round a pair of files.

Usage: bench/targets.py TODAY1.json NEW1.json [TODAY2.json NEW2.json ...]

Every figure is given round by round (1 / 2 / 3 ...): the reader's ns a
pixel, its limit from the same run, their ratio against the target, and the
new reader against today's of the same round.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import table  # noqa: E402  (the benchmark's own JSON reader, beside this file)

# form: (limit run, most reader / limit allowed, or None for no target)
TARGETS = {"pal1": ("window", 1.05), "pal4": ("window", 1.05), "pal8": ("window", 1.05),
           "rgb24": ("memcpy+swap", 0.9), "rgb565": ("memcpy", 1.25), "rle8": ("memcpy", 1.1),
           "rle4": ("memcpy", None)}
# Targets that hold for one content only.
ONLY_FOR = {"rle8": "noise"}


def load(path):
    """The context and each run's ns a pixel (medians when repeated)."""
    context, runs = table.load(path)
    return context, {name: b["ns_px"] for name, b in runs.items()}


def joined(values, digits):
    return " / ".join("–" if v is None else f"{v:.{digits}}" for v in values)


def ratios(tops, bottoms):
    return [a / b if a is not None and b else None for a, b in zip(tops, bottoms)]


def verdict(values, most):
    if most is None:
        return "none"
    met = sum(1 for v in values if v is not None and v <= most)
    if met == len(values):
        return f"at most {most}×: met"
    return f"at most {most}×: " + ("not met" if met == 0 else f"met in {met} of {len(values)}")


def main():
    paths = sys.argv[1:]
    if len(paths) < 2 or len(paths) % 2:
        sys.exit(__doc__)
    today = [load(p)[1] for p in paths[0::2]]
    loaded = [load(p) for p in paths[1::2]]
    new = [runs for _, runs in loaded]
    print(f"Row loops the reader ran: {loaded[0][0].get('row loops', 'not recorded')}.\n")
    print("| form | content | today's reader | reader | limit | reader / limit | target | reader / today's |")
    print("|---|---|---|---|---|---|---|---|")
    for form in table.FORMS:
        for content in table.CONTENTS:
            pic = f"{form}/{content}/large"
            if all(f"reader/{pic}/align0" not in runs for runs in new):
                continue
            limitName, most = TARGETS.get(form, ("memcpy", None))
            if ONLY_FOR.get(form, content) != content:
                most = None
            limitKey = f"{limitName}/{pic}" + ("/align0" if limitName == "memcpy" else "")
            before = [runs.get(f"reader/{pic}/align0") for runs in today]
            reader = [runs.get(f"reader/{pic}/align0") for runs in new]
            limit = [runs.get(limitKey) for runs in new]
            againstLimit = ratios(reader, limit)
            print(f"| {form} | {content} | {joined(before, '3g')} | {joined(reader, '3g')} | "
                  f"{joined(limit, '3g')} {limitName} | {joined(againstLimit, '2f')} | {verdict(againstLimit, most)} | "
                  f"{joined(ratios(reader, before), '2f')} |")


if __name__ == "__main__":
    main()
