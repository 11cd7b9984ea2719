"""Whole scans: tavrin.match on 10^5-point scans with 10^6 candidates,
beside Open3D's checked RANSAC on the same candidates; with --points, from
the points alone (no candidates), beside Open3D's standard pipeline on the
same keypoints.

Two scans of one surface, each sampled on its own (no shared positions),
overlap about 0.5 (each keeps the points on its side of a plane through
the surface, the two planes apart), noise 0.1 h; for each model sample its
nearest scene sample to its true position (correct when within h) and
nine scene samples drawn at random: 10 candidates per model sample, 90 %
of them wrong. Prints time, peak memory (the process's peak resident
size, measured in a fresh process per method), precision, recall and
rotation error against the targets.

    /usr/bin/python3 bench/whole_scan.py [--samples 100000] [--build build] [--threads N] [--points]

With --points: tavrin.match(P, Q) with its defaults, and on the keypoints
it chose (tavrin.downsample at its voxel) Open3D's estimate_normals (2
voxels, 30 neighbours), compute_fpfh_feature (5 voxels, 100) and
registration_ransac_based_on_feature_matching (mutual filter, 1.5 voxels,
the edge-length 0.9 and distance checkers, 100000 iterations, 0.999);
Open3D's time counts its own steps only.
"""

import argparse
import json
import math
import os
import resource
import subprocess
import sys
import time
from pathlib import Path

import numpy as np

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))


def make_problem(samples, seed):
    from scipy.spatial import cKDTree
    from scan import surfaces, problems
    rng = np.random.default_rng(seed)
    surface = surfaces.bumpy()
    # Points of the sheet on each side of two parallel cuts: the scene the
    # part with x < 0.25, the model the part with x > -0.25 (about half).
    def cut(n, keep):
        x, _ = surface.sample(n, rng)
        return x[keep(x)]
    xs = cut(2 * samples, lambda x: x[:, 0] < np.quantile(surface.vertices[:, 0], 0.75))
    xm = cut(2 * samples, lambda x: x[:, 0] > np.quantile(surface.vertices[:, 0], 0.25))
    xs = xs[rng.permutation(len(xs))[:samples]]
    xm = xm[rng.permutation(len(xm))[:samples]]
    h = float(cKDTree(xs).query(xs, k=2)[0][:, 1].mean())
    P = xs + 0.1 * h * rng.normal(size=xs.shape)
    rot = problems.random_rotation(rng)
    move = rng.normal(size=3)
    Q = (xm + 0.1 * h * rng.normal(size=xm.shape)) @ rot.T + move
    nearest = cKDTree(P).query(xm)[1]
    rows = np.column_stack([nearest, np.arange(len(xm))])
    wrong = np.column_stack([rng.integers(0, len(P), 9 * len(xm)), np.repeat(np.arange(len(xm)), 9)])
    M = np.vstack([rows, wrong])
    M = M[np.lexsort((M[:, 0], M[:, 1]))]
    correct = np.linalg.norm(P[M[:, 0]] - xm[M[:, 1]], axis=1) <= h
    return dict(P=P, Q=Q, M=M, correct=correct, R=rot.T, h=h, true=xm)


def rotation_error(R, truth):
    return math.degrees(math.acos(max(-1.0, min(1.0, (np.trace(R.T @ truth) - 1) / 2))))


