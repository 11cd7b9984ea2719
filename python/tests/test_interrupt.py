"""Ctrl-C (SIGINT) ends a long run with KeyboardInterrupt instead of waiting
for it: the solvers poll Python's signal handlers while they run."""

import os
import signal
import threading

import numpy as np
import pytest
import scipy.sparse

import tavrin

# Runs of about 2^31 steps: hours, unless interrupted.
FOREVER = 2**31 - 1


def interrupt_soon():
    timer = threading.Timer(0.2, os.kill, (os.getpid(), signal.SIGINT))
    timer.start()
    return timer


def test_dense_run_stops_on_sigint():
    rng = np.random.default_rng(1)
    A = rng.uniform(0, 1, (1000, 1000))
    timer = interrupt_soon()
    with pytest.raises(KeyboardInterrupt):
        tavrin.dense_dynamics(A + A.T, toll=0.0, max_iters=FOREVER)
    timer.join()


def test_sparse_run_stops_on_sigint():
    rng = np.random.default_rng(2)
    n = 20000
    i, j = rng.integers(0, n, (2, 20 * n))
    A = scipy.sparse.csc_matrix((rng.uniform(0, 1, i.size), (i, j)), shape=(n, n))
    timer = interrupt_soon()
    with pytest.raises(KeyboardInterrupt):
        tavrin.sparse_dynamics(A + A.T, 0, toll=0.0, max_iters=FOREVER)
    timer.join()


def test_payoff_build_stops_on_sigint():
    rng = np.random.default_rng(3)
    P = rng.uniform(0, 1, (300, 3))
    D = np.linalg.norm(P[:, None] - P[None], axis=2)
    # 3*10^4 matches: about 4.5*10^8 pairs, seconds of work on one thread.
    matches = rng.integers(0, 300, (30000, 2))
    timer = interrupt_soon()
    with pytest.raises(KeyboardInterrupt):
        tavrin.pairloom_sparse(matches, D, D, 1.0, 0.0, 0.5, threads=1)
    timer.join()
