"""Register a collection of shape pairs, one pair per task, over a Dask cluster.

Makes a collection of pairs: partial, noisy views of a few synthetic
surfaces, the scene and the model sampled independently and the model
moved by a random rigid motion; each model sample's candidates are the
scene sample nearest its true position (where the views overlap) and two
scene samples drawn at random. Registers every pair with tavrin.match,
once in a plain loop and once mapped over a distributed.LocalCluster of
worker processes (one thread each, TAVRIN_THREADS=1: the processes, not
the threads, carry the parallelism), and checks that both give the same
doubles. Prints each pair's status and pose error, and the times.

    /usr/bin/python3 python/examples/register_collection.py [--pairs 16] [--workers 4]

Needs Debian's python3-dask and python3-distributed (tavrin itself never
imports them). bench/collection_bench.py times the same for 1, 2, 4
workers; python/tests/test_collection.py checks the equality.
"""

import argparse
import logging
import os
import time

import numpy as np

import tavrin

# --- the collection ---

SURFACES = {
    "wave": lambda u, v: 0.35 * np.sin(3 * u) * np.cos(2 * v),
    "bumps": lambda u, v: 0.15 * (np.sin(5 * u) + np.cos(4 * v + 1)) + 0.1 * u * v,
    "saddle": lambda u, v: 0.4 * (u * u - v * v),
    "dome": lambda u, v: 0.6 * np.exp(-1.5 * (u * u + v * v)),
}


def view(surface, n, window, rng):
    """n samples drawn uniformly on the part of the surface above the
    rectangle window = (u0, u1, v0, v1)."""
    u = rng.uniform(window[0], window[1], n)
    v = rng.uniform(window[2], window[3], n)
    return np.column_stack([u, v, SURFACES[surface](u, v)])


def rotation(rng):
    R, _ = np.linalg.qr(rng.normal(size=(3, 3)))
    return R if np.linalg.det(R) > 0 else -R


def mean_spacing(X):
    from scipy.spatial import cKDTree

    return float(cKDTree(X).query(X, k=2)[0][:, 1].mean())


def make_pair(surface, samples, rng):
    """A scene, a model seen from an overlapping window, moved and noisy,
    and the candidates; the model sample m lies at R0 @ x + t0 for its
    point x on the surface, so the pose that registers it is R0', -R0' t0."""
    from scipy.spatial import cKDTree

    scene = view(surface, samples, (-1, 0.4, -1, 1), rng)
    model_at = view(surface, int(0.8 * samples), (-0.4, 1, -1, 1), rng)
    h = mean_spacing(scene)
    R0, t0 = rotation(rng), rng.uniform(-2, 2, 3)
    model = (model_at + 0.1 * h * rng.normal(size=model_at.shape)) @ R0.T + t0
    distance, nearest = cKDTree(scene).query(model_at)
    seen = np.flatnonzero(distance < h)
    true = np.column_stack([nearest[seen], seen])
    m = np.repeat(np.arange(len(model)), 2)
    wrong = np.column_stack([rng.integers(0, len(scene), m.size), m])
    matches = np.unique(np.vstack([true, wrong]), axis=0)
    return dict(surface=surface, P=scene, Q=model, matches=matches, R=R0.T, t=-R0.T @ t0)


def make_collection(pairs=16, samples=300, seed=5):
    """pairs shape pairs, taking the surfaces in turn, each with its own
    views, noise and motion."""
    rng = np.random.default_rng(seed)
    names = list(SURFACES)
    return [make_pair(names[k % len(names)], samples, rng) for k in range(pairs)]


# --- one pair, and the collection in a loop or over a cluster ---


def register_pair(P, Q, matches):
    """Registers one pair; what a task returns. The one place to change for
    another call (e.g. tavrin.match(P, Q) on the points alone)."""
    import warnings

    with warnings.catch_warnings():
        warnings.simplefilter("ignore", tavrin.TavrinWarning)  # the status says it
        r = tavrin.match(P, Q, matches)
    return dict(R=r.R, t=r.t, status=r.status, selected=r.selected)


def register_loop(collection):
    return [register_pair(c["P"], c["Q"], c["matches"]) for c in collection]


def worker_threads():
    """Runs on each worker before the tasks: imports tavrin there (so that
    no task pays for it) and returns the worker's TAVRIN_THREADS."""
    import tavrin  # noqa: F401

    return os.environ.get("TAVRIN_THREADS")


def register_dask(collection, workers=2, timeout=120, task=register_pair, timings=None):
    """task (register_pair) mapped over a LocalCluster of `workers`
    processes, one thread each; the results in the collection's order.
    Raises TimeoutError when the results take longer than `timeout`
    seconds, distributed.KilledWorker when a task kills its worker, and
    closes the cluster whatever happens. A dict `timings` receives the
    seconds of the cluster's start ("start") and of the tasks ("map")."""
    from distributed import Client, LocalCluster, wait

    t0 = time.perf_counter()
    with LocalCluster(n_workers=workers, processes=True, threads_per_worker=1, env={"TAVRIN_THREADS": "1"},
                      dashboard_address=None, silence_logs=logging.ERROR) as cluster, Client(cluster) as client:
        client.wait_for_workers(workers, timeout=timeout)
        threads = set(client.run(worker_threads).values())
        if threads != {"1"}:
            raise RuntimeError(f"the workers' TAVRIN_THREADS is {threads}, not 1")
        t1 = time.perf_counter()
        futures = [client.submit(task, c["P"], c["Q"], c["matches"], pure=False) for c in collection]
        wait(futures, timeout=timeout)
        results = client.gather(futures)
        if timings is not None:
            timings.update(start=t1 - t0, map=time.perf_counter() - t1)
        return results


def pose_error(result, pair):
    if result["R"] is None:
        return np.nan, np.nan
    return (float(np.linalg.norm(result["R"] - pair["R"])), float(np.linalg.norm(result["t"] - pair["t"])))


def same(a, b):
    """Bit for bit the same R, t, selection and status."""
    def bits(x):
        return None if x is None else np.asarray(x).tobytes()
    return all(bits(x[k]) == bits(y[k]) for x, y in zip(a, b) for k in ("R", "t", "selected")) and \
        [x["status"] for x in a] == [y["status"] for y in b] and len(a) == len(b)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--pairs", type=int, default=16)
    parser.add_argument("--samples", type=int, default=300, help="scene samples per pair")
    parser.add_argument("--workers", type=int, default=4)
    args = parser.parse_args(argv)

    collection = make_collection(args.pairs, args.samples)
    t0 = time.perf_counter()
    loop = register_loop(collection)
    t1 = time.perf_counter()
    spread = register_dask(collection, args.workers)
    t2 = time.perf_counter()
    for k, (pair, r) in enumerate(zip(collection, loop)):
        rotation_error, translation_error = pose_error(r, pair)
        print(f"pair {k:2d} ({pair['surface']:6s}): {len(pair['matches'])} candidates, {r['status']}, "
              f"{len(r['selected'])} selected; pose error: rotation {rotation_error:.2g}, "
              f"translation {translation_error:.2g}")
    print(f"loop: {t1 - t0:.2f} s; Dask, {args.workers} worker processes: {t2 - t1:.2f} s "
          f"(cluster start included); the same doubles: {same(loop, spread)}")
    return loop, spread


if __name__ == "__main__":
    main()