def run(method, samples, seed, threads, voxel=None):
    """One method on the problem, in this process; returns its figures."""
    p = make_problem(samples, seed)
    base = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    t = time.perf_counter()
    if method in ("points", "open3d_points"):
        return run_points(method, p, base, threads, voxel)
    if method == "tavrin":
        import tavrin
        r = tavrin.match(p["P"], p["Q"], p["M"], threads=threads)
        seconds = time.perf_counter() - t
        R = r.R if r.R is not None else np.eye(3)
        selected, status = r.selected, r.status
        extra = {"layout": r.params["layout"], "max_dist_h": r.params["max_dist"] / p["h"],
                 "timings": r.timings, "message": r.message}
    else:
        import open3d as o3d
        reg = o3d.pipelines.registration
        o3d.utility.set_verbosity_level(o3d.utility.VerbosityLevel.Error)
        source = o3d.geometry.PointCloud(o3d.utility.Vector3dVector(p["Q"]))
        target = o3d.geometry.PointCloud(o3d.utility.Vector3dVector(p["P"]))
        corres = o3d.utility.Vector2iVector(p["M"][:, ::-1].astype(np.int32))
        checkers = [reg.CorrespondenceCheckerBasedOnEdgeLength(0.9), reg.CorrespondenceCheckerBasedOnDistance(p["h"])]
        res = reg.registration_ransac_based_on_correspondence(
            source, target, corres, p["h"], reg.TransformationEstimationPointToPoint(False), 3, checkers,
            reg.RANSACConvergenceCriteria(100000, 0.999))
        seconds = time.perf_counter() - t
        T = np.asarray(res.transformation)
        R = T[:3, :3]
        moved = p["Q"][p["M"][:, 1]] @ R.T + T[:3, 3]
        near = np.linalg.norm(moved - p["P"][p["M"][:, 0]], axis=1) <= p["h"]
        # One per model sample: the closest.
        order = np.argsort(np.linalg.norm(moved - p["P"][p["M"][:, 0]], axis=1))
        seen, selected = set(), []
        for k in order:
            if near[k] and p["M"][k, 1] not in seen:
                seen.add(p["M"][k, 1])
                selected.append(k)
        selected = np.array(sorted(selected), dtype=np.int64)
        status = "ok" if len(selected) >= 3 else "refused"
        extra = {}
    peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    c = p["correct"]
    has = np.unique(p["M"][c, 1])
    found = np.intersect1d(p["M"][selected][c[selected], 1], has) if len(selected) else []
    return {"method": method, "N": int(len(p["M"])), "nS": int(len(p["P"])), "nM": int(len(p["Q"])),
            "correct": int(c.sum()), "status": status, "seconds": seconds,
            "peak_gb": peak / 2**20, "rise_gb": (peak - base) / 2**20,
            "precision": float(c[selected].mean()) if len(selected) else float("nan"),
            "recall": len(found) / max(len(has), 1), "rotation": rotation_error(R, p["R"]), **extra}


def run_points(method, p, base, threads, voxel):
    """From the points alone: tavrin.match(P, Q), or Open3D's standard
    pipeline on the keypoints tavrin's voxel grid gives."""
    import tavrin
    t = time.perf_counter()
    extra = {}
    if method == "points":
        r = tavrin.match(p["P"], p["Q"], threads=threads)
        seconds = time.perf_counter() - t
        R, status = (r.R if r.R is not None else np.eye(3)), r.status
        extra = {"voxel": r.keypoints["voxel"], "keypoints": [len(r.keypoints["scene"]), len(r.keypoints["model"])],
                 "timings": r.timings, "message": r.message}
    else:
        import open3d as o3d
        from scan import peers
        o3d.utility.set_verbosity_level(o3d.utility.VerbosityLevel.Error)
        R, _, answered, seconds = peers.run_standard_pipeline(tavrin.downsample(p["P"], voxel)[0],
                                                              tavrin.downsample(p["Q"], voxel)[0], voxel)
        status = "ok" if answered else "refused"
    peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    return {"method": method, "nS": int(len(p["P"])), "nM": int(len(p["Q"])), "status": status, "seconds": seconds,
            "peak_gb": peak / 2**20, "rise_gb": (peak - base) / 2**20, "rotation": rotation_error(R, p["R"]),
            **extra}


