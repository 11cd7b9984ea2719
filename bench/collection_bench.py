"""Times a collection of registrations: a plain loop against Dask worker processes.

    PYTHONPATH=BUILD/python /usr/bin/python3 bench/collection_bench.py [--pairs 24] [--samples 1500]
        [--workers 1,2,4] [--reps 3] [--quick]

(BUILD a CMake build, e.g. build/ after scripts/build.sh; or, without
PYTHONPATH, the tavrin that the interpreter imports.) Needs Debian's
python3-dask and python3-distributed (scripts/setup.sh installs them).

The collection is python/examples/register_collection.py's: partial, noisy,
independently sampled views of four synthetic surfaces, each model moved by
a random rigid motion, candidates from the truth plus two random ones per
model sample (about 2.6 per scene sample: the sparse layout from 1000
candidates on). Each pair is registered with tavrin.match:

- in a plain loop with TAVRIN_THREADS=1 (one core), and with every core
  (the cores split each pair's payoff over threads);
- by register_collection.register_dask over a distributed.LocalCluster of
  1, 2 and 4 worker processes, one thread each (TAVRIN_THREADS=1 in the
  workers): the time of the whole call, of the cluster's start-up, and
  of the tasks (submitting the pairs, registering them, gathering).

Prints the machine's core count, load and the build type, every time (the
median of --reps runs), the speed-ups over the one-core loop, and whether
every run gave the loop's doubles.
"""

import argparse
import os
import statistics
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "python" / "examples"))

import tavrin  # noqa: E402
import register_collection as rc  # noqa: E402


def build_type():
    """Where the tavrin module comes from and how it was compiled."""
    module = Path(tavrin._core.__file__).resolve()
    for folder in module.parents:
        cache = folder / "CMakeCache.txt"
        if cache.exists():
            for line in cache.read_text().splitlines():
                if line.startswith("CMAKE_BUILD_TYPE:"):
                    return f"CMake {line.split('=', 1)[1] or '(none)'} ({module})"
    return f"setup.py, -O2 ({module})"


def timed(run, reps):
    times, result = [], None
    for _ in range(reps):
        t0 = time.perf_counter()
        result = run()
        times.append(time.perf_counter() - t0)
    return statistics.median(times), result


def loop_with_threads(collection, threads):
    saved = os.environ.get("TAVRIN_THREADS")
    os.environ["TAVRIN_THREADS"] = threads
    try:
        return rc.register_loop(collection)
    finally:
        if saved is None:
            del os.environ["TAVRIN_THREADS"]
        else:
            os.environ["TAVRIN_THREADS"] = saved


def main(argv=None):
    a = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    a.add_argument("--pairs", type=int, default=24)
    a.add_argument("--samples", type=int, default=1500, help="scene samples per pair (default 1500)")
    a.add_argument("--workers", default="1,2,4", help="comma-separated worker counts (default 1,2,4)")
    a.add_argument("--reps", type=int, default=3, help="runs per figure, the median printed (default 3)")
    a.add_argument("--quick", action="store_true", help="8 pairs of 300 samples, one run each (smoke run)")
    args = a.parse_args(argv)
    if args.quick:
        args.pairs, args.samples, args.reps = 8, 300, 1
    workers = [int(w) for w in args.workers.split(",")]

    collection = rc.make_collection(args.pairs, args.samples)
    candidates = [len(c["matches"]) for c in collection]
    print(f"machine: {os.cpu_count()} cores, load average {os.getloadavg()[0]:.1f}; "
          f"tavrin {tavrin.__version__}, {build_type()}")
    print(f"collection: {args.pairs} pairs, {args.samples} scene and {int(0.8 * args.samples)} model samples each, "
          f"{min(candidates)} to {max(candidates)} candidates; median of {args.reps} runs")

    one_core, reference = timed(lambda: loop_with_threads(collection, "1"), args.reps)
    every_core, loop = timed(lambda: loop_with_threads(collection, ""), args.reps)
    ok = sum(r["status"] == "ok" for r in reference)
    print(f"loop, 1 thread:          {one_core:7.2f} s  ({ok} of {args.pairs} pairs ok)")
    print(f"loop, {os.cpu_count():2d} threads:        {every_core:7.2f} s  "
          f"speed-up {one_core / every_core:4.1f}  same doubles: {rc.same(reference, loop)}")
    for w in workers:
        runs = []
        for _ in range(args.reps):
            timings = {}
            t0 = time.perf_counter()
            spread = rc.register_dask(collection, workers=w, timings=timings)
            runs.append((time.perf_counter() - t0, timings["start"], timings["map"], rc.same(reference, spread)))
        total, startup, work = (statistics.median(r[i] for r in runs) for i in range(3))
        print(f"Dask, {w} worker process{'es' if w > 1 else '  '}: {total:7.2f} s  "
              f"(start-up {startup:.2f} s, the tasks {work:.2f} s)  speed-up {one_core / total:4.1f}, "
              f"of the tasks {one_core / work:4.1f}  same doubles: {all(r[3] for r in runs)}")

if __name__ == "__main__":
    main()
