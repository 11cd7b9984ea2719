"""Problems solved concurrently from Python threads give the results of the
same problems solved one by one (the GIL is released while they run)."""

from concurrent.futures import ThreadPoolExecutor

import numpy as np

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
