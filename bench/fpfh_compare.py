"""tavrin.features beside Open3D's FPFH: agreement on the same points and
normals, and the time of normals plus descriptors.

Agreement: on bumpy sheets and a closed blob (a few thousand points, in
units 1 and 1e-3, and shifted 1e6 from the origin), tavrin's normals are
handed to Open3D's compute_fpfh_feature with the same radius and max_nn
(KDTreeSearchParamHybrid), and the two sets of descriptors compared entry
by entry: the largest absolute difference (entries are 0 to 200), the
share of entries that are the same double, and of those the share among
the nonzero ones. The remaining differences are rounding: the blend of the
neighbours' histograms is summed in row order by tavrin and in the
search's distance order by Open3D. Open3D's own normals are compared too,
by the share of points whose normals agree in direction (|n . m| above
0.999) and in sign (n . m above 0.999: Open3D 0.16 does not orient them).

Time: normals plus descriptors of 10^4 and 10^5 points of a bumpy sheet
(the radii 2 h and 5 h, max_nn 30 and 100, h the mean spacing, for both):
tavrin on every core and on one, Open3D (estimate_normals with the same
search, then compute_fpfh_feature) with its own threads. Best of REPS runs.
Exits 1 when the descriptors differ by more than rounding (1e-9).

    /usr/bin/python3 bench/fpfh_compare.py [--quick] [--reps R] [--build DIR]

Needs python3-open3d (Debian); exits 77 (a skip for ctest) without it.
"""

import argparse
import os
import sys
import time

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
SKIPPED = 77


def bumpy(n, seed):
    rng = np.random.default_rng(seed)
    xy = rng.uniform(-1, 1, (n, 2))
    z = (0.4 * np.exp(-((xy - [0.3, 0.2]) ** 2).sum(1) / 0.18) - 0.3 * np.exp(-((xy + [0.4, -0.5]) ** 2).sum(1) / 0.08)
         + 0.3 * np.exp(-((xy - [0.1, -0.6]) ** 2).sum(1) / 0.12))
    return np.column_stack([xy, z])


def blob(n, seed):
    """A torus whose tube swells unevenly: a closed surface."""
    rng = np.random.default_rng(seed)
    u, v = rng.uniform(0, 2 * np.pi, (2, n))
    r = 0.35 + 0.12 * np.sin(3 * u) * np.cos(v)
    return np.column_stack([(1 + r * np.cos(v)) * np.cos(u), (1 + r * np.cos(v)) * np.sin(u), r * np.sin(v)])


def mean_spacing(P):
    from scipy.spatial import cKDTree
    d, _ = cKDTree(P).query(P, 2)
    d = d[:, 1]
    return d[d > 0].mean()


def cloud_of(o3d, P, N=None):
    c = o3d.geometry.PointCloud(o3d.utility.Vector3dVector(P))
    if N is not None:
        c.normals = o3d.utility.Vector3dVector(N)
    return c


def agreement(o3d, tavrin, name, P):
    h = mean_spacing(P)
    radius, max_nn = 5 * h, 100
    F, N = tavrin.features(P, radius=radius, normal_radius=2 * h, max_nn=max_nn, normal_max_nn=30)
    search = o3d.geometry.KDTreeSearchParamHybrid(radius, max_nn)
    G = np.asarray(o3d.pipelines.registration.compute_fpfh_feature(cloud_of(o3d, P, N), search).data).T
    diff = np.abs(F - G)
    nonzero = (F != 0) | (G != 0)
    theirs = cloud_of(o3d, P)
    theirs.estimate_normals(o3d.geometry.KDTreeSearchParamHybrid(2 * h, 30))
    M = np.asarray(theirs.normals)
    dots = (N * M).sum(1)
    print(f"{name:28s} {len(P):6d} {diff.max():10.2e} {np.mean(F == G):8.4f} {np.mean(F[nonzero] == G[nonzero]):8.4f}"
          f" {np.mean(np.abs(dots) > 0.999):8.4f} {np.mean(dots > 0.999):8.4f}")
    return diff.max()


def best_of(reps, run):
    times = []
    for _ in range(reps):
        start = time.perf_counter()
        run()
        times.append(time.perf_counter() - start)
    return min(times)


def timing(o3d, tavrin, n, reps):
    P = bumpy(n, 5)
    h = mean_spacing(P)

    def ours(threads):
        return lambda: tavrin.features(P, radius=5 * h, normal_radius=2 * h, max_nn=100, normal_max_nn=30,
                                       threads=threads)

    def open3d():
        c = cloud_of(o3d, P)
        c.estimate_normals(o3d.geometry.KDTreeSearchParamHybrid(2 * h, 30))
        o3d.pipelines.registration.compute_fpfh_feature(c, o3d.geometry.KDTreeSearchParamHybrid(5 * h, 100))

    every = os.cpu_count()
    t_all = best_of(reps, ours(every))
    t_one = best_of(reps, ours(1))
    t_o3d = best_of(reps, open3d)
    print(f"{n:8d} {t_all:12.3f} {t_one:12.3f} {t_o3d:12.3f}   ({every} threads)")


def main(argv):
    a = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    a.add_argument("--quick", action="store_true", help="smaller clouds, 10^4 points timed only")
    a.add_argument("--reps", type=int, default=3)
    a.add_argument("--build", default=os.path.join(ROOT, "build"), help="the CMake build with python/")
    args = a.parse_args(argv)
    try:
        import open3d as o3d
    except ImportError:
        print("fpfh_compare: Open3D is not installed (python3-open3d): skipped")
        return SKIPPED
    sys.path.insert(0, os.path.join(args.build, "python"))
    import tavrin

    print(f"fpfh_compare: tavrin {tavrin.__version__} from {os.path.dirname(tavrin.__file__)}, Open3D {o3d.__version__}")
    print("\nagreement on the same points and normals (F entries 0..200):")
    print(f"{'cloud':28s} {'points':>6s} {'max |dF|':>10s} {'same':>8s} {'same!=0':>8s} {'|n.m|~1':>8s} {'n.m~1':>8s}")
    n = 1500 if args.quick else 5000
    worst = 0.0
    for name, P in (("bumpy sheet", bumpy(n, 1)), ("bumpy sheet, unit 1e-3", 1e-3 * bumpy(n, 2)),
                    ("bumpy sheet, shifted 1e6", bumpy(n, 3) + 1e6), ("closed blob", blob(n, 4))):
        worst = max(worst, agreement(o3d, tavrin, name, P))
    print("\nnormals + FPFH, seconds (best of %d):" % args.reps)
    print(f"{'points':>8s} {'tavrin all':>12s} {'tavrin 1':>12s} {'Open3D':>12s}")
    for n in ((10**4,) if args.quick else (10**4, 10**5)):
        timing(o3d, tavrin, n, args.reps)
    if not worst < 1e-9:
        print(f"fpfh_compare: the descriptors differ from Open3D's by {worst:g}, more than rounding")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
