"""Problems solved concurrently from Python threads give the results of the
same problems solved one by one (the GIL is released while they run), and
one large problem split over threads gives the doubles of one thread."""

from concurrent.futures import ThreadPoolExecutor

import numpy as np
import scipy.sparse

import tavrin


def problem(seed):
    rng = np.random.default_rng(seed)
    P = rng.uniform(0, 1, (80, 3))
    D = np.sqrt(((P[:, None] - P[None]) ** 2).sum(axis=2))
    matches = np.unique(np.column_stack([rng.integers(0, 80, 400), rng.integers(0, 80, 400)]), axis=0)
    return matches, D, D + rng.normal(0, 0.01, D.shape)


def solve(seed):
    matches, DS, DM = problem(seed)
    S = tavrin.pairloom(matches, DS, DM, 30.0, 0.05)
    dense = tavrin.dense_dynamics(S, toll=1e-9, max_iters=5000)
    layout = tavrin.csc_to_layout(S, 1e-6)
    sparse = tavrin.sparse_dynamics(layout, int(np.argmax(dense.population)), toll=1e-9, max_iters=5000)
    return [S, dense.population, dense.steps, dense.error, sparse.population, sparse.steps, sparse.error,
            sparse.energy]


def same(a, b):
    return all(np.array_equal(np.asarray(x).view(np.uint64) if np.asarray(x).dtype == float else x,
                              np.asarray(y).view(np.uint64) if np.asarray(y).dtype == float else y)
               for x, y in zip(a, b))


def test_concurrent_problems_match_sequential_ones():
    seeds = list(range(8))
    sequential = [solve(seed) for seed in seeds]
    with ThreadPoolExecutor(max_workers=8) as pool:
        concurrent = list(pool.map(solve, seeds * 3))
    for k, result in enumerate(concurrent):
        assert same(result, sequential[k % len(seeds)]), f"problem {k % len(seeds)}"


def test_threads_share_one_layout():
    matches, DS, DM = problem(11)
    layout = tavrin.csc_to_layout(tavrin.pairloom(matches, DS, DM, 30.0, 0.05))
    starts = list(range(0, layout.n, 7))

    def run(start):
        r = tavrin.sparse_dynamics(layout, start, toll=1e-9, max_iters=2000)
        return [r.population, r.steps, r.error, r.energy]

    sequential = [run(s) for s in starts]
    with ThreadPoolExecutor(max_workers=6) as pool:
        concurrent = list(pool.map(run, starts))
    assert all(same(a, b) for a, b in zip(concurrent, sequential))


def large_layout():
    # n = 150000 is large enough for the solver to split its steps.
    rng = np.random.default_rng(5)
    n = 150000
    rows = rng.integers(0, n, 4 * n)
    cols = np.minimum(n - 1, rows // 16 * 16 + rng.integers(0, 16, rows.size))
    vals = rng.uniform(0, 1, rows.size)
    keep = rows != cols
    A = scipy.sparse.coo_matrix((vals[keep], (rows[keep], cols[keep])), shape=(n, n)).tocsc()
    return tavrin.csc_to_layout(A + A.T)


def test_sparse_dynamics_gives_the_same_doubles_for_every_thread_count(monkeypatch):
    layout = large_layout()

    def run(**threads):
        r = tavrin.sparse_dynamics(layout, 3, toll=0.0, max_iters=300, **threads)
        return [r.population, r.steps, r.error, r.energy]

    one = run(threads=1)
    assert one[1] == 300
    for threads in (2, 3, 8):
        assert same(run(threads=threads), one), threads
    monkeypatch.setenv("TAVRIN_THREADS", "4")
    assert same(run(), one)
