"""Times the Python package tavrin, in one run, against:

1. the NumPy/SciPy code a Python user would write from the same formulas:
   the vectorized payoff, the same dynamics as a NumPy loop, and the
   sparse dynamics over SciPy's CSC columns (each checked to select the
   same support), as peer time / tavrin time;
2. the cores alone (bench/core_timing.cpp, called through ctypes on the
   same arrays, run by run in turn with the module): the binding's
   overhead at N = 3500;
3. itself in threads: four problems in four threads against one after
   another (the GIL is released while the cores run).

    scripts/bench.sh runs it; by hand, after building the targets
    tavrin_python and core_timing in BUILD (Release):
    PYTHONPATH=BUILD/python /usr/bin/python3 bench/python_bench.py --build BUILD [--quick]

Times are medians of --reps runs (default 5).
"""

import argparse
import ctypes
import os
import sys
import threading
import time

import numpy as np
import scipy.sparse

import tavrin

TOLL = 1e-7


def median_time(run, reps):
    times = []
    result = None
    for _ in range(reps):
        t0 = time.perf_counter()
        result = run()
        times.append(time.perf_counter() - t0)
    return float(np.median(times)), result


# --- the problems ---


def matching_problem(N, samples, rng):
    """A scene, a noisy rigidly moved copy, and N candidate matches: a
    consistent group of true pairs among random ones."""
    P = rng.uniform(0, 1, (samples, 3))
    Q, _ = np.linalg.qr(rng.normal(size=(3, 3)))
    R = P @ Q.T + 0.002 * rng.normal(size=P.shape)
    true = rng.choice(samples, N // 7, replace=False)
    pairs = np.vstack([np.column_stack([true, true]), rng.integers(0, samples, (N, 2))])
    _, first = np.unique(pairs, axis=0, return_index=True)  # no pair twice
    matches = pairs[np.sort(first)[:N]]
    matches = matches[rng.permutation(N)]

    def distances(X):
        g = X @ X.T
        q = np.diag(g)
        D = np.sqrt(np.maximum(q[:, None] + q[None, :] - 2 * g, 0))
        D = np.minimum(D, D.T)  # exactly symmetric
        np.fill_diagonal(D, 0)
        return D

    return matches, distances(P), distances(R), 400.0, 0.05


def random_sparse(n, half, rng):
    """Symmetric, zero diagonal, about 2*half stored entries per column."""
    j = np.repeat(np.arange(n), half)
    i = rng.integers(0, n - 1, n * half)
    i = i + (i >= j)
    v = rng.uniform(0, 1, n * half)
    A = scipy.sparse.csc_matrix((np.concatenate([v, v]), (np.concatenate([i, j]), np.concatenate([j, i]))),
                                shape=(n, n))
    A.sum_duplicates()
    return A


# --- the peers: what a NumPy user would write ---


def payoff_peer(matches, DS, DM, sigma, min_dist):
    s, m = matches[:, 0], matches[:, 1]
    dS = DS[np.ix_(s, s)]
    dM = DM[np.ix_(m, m)]
    d = dS - dM
    S = np.exp(d * d * -sigma)
    S[(dS < min_dist) | (dM < min_dist)] = 0
    S[(s[:, None] == s[None, :]) | (m[:, None] == m[None, :])] = 0  # conflicts, the diagonal included
    return S


def step_size(g, c, xd):
    if g >= 0:
        delta = 1.0
        if c < 0:
            delta = min(1.0, max(0.0, -g / c))
        return delta, False
    m = xd / (xd - 1)
    delta, zeroing = m, True
    if c < 0:
        t = -g / c
        if t > m:
            delta, zeroing = t, False
        delta = min(delta, 0.0)
    return delta, zeroing


def selection(x, y):
    hi_i = int(np.argmax(y))
    support = np.flatnonzero(x > 0)
    lo_i = int(support[np.argmin(y[support])])
    s = y @ x
    t = np.minimum(x, s - y)
    err = t @ t
    if s - y[lo_i] > y[hi_i] - s:
        return y[lo_i] - s, lo_i, err
    return y[hi_i] - s, hi_i, err


def move(x, d, delta, zeroing):
    x = x * (1 - delta)
    x[d] = 0.0 if zeroing else x[d] + delta
    x[x < 0] = 0
    return x / x.sum()


def dense_peer(A, toll, max_iters):
    n = len(A)
    x = np.full(n, 1.0 / n)
    y = A @ x
    steps = 0
    while True:
        g, d, err = selection(x, y)
        if toll * toll > err or steps >= max_iters:
            break
        delta, zeroing = step_size(g, (A[d, d] - y[d]) - g, x[d])
        x = move(x, d, delta, zeroing)
        y = (A[d] - y) * delta + y
        steps += 1
    return x, steps


def sparse_peer(A, b, toll, max_iters):
    n = A.shape[0]
    x = np.zeros(n)
    x[b] = 1.0
    y = A @ x
    steps = 0
    while True:
        g, d, err = selection(x, y)
        if toll * toll > err or steps >= max_iters:
            break
        delta, zeroing = step_size(g, -y[d] - g, x[d])
        x = move(x, d, delta, zeroing)
        column = slice(A.indptr[d], A.indptr[d + 1])  # SciPy's CSC column d
        y = y - y * delta
        y[A.indices[column]] += A.data[column] * delta
        steps += 1
    return x, steps


# --- the three parts ---


def peers(reps, quick):
    rng = np.random.default_rng(7)
    rows = []
    payoffs = {}
    for N in ([1000] if quick else [1000, 3500]):
        problem = matching_problem(N, N // 3, rng)
        t1, S = median_time(lambda: tavrin.pairloom(*problem, threads=1), reps)
        t2, S2 = median_time(lambda: payoff_peer(*problem), max(1, reps // 2))
        rows.append((f"pairloom N={N}", "vectorized NumPy", t1, t2, np.array_equal(S > 0, S2 > 0)))
        t3, S3 = median_time(lambda: tavrin.pairloom(*problem), reps)
        rows.append((f"pairloom N={N}, {os.cpu_count()} threads", "vectorized NumPy", t3, t2, np.array_equal(S3, S)))
        t4, A = median_time(lambda: tavrin.pairloom_sparse(*problem, 1e-6, threads=1), reps)
        t5, A2 = median_time(lambda: scipy.sparse.csc_matrix(np.where(np.abs(S2) > 1e-6, S2, 0)), max(1, reps // 2))
        rows.append((f"pairloom_sparse N={N} (nnz {A.nnz})", "NumPy payoff, then CSC", t4, t2 + t5,
                     np.array_equal(A.indptr, A2.indptr) and np.array_equal(A.indices, A2.indices)))
        payoffs[N] = S
    for N, S in payoffs.items():
        t1, r = median_time(lambda: tavrin.dense_dynamics(S, toll=TOLL, max_iters=100000), reps)
        t2, (x, steps) = median_time(lambda: dense_peer(S, TOLL, 100000), 1)
        rows.append((f"dense_dynamics n={N} ({r.steps} steps)", f"NumPy loop ({steps} steps)", t1, t2,
                     np.array_equal(r.support, np.flatnonzero(x > 0))))
        layout = tavrin.csc_to_layout(S, 1e-6)
        A = layout.to_csc()
        b = int(np.argmax(r.population))
        t1, r = median_time(lambda: tavrin.sparse_dynamics(layout, b, toll=TOLL, max_iters=100000), reps)
        t2, (x, steps) = median_time(lambda: sparse_peer(A, b, TOLL, 100000), 1)
        rows.append((f"sparse_dynamics n={N} ({r.steps} steps)", f"SciPy CSC loop ({steps} steps)", t1, t2,
                     np.array_equal(r.support, np.flatnonzero(x > 0))))
    # A fixed count of steps (toll 0): from a vertex these payoffs reach an
    # equilibrium within a few steps, which would time the set-up.
    for n in ([10**4] if quick else [10**4, 10**5, 10**6]):
        A = random_sparse(n, 10, rng)
        layout = tavrin.csc_to_layout(A)
        b = n // 3
        t1, r = median_time(lambda: tavrin.sparse_dynamics(layout, b, toll=0.0, max_iters=200), reps)
        t2, (x, steps) = median_time(lambda: sparse_peer(A, b, 0.0, 200), 1)
        rows.append((f"sparse_dynamics n={n} (200 steps)", "SciPy CSC loop", t1, t2,
                     np.array_equal(r.support, np.flatnonzero(x > 0))))
        t3, _ = median_time(lambda: tavrin.csc_to_layout(A), reps)
        rows.append((f"csc_to_layout n={n} nnz={A.nnz}", "(conversion only)", t3, float("nan"), True))
    print(f"\n{'tavrin':<40} {'peer':<28} {'tavrin':>10} {'peer':>10} {'ratio':>7} same")
    for name, peer, t1, t2, same in rows:
        ratio = f"{t2 / t1:7.1f}" if t2 == t2 else "      -"
        peer_time = f"{1e3 * t2:8.2f}ms" if t2 == t2 else "         -"
        print(f"{name:<40} {peer:<28} {1e3 * t1:8.2f}ms {peer_time} {ratio} {'yes' if same else 'NO'}")
    print("(ratio: peer time / tavrin time, medians; same: the same support, or the same sign pattern of S)")


def load_cores(build):
    """The cores alone (bench/core_timing.cpp) through ctypes, or None."""
    path = os.path.join(build, "bench", "libcore_timing.so")
    if not os.path.exists(path):
        return None
    lib = ctypes.CDLL(path)
    f64, i32, ptr = ctypes.c_double, ctypes.c_int32, ctypes.c_void_p
    lib.core_payoff.argtypes = [ptr, ptr, ptr, f64, f64, i32, i32, i32, ptr]
    lib.core_sparse_payoff.argtypes = [ptr, ptr, ptr, f64, f64, f64, i32, i32, i32]
    lib.core_sparse_payoff.restype = ctypes.c_int64
    lib.core_dense.argtypes = [ptr, ptr, i32, f64, i32, ptr, ptr]
    lib.core_sparse.argtypes = [ptr, ptr, ptr, ptr, i32, ptr, i32, i32, f64, i32, ptr, ptr, ptr]
    return lib


def address(a):
    return a.ctypes.data


def overhead(build, reps):
    """Each function through the module against its core called directly on
    the same arrays, the two run in turn so that both meet the same machine;
    the overhead is the median of the per-pair ratios."""
    lib = load_cores(build)
    if lib is None:
        print(f"\noverhead: {build}/bench/libcore_timing.so is missing (build the target core_timing)")
        return
    rng = np.random.default_rng(11)
    N = 3500
    matches, DS, DM, sigma, min_dist = matching_problem(N, N // 3, rng)
    S = tavrin.pairloom(matches, DS, DM, sigma, min_dist)
    dense = tavrin.dense_dynamics(S, toll=TOLL, max_iters=100000)
    layout = tavrin.csc_to_layout(S, 1e-6)
    start = int(np.argmax(dense.population))
    numbers = (matches + 1).astype(np.float64)  # the core's 1-based sample numbers, scene then model
    DS_fortran, DM_fortran = np.asfortranarray(DS), np.asfortranarray(DM)  # column by column
    iters, err, energy = (ctypes.c_double() for _ in range(3))
    out = lambda v: ctypes.byref(v)  # noqa: E731

    def core_payoff():
        # The output allocated as the module allocates it: a fresh array.
        S = np.empty((N, N))
        lib.core_payoff(address(numbers), address(DS_fortran), address(DM_fortran), sigma, min_dist, N,
                        len(DS), len(DM), address(S))

    def core_sparse_payoff():
        lib.core_sparse_payoff(address(numbers), address(DS_fortran), address(DM_fortran), sigma, min_dist, 1e-6,
                               N, len(DS), len(DM))

    def core_dense():
        x = np.full(N, 1.0 / N)
        lib.core_dense(address(S), address(x), N, TOLL, 100000, out(iters), out(err))

    rows, cols, vals, lookup = layout

    def core_sparse():
        x = np.zeros(N)
        x[start] = 1.0
        lib.core_sparse(address(rows), address(cols), address(vals), address(lookup), start, address(x), N,
                        layout.nnz, TOLL, 100000, out(iters), out(err), out(energy))

    pairs = [
        ("pairloom (C-ordered DS, DM)", lambda: tavrin.pairloom(matches, DS, DM, sigma, min_dist, threads=1),
         core_payoff),
        ("pairloom (Fortran-ordered)",
         lambda: tavrin.pairloom(matches, DS_fortran, DM_fortran, sigma, min_dist, threads=1), core_payoff),
        ("pairloom_sparse (layout)", lambda: tavrin.pairloom_sparse(matches, DS_fortran, DM_fortran, sigma, min_dist,
                                                                    1e-6, layout=True, threads=1), core_sparse_payoff),
        ("pairloom_sparse (CSC)", lambda: tavrin.pairloom_sparse(matches, DS_fortran, DM_fortran, sigma, min_dist,
                                                                 1e-6, threads=1), core_sparse_payoff),
        ("dense_dynamics", lambda: tavrin.dense_dynamics(S, toll=TOLL, max_iters=100000), core_dense),
        ("sparse_dynamics (layout)", lambda: tavrin.sparse_dynamics(layout, start, toll=TOLL, max_iters=100000),
         core_sparse),
    ]
    print(f"\nbinding overhead at N = {N} ({len(DS)} samples; dense {dense.steps} steps; sparse {layout.nnz} "
          f"stored entries), {2 * reps} runs each, in turn with the core alone")
    print(f"{'function':<30} {'Python':>10} {'core alone':>11} {'overhead':>9}")
    for name, module_call, core_call in pairs:
        module_times, core_times, ratios = [], [], []
        for _ in range(2 * reps):
            t0 = time.perf_counter()
            core_call()
            t1 = time.perf_counter()
            module_call()
            t2 = time.perf_counter()
            core_times.append(t1 - t0)
            module_times.append(t2 - t1)
            ratios.append((t2 - t1) / (t1 - t0))
        print(f"{name:<30} {1e3 * np.median(module_times):8.2f}ms {1e3 * np.median(core_times):9.2f}ms "
              f"{100 * (np.median(ratios) - 1):8.1f}%")
    print("(medians; overhead: the median of (module time / core time) over the pairs of runs, minus 1; the core "
          "alone is called through ctypes on the module's own inputs, its output allocated by NumPy)")


def threads(reps):
    rng = np.random.default_rng(3)
    problems = [matching_problem(2000, 700, rng) for _ in range(4)]

    def solve(problem):
        S = tavrin.pairloom(*problem, threads=1)
        return tavrin.dense_dynamics(S, toll=TOLL, max_iters=100000)

    def sequential():
        return [solve(p) for p in problems]

    def concurrent():
        results = [None] * len(problems)

        def run(k):
            results[k] = solve(problems[k])

        pool = [threading.Thread(target=run, args=(k,)) for k in range(len(problems))]
        for t in pool:
            t.start()
        for t in pool:
            t.join()
        return results

    t1, a = median_time(sequential, reps)
    t2, b = median_time(concurrent, reps)
    same = all(np.array_equal(x.population, y.population) for x, y in zip(a, b))
    print(f"\nthreads: 4 problems (pairloom N=2000 on one thread each, then dense_dynamics) one after another {1e3 * t1:.1f} ms, "
          f"in 4 threads {1e3 * t2:.1f} ms: speed-up {t1 / t2:.2f} on {os.cpu_count()} cores "
          f"({'the same results' if same else 'DIFFERENT results'})")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default="build-bench", help="the build folder holding bench/libcore_timing.so")
    parser.add_argument("--reps", type=int, default=5)
    parser.add_argument("--quick", action="store_true", help="the smallest sizes only")
    args = parser.parse_args()
    print(f"python_bench: {sys.executable} (Python {sys.version.split()[0]}), NumPy {np.__version__}, "
          f"SciPy {scipy.__version__}, tavrin from {os.path.dirname(tavrin.__file__)}")
    peers(args.reps, args.quick)
    overhead(args.build, args.reps)
    threads(args.reps)


if __name__ == "__main__":
    main()
