"""Allocation failures: whatever allocation fails while a drawing opens and
its picture is delivered, from every kind of source and through Pillow, the
caller gets the picture or a MemoryError, never an abort, another exception
or a wrong picture. Each sweep runs in a process of its own."""
from __future__ import annotations

import subprocess
import sys

import pytest

from conftest import ROOT

# Runs one kind of source with allocations failing: each of CPython's
# allocations in turn (the N-th one fails, for N from 0 until a long run of
# N gives the picture: the extension's objects, the bytes of the picture, a
# file object's reads, the exceptions), then with the address space limited
# to a little more than the process holds, step by step (the picture
# library's own allocations and the picture's). Prints one line an outcome:
# "ok", "MemoryError" or what else came.
SWEEP = r"""
import ctypes, functools, io, os, resource, sys
sys.path.insert(0, sys.argv[2])
import _testcapi
import cdrreader, cdrreader.pillow, cdr_drawings as drawings
from PIL import Image, ImageFile

libc = ctypes.CDLL(None)
libc.mallopt(-3, 128 * 1024)  # M_MMAP_THRESHOLD fixed: large blocks go back to the system when freed


class ReadOnly:
    def __init__(self, data):
        self._data = io.BytesIO(data)

    def read(self, count=-1):
        return self._data.read(count)


kind, folder = sys.argv[1], sys.argv[3]
small = drawings.palette_fixture("pal8", 40, 30, 8)
large = drawings.rgb24_fixture("rgb24", 600, 500)
expected = {}  # made beforehand: nothing but the call allocates under the limits
for fixture in (small, large):
    with open(os.path.join(folder, fixture.name + ".cdr"), "wb") as f:
        f.write(fixture.data)
    expected[fixture.name] = fixture.expected_raw(), fixture.expected_rgb(), fixture.palette


def make(fixture):
    path = os.path.join(folder, fixture.name + ".cdr")
    return {"bytes": lambda: fixture.data, "path": lambda: path, "file": lambda: open(path, "rb"),
            "stream": lambda: ReadOnly(fixture.data), "pillow": lambda: path,
            "pillow parser": lambda: fixture.data}[kind]


def run(source, fixture):
    raw, rgb, palette = expected[fixture.name]
    if kind == "pillow":
        with Image.open(source) as image:
            image.load()
            return image.convert("RGB").tobytes() == rgb
    if kind == "pillow parser":
        with ImageFile.Parser() as parser:
            for start in range(0, len(source), 65536):
                parser.feed(source[start:start + 65536])
        return parser.image.convert("RGB").tobytes() == rgb
    with cdrreader.open(source) as preview:
        fine = preview.tobytes() == raw
        if kind != "stream":  # a stream is read once: its rows cannot be read again
            preview.verify()
        return fine and preview.palette == palette


def outcome(call, before, after):
    # Nothing allocates between the hooks but the call itself.
    before()
    try:
        got = "ok" if call() else "a wrong picture"
    except MemoryError:
        got = "MemoryError"
    except BaseException as error:
        got = error
    finally:
        after()
    return got if isinstance(got, str) else repr(got)


def closing(source):
    if hasattr(source, "close"):
        source.close()


outcomes = []
n, since_failure = 0, 0
# Pillow and CPython's io have failures of their own under this sweep
# (RuntimeError, SystemError): it is for the package's own calls.
while not kind.startswith("pillow") and since_failure < 200 and n < 5000:
    source = make(small)()
    got = outcome(functools.partial(run, source, small), functools.partial(_testcapi.set_nomemory, n, n + 1),
                  _testcapi.remove_mem_hooks)
    closing(source)
    outcomes.append(got)
    since_failure = 0 if got != "ok" else since_failure + 1
    n += 1

page = os.sysconf("SC_PAGE_SIZE")


def held():
    return int(open("/proc/self/statm").read().split()[0]) * page


# A sanitizer's runtime reserves terabytes of address space: no limit then.
if held() >= 1 << 40 and not outcomes:
    print("skip: the address space cannot be limited under a sanitizer's runtime, and Pillow has failures "
          "of its own when CPython's allocations fail")
elif held() < 1 << 40:
    soft, hard = resource.getrlimit(resource.RLIMIT_AS)
    # Pillow takes its images' memory in blocks of 16 MiB.
    step_bytes = (512 if kind.startswith("pillow") else 96) * 1024
    for step in range(0, 48):
        source = make(large)()
        libc.malloc_trim(0)
        limit = held() + step * step_bytes
        got = outcome(functools.partial(run, source, large),
                      functools.partial(resource.setrlimit, resource.RLIMIT_AS, (limit, hard)),
                      functools.partial(resource.setrlimit, resource.RLIMIT_AS, (soft, hard)))
        closing(source)
        outcomes.append(got)
print("\n".join(outcomes))
"""

KINDS = ["bytes", "path", "file", "stream", "pillow", "pillow parser"]


@pytest.mark.parametrize("kind", KINDS)
def test_allocation_failures_are_memory_errors(kind, tmp_path):
    done = subprocess.run([sys.executable, "-P", "-c", SWEEP, kind, str(ROOT / "tests" / "fixtures"), str(tmp_path)],
                          capture_output=True, text=True, timeout=600)
    assert done.returncode == 0, done.stderr[-3000:]
    outcomes = done.stdout.splitlines()
    if outcomes and outcomes[0].startswith("skip: "):
        pytest.skip(outcomes[0][len("skip: "):])
    assert set(outcomes) == {"ok", "MemoryError"}, sorted(set(outcomes))
