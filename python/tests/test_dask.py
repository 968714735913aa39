"""The Dask example on a local cluster of two worker processes: through its
function with the test's client, and through its command line given the
cluster's scheduler address, as it would be given a real cluster's."""
from __future__ import annotations

import subprocess
import sys

import pytest
from PIL import Image

import cdrreader
import cdr_drawings as drawings
from conftest import ROOT

distributed = pytest.importorskip("distributed")
pytest.importorskip("dask.bag")


EXAMPLES = ROOT / "python" / "examples"
# Worker processes start with this process's import path, so they can
# import the example module too.
sys.path.insert(0, str(EXAMPLES))
import dask_thumbnails as example  # noqa: E402

GOOD = {
    "a.cdr": drawings.palette_fixture("pal8", 300, 200, 8),
    "sub/b.CDR": drawings.rgb24_fixture("rgb24", 90, 120),
    "sub/deeper/c.cdr": drawings.palette_fixture("rle4", 40, 30, 4, compression=2),
}
BAD = {
    "broken.cdr": b"RIFF\0\0\0\0CDR9 but nothing after",
    "sub/cut.cdr": GOOD["a.cdr"].data[:34 + 40 + 1024 + 300 * 50],
}


@pytest.fixture(scope="module")
def cluster():
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                  dashboard_address=":0") as cluster:
        yield cluster


@pytest.fixture
def tree(tmp_path):
    source = tmp_path / "drawings"
    for name, fixture in GOOD.items():
        (source / name).parent.mkdir(parents=True, exist_ok=True)
        (source / name).write_bytes(fixture.data)
    for name, data in BAD.items():
        (source / name).write_bytes(data)
    (source / "notes.txt").write_text("not a drawing, not looked at")
    return source


def check_output(output, size):
    for name, fixture in GOOD.items():
        png = (output / name).with_suffix(".png")
        expected = cdrreader.open(fixture.data).to_image().convert("RGB")
        expected.thumbnail((size, size), Image.Resampling.LANCZOS)
        with Image.open(png) as thumb:
            assert thumb.mode == "RGB" and thumb.size == expected.size and max(thumb.size) <= size
            assert thumb.tobytes() == expected.tobytes()
    written = sorted(p.relative_to(output).as_posix() for p in output.rglob("*") if p.is_file())
    assert written == sorted([str(p) for p in (example.Path(n).with_suffix(".png").as_posix() for n in GOOD)]
                             + ["failures.tsv"])


def test_the_tree_is_thumbnailed_and_failures_collected(cluster, tree, tmp_path):
    output = tmp_path / "thumbs"
    with distributed.Client(cluster) as client:
        assert len(client.scheduler_info()["workers"]) == 2
        outcomes = example.thumbnail_tree(client, tree, output, size=64)
    assert [path for path, _ in outcomes] == sorted(list(GOOD) + list(BAD))
    reasons = {path: reason for path, reason in outcomes if reason}
    assert reasons == {
        "broken.cdr": "the drawing has no preview: was it saved without one? (no preview chunk at byte 22)",
        "sub/cut.cdr": "its preview ends early: 50 of 200 rows arrived",
    }
    assert example.report(outcomes, output) == 2
    check_output(output, 64)
    assert (output / "failures.tsv").read_text().splitlines() == [f"{p}\t{r}" for p, r in sorted(reasons.items())]


@pytest.mark.parametrize("where", ["scheduler address", "own local cluster"])
def test_the_script_runs_on_a_cluster(where, cluster, tree, tmp_path):
    # Run as a script, as on a real cluster: its functions travel with the
    # tasks. Given the address of the test's cluster, or starting its own.
    output = tmp_path / "out"
    cluster_args = ["--scheduler", cluster.scheduler_address] if where == "scheduler address" else ["--workers", "2"]
    run = subprocess.run([sys.executable, str(EXAMPLES / "dask_thumbnails.py"), str(tree), str(output),
                          "--size", "32"] + cluster_args, capture_output=True, text=True, cwd=tmp_path)
    assert run.returncode == 1, run.stderr
    assert "broken.cdr: the drawing has no preview" in run.stderr
    assert "3 thumbnails written, 2 failed" in run.stderr
    check_output(output, 32)
