"""How soon each long call of the Python package stops after Ctrl-C, in
every phase of the call: each call is timed whole once, then run again
and sent SIGINT at several moments spread over that time, and the longest
delay from the signal to the KeyboardInterrupt is printed beside the
0.2 s target.

    /usr/bin/python3 bench/interrupt_bench.py [--build DIR] [--moments 8] [--only NAME]

The signal comes from a process of its own (a call holding the GIL cannot
hold the sender back), and a delay includes the few milliseconds the
sender takes to start. Run it on a quiet machine: a loaded one adds its
scheduling delays to every figure."""

import argparse
import os
import signal
import subprocess
import sys
import time

import numpy as np

TARGET = 0.2
# Runs of the dynamics that end only when stopped: probed over their first
# PROBED seconds (printed as their whole time).
FOREVER = 2**31 - 1
PROBED = 3.0
SETTLE = 1.5


def import_tavrin(build):
    # The package as the build lays it out.
    sys.path.insert(0, os.path.join(build, "python"))
    import tavrin
    return tavrin


def sheet(n, seed):
    u = np.random.default_rng(seed).uniform(0, 10, (n, 2))
    return np.c_[u, np.sin(u[:, 0]) + 0.3 * np.cos(1.7 * u[:, 1])]


def grid_mesh(side):
    i, j = np.meshgrid(np.arange(side), np.arange(side), indexing="ij")
    V = np.column_stack([i.ravel(), j.ravel(), np.sin(i.ravel() / 30)]) / 100
    a = np.flatnonzero((i.ravel() < side - 1) & (j.ravel() < side - 1))
    F = np.vstack([np.column_stack([a, a + side, a + side + 1]), np.column_stack([a, a + side + 1, a + 1])])
    return V, F


def cases(tavrin):
    """(name, call) pairs: each call takes a second or more."""
    rng = np.random.default_rng(1)
    P = rng.uniform(0, 1, (300, 3))
    D = np.linalg.norm(P[:, None] - P[None], axis=2)
    pairs = rng.permutation(300 * 300)
    m10k = np.c_[pairs[:10000] // 300, pairs[:10000] % 300]
    m20k = np.c_[pairs[:20000] // 300, pairs[:20000] % 300]
    A = rng.uniform(0, 1, (1500, 1500))
    A = A + A.T
    S33 = rng.normal(size=(40000, 33))
    W = sheet(10**6, 2)
    W2 = sheet(10**6, 3)
    V7 = rng.uniform(size=(10**7, 3))
    X = rng.uniform(size=(20000, 3))
    V, F = grid_mesh(300)
    L = tavrin.pairloom_sparse(m20k, D, D, 1.0, layout=True, threads=2)
    return [
        ("pairloom 10^4 matches", lambda: tavrin.pairloom(m10k, D, D, 1.0, threads=2)),
        ("pairloom_sparse 2*10^4 matches", lambda: tavrin.pairloom_sparse(m20k, D, D, 1.0, threads=2)),
        ("SparseLayout.to_csc", lambda: L.to_csc()),
        ("dense_dynamics n = 1500, no end", lambda: tavrin.dense_dynamics(A, toll=0.0, max_iters=FOREVER)),
        ("groups dense n = 1500, no end", lambda: tavrin.groups(A, toll=0.0, max_iters=FOREVER)),
        ("candidates 4*10^4 of 33", lambda: tavrin.candidates(S33, S33, 2, threads=1)),
        ("features 10^6 points", lambda: tavrin.features(W, threads=1)),
        ("downsample 10^7 points", lambda: tavrin.downsample(V7, 1e-3)),
        ("distances 20000 points", lambda: tavrin.distances(X, threads=1)),
        ("match from 10^6 points", lambda: tavrin.match(W, W2, threads=1)),
        ("geodesics 90000 vertices, 64 sources", lambda: tavrin.geodesics(V, F, np.arange(0, 90000, 1400), threads=1)),
        ("correspond 90000 vertices", lambda: tavrin.correspond(V, F, V, F, threads=2)),
    ]


def stop_delay(call, after):
    """Seconds from a SIGINT sent `after` seconds into the call to the
    KeyboardInterrupt; None when the call ended first."""
    started = time.perf_counter()
    sender = subprocess.Popen(["/bin/sh", "-c", f"sleep {after}; kill -INT {os.getpid()}"])
    try:
        call()
    except KeyboardInterrupt:
        ended = time.perf_counter() - started - after
        sender.wait()
        return ended
    # The call ended first: a signal still on its way is ignored.
    try:
        handler = signal.signal(signal.SIGINT, signal.SIG_IGN)
    except KeyboardInterrupt:
        handler = signal.signal(signal.SIGINT, signal.SIG_IGN)
    sender.kill()
    sender.wait()
    time.sleep(0.05)
    signal.signal(signal.SIGINT, handler)
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "build"),
                        help="the build folder (python/)")
    parser.add_argument("--moments", type=int, default=8, help="signals spread over each call")
    parser.add_argument("--only", default=None, help="only the calls whose name holds this text")
    args = parser.parse_args()
    tavrin = import_tavrin(os.path.abspath(args.build))
    print(f"{'call':40s} {'whole':>8s} {'worst':>8s} {'median':>8s}  target {TARGET:.1f} s")
    misses = 0
    for name, call in cases(tavrin):
        if args.only and args.only not in name:
            continue
        if name.endswith("no end"):
            whole = PROBED
        else:
            t0 = time.perf_counter()
            call()
            whole = time.perf_counter() - t0
        span = whole
        delays, moments = [], []
        for k in range(args.moments):
            moment = span * (k + 0.5) / args.moments
            d = stop_delay(call, moment)
            # A stopped call gives its blocks back on a thread of its own:
            # the next call waits for that, as a user's next call would.
            time.sleep(SETTLE)
            if d is not None:
                delays.append(d)
                moments.append(moment)
        if not delays:
            print(f"{name:40s} {whole:7.2f}s  every call ended before its signal")
            continue
        worst = max(delays)
        misses += worst > TARGET
        at = moments[delays.index(worst)]
        print(f"{name:40s} {whole:7.2f}s {worst * 1000:6.0f}ms {np.median(delays) * 1000:6.0f}ms  "
              f"{'met' if worst <= TARGET else 'MISSED'} (worst at {at:.2f} s)")
    print(f"interrupt bench: {misses} call(s) over the target")


if __name__ == "__main__":
    main()
