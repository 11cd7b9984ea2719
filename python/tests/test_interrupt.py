"""Ctrl-C (SIGINT) ends every long call with KeyboardInterrupt instead of
waiting for it, within milliseconds: the cores poll Python's signal
handlers while they run, and a stopped call gives its memory back without
making the caller wait."""

import os
import shutil
import tempfile
import subprocess
import time

import numpy as np
import pytest
import scipy.sparse

import tavrin

# Runs of about 2^31 steps: hours, unless interrupted.
FOREVER = 2**31 - 1
# When the signal is sent, after the call has started.
AFTER = 0.2
# The delay asserted: the calls stop within a few milliseconds on an idle
# machine (the delay is printed); the bound leaves room for a loaded one
# and for sanitized builds.
BOUND = 1.0


def random_symmetric(n, per_column, seed):
    rng = np.random.default_rng(seed)
    i, j = rng.integers(0, n, (2, per_column * n))
    A = scipy.sparse.csc_matrix((rng.uniform(0, 1, i.size), (i, j)), shape=(n, n))
    return (A + A.T).tocsc()


def dense_symmetric(n, seed):
    A = np.random.default_rng(seed).uniform(0, 1, (n, n))
    return A + A.T


def distances_and_matches(count, seed):
    rng = np.random.default_rng(seed)
    P = rng.uniform(0, 1, (300, 3))
    D = np.linalg.norm(P[:, None] - P[None], axis=2)
    return D, rng.integers(0, 300, (count, 2))


def zero_matrix(n):
    # calloc's untouched pages: gigabytes to read that take no memory.
    Z = np.zeros((n, n))
    Z[0, 1] = Z[1, 0] = 1.0
    return Z


def zero_csc(n, entries):
    # A canonical-looking CSC matrix of `entries` stored zeros, on untouched pages.
    indptr = np.linspace(0, entries, n + 1).astype(np.int32)
    A = scipy.sparse.csc_matrix((np.zeros(entries), np.zeros(entries, np.int32), indptr), shape=(n, n))
    A.has_canonical_format = True
    return A


# Each case makes its problem, then returns the call to interrupt: seconds
# of work at least, unless stopped.
def pairloom_case():
    # S of 10^4 matches: 0.8 GB, half a second to write.
    D, matches = distances_and_matches(10000, 4)
    return lambda: tavrin.pairloom(matches, D, D, 1.0, threads=2)


def pairloom_sparse_case(threads):
    def case():
        # 3*10^4 matches: about 4.5*10^8 pairs, seconds of work on one thread.
        D, matches = distances_and_matches(30000 if threads == 1 else 12000, 3)
        threshold = 0.5 if threads == 1 else 0.0
        return lambda: tavrin.pairloom_sparse(matches, D, D, 1.0, 0.0, threshold, threads=threads)
    return case


def dense_layout_case(order):
    def case():
        Z = zero_matrix(20000)
        S = Z if order == "C" else Z.T
        return lambda: tavrin.csc_to_layout(S, threads=2)
    return case


def sparse_layout_case():
    A = zero_csc(20000, 200_000_000)
    return lambda: tavrin.csc_to_layout(A)


def dense_run_case():
    A = dense_symmetric(1000, 1)
    return lambda: tavrin.dense_dynamics(A, toll=0.0, max_iters=FOREVER)


def sparse_run_case():
    A = random_symmetric(20000, 20, 2)
    return lambda: tavrin.sparse_dynamics(A, 0, toll=0.0, max_iters=FOREVER)


def dense_groups_case():
    S = dense_symmetric(1000, 5)
    np.fill_diagonal(S, 0.0)
    return lambda: tavrin.groups(S, toll=0.0, max_iters=FOREVER)


def sparse_groups_case():
    S = tavrin.csc_to_layout(random_symmetric(20000, 20, 6))
    return lambda: tavrin.groups(S, toll=0.0, max_iters=FOREVER)


def sheet(n, seed):
    # A wavy sheet of n points, the shape of a scan.
    u = np.random.default_rng(seed).uniform(0, 10, (n, 2))
    return np.c_[u, np.sin(u[:, 0]) + 0.3 * np.cos(1.7 * u[:, 1])]


def features_case():
    # The spacing of 10^6 points comes first: seconds of nearest-point queries.
    P = sheet(10**6, 8)
    return lambda: tavrin.features(P, threads=1)


def downsample_case():
    # Ten million cells of a hash table: seconds.
    P = np.random.default_rng(9).uniform(size=(10**7, 3))
    return lambda: tavrin.downsample(P, 1e-3)