def main_points(args):
    print(f"whole scans from the points alone: {args.samples} points per scan, overlap about 0.5, noise 0.1 h, "
          f"{args.threads} threads; each method in a fresh process")
    rows, voxel = [], None
    for method in ["points", "open3d_points"]:
        command = [sys.executable, __file__, "--one", method, "--samples", str(args.samples), "--seed",
                   str(args.seed), "--build", args.build, "--threads", str(args.threads)]
        if voxel is not None:
            command += ["--voxel", repr(voxel)]
        out = subprocess.run(command, capture_output=True, text=True)
        if out.returncode != 0:
            print(f"{method}: failed\n{out.stderr[-2000:]}")
            break
        rows.append(json.loads(out.stdout.strip().splitlines()[-1]))
        voxel = rows[0].get("voxel")
    for r in rows:
        name = "tavrin.match(P, Q)" if r["method"] == "points" else "Open3D FPFH + RANSAC"
        print(f"  {name:21s} {r['status']}, {r['seconds']:.2f} s, peak {r['peak_gb']:.2f} GB (rise "
              f"{r['rise_gb']:.2f}), rotation error {r['rotation']:.3f} degrees")
        if r["method"] == "points":
            print(f"          voxel {r['voxel']:.4g}, keypoints {r['keypoints'][0]} and {r['keypoints'][1]}; "
                  + ", ".join(f"{k} {v:.2f} s" for k, v in r["timings"].items()))
            print(f"          {r['message']}")
    return 0


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--samples", type=int, default=100000)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--build", default=str(HERE.parent / "build"))
    parser.add_argument("--threads", type=int, default=os.cpu_count())
    parser.add_argument("--one", help=argparse.SUPPRESS)
    parser.add_argument("--peers", default="ransac", help="ransac or none")
    parser.add_argument("--points", action="store_true", help="from the points alone, without candidates")
    parser.add_argument("--voxel", type=float, help=argparse.SUPPRESS)
    args = parser.parse_args(argv)
    if args.one:
        sys.path.insert(0, str(Path(args.build) / "python"))
        print(json.dumps(run(args.one, args.samples, args.seed, args.threads, args.voxel)))
        return 0
    if args.points:
        return main_points(args)
    print(f"whole scans: {args.samples} samples per scan, 10 candidates per model sample (90 % wrong), "
          f"overlap about 0.5, noise 0.1 h, {args.threads} threads; each method in a fresh process")
    methods = ["tavrin"] + (["ransac"] if args.peers == "ransac" else [])
    rows = []
    for method in methods:
        out = subprocess.run([sys.executable, __file__, "--one", method, "--samples", str(args.samples),
                              "--seed", str(args.seed), "--build", args.build, "--threads", str(args.threads)],
                             capture_output=True, text=True)
        if out.returncode != 0:
            print(f"{method}: failed\n{out.stderr[-2000:]}")
            continue
        rows.append(json.loads(out.stdout.strip().splitlines()[-1]))
    for r in rows:
        print(f"  {r['method']:7s} N {r['N']}, {r['correct']} correct: {r['status']}, {r['seconds']:.2f} s, "
              f"peak {r['peak_gb']:.2f} GB (rise {r['rise_gb']:.2f}), precision {r['precision']:.3f}, "
              f"recall {r['recall']:.3f}, rotation error {r['rotation']:.3f} degrees")
        if r["method"] == "tavrin":
            print(f"          layout {r['layout']}, max_dist {r['max_dist_h']:.3g} h; "
                  + ", ".join(f"{k} {v:.2f} s" for k, v in r["timings"].items()))
            print(f"          {r['message']}")
    t = next((r for r in rows if r["method"] == "tavrin"), None)
    if t:
        checks = [("time <= 20 s", t["seconds"] <= 20), ("peak memory <= 4 GB", t["peak_gb"] <= 4),
                  ("precision >= .95", t["precision"] >= 0.95), ("recall >= .9", t["recall"] >= 0.9),
                  ("rotation error <= 1 degree", t["rotation"] <= 1)]
        print("targets: " + "; ".join(f"{'met' if ok else 'MISSED'} {name}" for name, ok in checks))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
