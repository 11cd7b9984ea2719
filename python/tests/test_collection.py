"""Registrations mapped over a Dask cluster of worker processes give the
same doubles as a plain loop, and a worker that dies ends the run with an
error, not a hang."""

import os
import sys
from pathlib import Path

import numpy as np
import pytest

pytest.importorskip("dask", reason="python3-dask is not installed (scripts/setup.sh installs it)")
distributed = pytest.importorskip("distributed", reason="python3-distributed is not installed "
                                                        "(scripts/setup.sh installs it)")
import dask  # noqa: E402

# The worker processes start with this process's sys.path, so they import
# the example's functions by name as this one does.
sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "examples"))
import register_collection as rc  # noqa: E402

# Debian's tornado warns about distributed's own use of it.
pytestmark = pytest.mark.filterwarnings("ignore:make_current is deprecated:DeprecationWarning")


def test_dask_results_equal_the_loop_bit_for_bit():
    collection = rc.make_collection(pairs=12, samples=200, seed=3)
    loop = rc.register_loop(collection)
    spread = rc.register_dask(collection, workers=3, timeout=60)
    assert [r["status"] for r in loop].count("ok") >= 10
    assert len(spread) == len(loop)
    for a, b in zip(loop, spread):
        assert a["status"] == b["status"]
        for key in ("R", "t", "selected"):
            assert (a[key] is None) == (b[key] is None)
            if a[key] is not None:
                assert a[key].dtype == b[key].dtype and a[key].tobytes() == b[key].tobytes()
    assert rc.same(loop, spread)


def die(P, Q, matches):
    os._exit(3)


def test_a_dying_worker_ends_the_run_with_an_error():
    collection = rc.make_collection(pairs=2, samples=50, seed=3)
    with dask.config.set({"distributed.scheduler.allowed-failures": 0}):
        with pytest.raises(distributed.KilledWorker):
            rc.register_dask(collection, workers=1, timeout=60, task=die)