def to_csc_case():
    # 1.4*10^8 stored entries copied into CSC arrays: seconds.
    D, matches = distances_and_matches(12000, 3)
    L = tavrin.pairloom_sparse(matches, D, D, 1.0, layout=True, threads=2)
    return lambda: L.to_csc()


def match_points_case():
    # The keypoints, descriptors and candidates of two 10^6-point scans.
    P, Q = sheet(10**6, 10), sheet(10**6, 11)
    return lambda: tavrin.match(P, Q, threads=1)


def candidates_case(threads):
    def case():
        # 4*10^4 and 6*10^4 descriptors of 33: 1.6*10^9 and 3.6*10^9 pairs.
        n = 40000 if threads == 1 else 60000
        S = np.random.default_rng(7).normal(size=(n, 33))
        return lambda: tavrin.candidates(S, S, 2, threads=threads)
    return case


def read_case():
    # A 2 GB binary PLY, sparse (no disk): one vertex, then 2*10^9 items
    # of an empty list read one by one, some 15 s.
    folder = tempfile.mkdtemp()
    path = os.path.join(folder, "long.ply")
    header = (b"ply\nformat binary_little_endian 1.0\nelement vertex 1\nproperty float x\nproperty float y\n"
              b"property float z\nelement junk 2000000000\nproperty list uchar uchar v\nend_header\n")
    with open(path, "wb") as f:
        f.write(header + bytes(12))
        f.truncate(len(header) + 12 + 2_000_000_000)

    def call():
        try:
            tavrin.read(path)
        finally:
            shutil.rmtree(folder)
    return call


def correspond_case():
    # Two meshes of 90000 vertices: seconds of geodesics and eigenpairs.
    i, j = np.meshgrid(np.arange(300), np.arange(300), indexing="ij")
    V = np.column_stack([i.ravel(), j.ravel(), np.sin(i.ravel() / 30)]) / 100
    a = np.flatnonzero((i.ravel() < 299) & (j.ravel() < 299))
    F = np.vstack([np.column_stack([a, a + 300, a + 301]), np.column_stack([a, a + 301, a + 1])])
    return lambda: tavrin.correspond(V, F, V, F, threads=2)


LONG_CALLS = [
    ("pairloom", pairloom_case, 0.1),
    ("pairloom_sparse 1 thread", pairloom_sparse_case(1)),
    ("pairloom_sparse 2 threads", pairloom_sparse_case(2)),
    ("csc_to_layout C-ordered", dense_layout_case("C")),
    ("csc_to_layout Fortran-ordered", dense_layout_case("F")),
    ("csc_to_layout sparse", sparse_layout_case),
    ("dense_dynamics", dense_run_case),
    ("sparse_dynamics", sparse_run_case),
    ("groups dense", dense_groups_case),
    ("groups sparse", sparse_groups_case),
    ("candidates 1 thread", candidates_case(1)),
    ("candidates 2 threads", candidates_case(2)),
    ("read 2 GB", read_case),
    ("features 10^6 points", features_case),
    ("downsample 10^7 points", downsample_case),
    ("SparseLayout.to_csc", to_csc_case),
    # The signal after the build (about 1 s), in the conversion to CSC that
    # follows it (about 0.6 s).
    ("pairloom_sparse 2 threads, to CSC", pairloom_sparse_case(2), 1.25),
    ("match from 10^6 points", match_points_case),
    ("correspond", correspond_case),
]


def stop_delay(call, after=AFTER):
    """Seconds from the signal, sent `after` seconds into the call, to the
    KeyboardInterrupt that ends it (at most a few milliseconds more: the
    time the sender takes to start).

    The signal comes from a process of its own, so that a call holding the
    GIL cannot hold the sender back too (a thread sending it would wait
    for the call to end and then measure no delay at all)."""
    started = time.perf_counter()
    sender = subprocess.Popen(["/bin/sh", "-c", f"sleep {after}; kill -INT {os.getpid()}"])
    try:
        with pytest.raises(KeyboardInterrupt):
            call()
        return time.perf_counter() - started - after
    finally:
        if sender.poll() is None and time.perf_counter() - started < after:
            sender.kill()  # the call ended first: no signal after the test
        sender.wait()


@pytest.mark.parametrize("make, after", [(c[1], c[2] if len(c) > 2 else AFTER) for c in LONG_CALLS],
                         ids=[c[0] for c in LONG_CALLS])
def test_long_calls_stop_on_sigint(make, after):
    delay = stop_delay(make(), after)
    print(f"stopped {delay * 1000:.1f} ms after the signal")
    assert delay < BOUND
