"""The registration from candidates timed on its own: problems made as the
scan benchmark makes them (two partial views sampled apart, FPFH
candidates), written for bench/match_timing.cpp, and Open3D's checked
RANSAC timed on the same candidates.

    /usr/bin/python3 bench/registration_timing.py make DIR [--model 500,1900,3300] [--k 3] [--seed 11]
    /usr/bin/python3 bench/registration_timing.py ransac DIR [--threads T] [--reps R]

make writes DIR/<N>.bin (int64 nS, nM, N; P and Q column-major doubles;
the candidates' scene then model samples, int64) and DIR/<N>.npz (the
same with h and the true rotation). ransac prints, for each problem, the
median time of R runs of Open3D's RANSAC with its checkers (as
bench/scan/peers.py runs it), its rotation error and its selection size.
"""

import argparse
import glob
import math
import os
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def make(out, models, k, seed):
    import numpy as np
    from scan import problems, surfaces, views
    shape = surfaces.blob()
    os.makedirs(out, exist_ok=True)
    for m in models:
        vis = views.Visibility(shape) if shape.closed else None
        p = problems.make_views(shape, 0.7, 0.1, "1", seed * 1000 + m, m, vis)
        M = problems.candidates(p, k).astype(np.int64)
        correct = problems.is_correct(p, M)
        N = len(M)
        with open(os.path.join(out, f"{N}.bin"), "wb") as f:
            np.array([len(p.P), len(p.Q), N], dtype=np.int64).tofile(f)
            np.asfortranarray(p.P).T.astype(np.float64).tofile(f)
            np.asfortranarray(p.Q).T.astype(np.float64).tofile(f)
            M[:, 0].copy().tofile(f)
            M[:, 1].copy().tofile(f)
        np.savez(os.path.join(out, f"{N}.npz"), P=p.P, Q=p.Q, M=M, h=p.h, R=p.R, correct=correct)
        print(f"{N} candidates ({int(correct.sum())} correct), nS {len(p.P)}, nM {len(p.Q)}: {out}/{N}.bin")


def rotation_error(R, truth):
    import numpy as np
    return math.degrees(math.acos(max(-1.0, min(1.0, (np.trace(R.T @ truth) - 1) / 2))))


def ransac(folder, reps):
    import numpy as np
    from scan import peers
    for name in sorted(glob.glob(os.path.join(folder, "*.npz")), key=lambda s: int(os.path.basename(s)[:-4])):
        d = np.load(name)
        times, answer = [], None
        for r in range(reps):
            answer = peers.run_ransac(d["P"], d["Q"], d["M"], float(d["h"]), seed=r)
            times.append(answer.seconds)
        print(f"N {len(d['M'])}: Open3D RANSAC + checkers {1e3 * float(np.median(times)):.2f} ms "
              f"(median of {reps}), rotation error {rotation_error(answer.R, d['R']):.3f} deg, "
              f"{len(answer.selected)} selected")


def main(argv):
    a = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    a.add_argument("what", choices=["make", "ransac"])
    a.add_argument("folder")
    a.add_argument("--model", default="500,1900,3300")
    a.add_argument("--k", type=int, default=3)
    a.add_argument("--seed", type=int, default=11)
    a.add_argument("--threads", type=int, default=1)
    a.add_argument("--reps", type=int, default=5)
    args = a.parse_args(argv)
    os.environ["OMP_NUM_THREADS"] = str(args.threads)
    sys.path.insert(0, HERE)
    if args.what == "make":
        make(args.folder, [int(m) for m in args.model.split(",")], args.k, args.seed)
    else:
        ransac(args.folder, args.reps)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
