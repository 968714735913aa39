"""Threads decoding at once: different previews, one preview shared, a
preview closed while another thread decodes it."""
from __future__ import annotations

import io
import threading
from concurrent.futures import ThreadPoolExecutor

import pytest

import cdrreader
import cdr_drawings as drawings

# Eight previews of several forms, large enough that decoding them overlaps.
PICTURES = [
    drawings.rgb24_fixture("rgb24", 300, 200),
    drawings.palette_fixture("pal8", 320, 240, 8),
    drawings.palette_fixture("rle8", 320, 240, 8, compression=1),
    drawings.palette_fixture("rle4", 300, 200, 4, compression=2),
    drawings.rgb565_fixture("rgb565", 256, 200),
    drawings.palette_fixture("pal1", 333, 200, 1),
    drawings.palette_fixture("pal4", 301, 201, 4),
    drawings.rgb24_fixture("rgb24b", 257, 190),
]


def run_together(count, work):
    """Runs work(k) in count threads released at once; their results in order."""
    start = threading.Barrier(count)

    def task(k):
        start.wait()
        return work(k)

    with ThreadPoolExecutor(count) as pool:
        return list(pool.map(task, range(count)))


@pytest.mark.parametrize("kind", ["bytes", "path", "file object"])
def test_threads_decoding_different_previews_give_what_one_thread_gives(kind, tmp_path):
    paths = []
    for k, fixture in enumerate(PICTURES):
        paths.append(tmp_path / f"{k}.cdr")
        paths[-1].write_bytes(fixture.data)

    def source(k):
        if kind == "bytes":
            return PICTURES[k].data
        if kind == "path":
            return paths[k]
        return io.BytesIO(PICTURES[k].data)

    serial = [cdrreader.open(source(k)).tobytes() for k in range(len(PICTURES))]
    assert serial == [f.expected_raw() for f in PICTURES]
    for _ in range(3):
        assert run_together(len(PICTURES), lambda k: cdrreader.open(source(k)).tobytes()) == serial


@pytest.mark.parametrize("kind", ["bytes", "file object"])
def test_threads_sharing_one_preview_take_turns(kind):
    fixture = PICTURES[2]
    preview = cdrreader.open(fixture.data if kind == "bytes" else io.BytesIO(fixture.data))

    def work(k):
        results = []
        for _ in range(5):
            results.append(preview.tobytes() if k % 2 else preview.to_image().tobytes())
        return results

    for results in run_together(4, work):
        assert results == [fixture.expected_raw()] * 5


def test_closing_a_preview_another_thread_decodes_is_safe():
    fixture = PICTURES[0]
    for _ in range(20):
        preview = cdrreader.open(bytearray(fixture.data))

        def work(k):
            if k == 0:
                preview.close()
                return None
            outcomes = []
            for _ in range(3):
                try:
                    outcomes.append(preview.tobytes() == fixture.expected_raw())
                except ValueError as error:
                    assert "closed" in str(error)
                    outcomes.append("closed")
            return outcomes

        for outcomes in run_together(3, work)[1:]:
            assert set(outcomes) <= {True, "closed"}
