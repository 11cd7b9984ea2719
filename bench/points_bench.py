"""Registration from points alone: tavrin.match(P, Q) beside Open3D's
standard global registration on the same keypoints.

The problems are the scan benchmark's (bench/scan_bench.py): a surface
(four synthetic ones and, with Debian's glmark2-data, the scanned Stanford
bunny) in one of four units, two partial views sampled from it
independently (never the same sample positions), each with its own
density, Gaussian noise of 0.1 or 0.3 h, overlaps 0.3, 0.5 and 0.7, the
model moved by a random rigid motion. Here the methods get the whole scans
and nothing else (no descriptors, no candidates):

  tavrin   tavrin.match(P, Q) with its defaults: keypoints by a voxel
           grid, normals and FPFH descriptors, candidates, registration;
  open3d   on the keypoints tavrin chose (the same voxel grid), Open3D's
           standard pipeline: estimate_normals within 2 voxels (30
           neighbours), compute_fpfh_feature within 5 voxels (100), then
           registration_ransac_based_on_feature_matching (mutual filter,
           distance 1.5 voxels, ransac_n 3, the edge-length 0.9 and
           distance checkers, 100000 iterations, confidence 0.999);
  +icp     the same, then Open3D's point-to-plane registration_icp on the
           whole scans within 0.4 voxel (its tutorial's refinement; the
           scene's normals within 2 voxels), timed with the rest.

The tavrin column's "ref" is the share of its time that its final
refinement took (timings["refine"] / timings["total"]).

A failure is a refusal or a rotation error above 5 degrees (every problem
has a correct pose: the views overlap). Seeds 1, 2 tuned the defaults;
11, 12 are held out.

    /usr/bin/python3 bench/points_bench.py [--quick] [--seeds tuning|held-out|all|1,2,...]
        [--scan-samples N] [--build DIR] [--threads T] [--csv FILE]

scripts/setup.sh bench installs what it needs (python3-open3d, glmark2-data).
"""

import argparse
import os
import subprocess
import sys
import time
import warnings

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
TUNING_SEEDS = [1, 2]
HELD_OUT_SEEDS = [11, 12]
OVERLAPS = [0.3, 0.5, 0.7]
NOISES = [0.1, 0.3]
FAIL_DEGREES = 5.0
SKIPPED = 77


def parse_args(argv):
    a = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    a.add_argument("--quick", action="store_true", help="a few problems (smoke run)")
    a.add_argument("--seeds", default="all", help="tuning, held-out, all, or a comma-separated list")
    a.add_argument("--scan-samples", type=int, default=2000,
                   help="the scan's density, in keypoints of the scan benchmark (x8 points; default 2000)")
    a.add_argument("--build", default=os.path.join(ROOT, "build"), help="the build folder (python/)")
    a.add_argument("--threads", type=int, default=4, help="threads of Open3D and of tavrin (default 4)")
    a.add_argument("--csv", help="one row per problem and method")
    return a.parse_args(argv)


def seeds_of(text):
    return {"tuning": TUNING_SEEDS, "held-out": HELD_OUT_SEEDS,
            "all": TUNING_SEEDS + HELD_OUT_SEEDS}.get(text) or [int(s) for s in text.split(",")]


def rotation_error(np, R, R_true):
    c = (np.trace(R @ R_true.T) - 1) / 2
    return float(np.degrees(np.arccos(np.clip(c, -1.0, 1.0))))


def build_of(build):
    """The build type and commit the figures come from."""
    kind = "unknown"
    try:
        with open(os.path.join(build, "CMakeCache.txt")) as f:
            for line in f:
                if line.startswith("CMAKE_BUILD_TYPE:"):
                    kind = line.strip().split("=", 1)[1] or "none"
    except OSError:
        pass
    try:
        commit = subprocess.run(["git", "-C", ROOT, "rev-parse", "--short", "HEAD"], capture_output=True,
                                text=True, check=True).stdout.strip()
    except (OSError, subprocess.CalledProcessError):
        commit = "unknown"
    return kind, commit


def main(argv):
    args = parse_args(argv)
    os.environ["OMP_NUM_THREADS"] = os.environ["TAVRIN_THREADS"] = str(args.threads)
    sys.path.insert(0, HERE)
    sys.path.insert(0, os.path.join(args.build, "python"))
    try:
        import open3d as o3d
    except ImportError as e:
        print(f"points_bench: Open3D does not import ({e}); scripts/setup.sh bench installs it: skipped")
        return SKIPPED
    import numpy as np
    import tavrin
    from scan import peers, problems, surfaces, views

    if args.quick:
        seeds, overlaps, noises, chosen, samples = [1], [0.7], [0.1], ["wave", "box"], 600
    else:
        seeds, overlaps, noises, chosen, samples = seeds_of(args.seeds), OVERLAPS, NOISES, None, args.scan_samples
    shapes = [s for s in surfaces.all_surfaces() if chosen is None or s.name in chosen]
    kind, commit = build_of(args.build)
    print("points benchmark: registration from two scans alone, tavrin.match(P, Q) beside Open3D's standard "
          "pipeline on the same keypoints")
    print(f"  seeds {seeds} (tuning {TUNING_SEEDS}, held out {HELD_OUT_SEEDS}); surfaces "
          f"{', '.join(s.name for s in shapes)}; overlaps {overlaps}; noise {noises} h")
    print(f"  scans of about {problems.DENSE * samples} points per view; threads {args.threads}; tavrin build "
          f"{kind} at {commit}; Open3D {o3d.__version__}")
    print(f"  open3d: {peers.STANDARD_SETTINGS}")
    print(f"  +icp: {peers.ICP_SETTINGS}")
    print(f"  failure: refused, or a rotation error above {FAIL_DEGREES:g} degrees")

    names = ["wave", "bumpy", "blob", "box", "bunny"]
    units = list(problems.UNITS)
    rows = []
    print(f"\n{'seed':>4} {'surface':<7} {'ovl':>3} {'noise':>5} {'unit':>4} {'nS':>6} {'nM':>6} {'keys':>9} | "
          f"{'tavrin':^23} | {'open3d':^18} | {'+icp':^18}")
    for seed in seeds:
        for shape in shapes:
            vis = views.Visibility(shape) if shape.closed else None
            for oi, overlap in enumerate(overlaps):
                for ni, noise in enumerate(noises):
                    j = (names.index(shape.name) * 10 + OVERLAPS.index(overlap)) * 10 + NOISES.index(noise)
                    unit = units[(j + seed) % len(units)]
                    p = problems.make_views(shape, overlap, noise, unit, seed * 1000 + j, samples, vis)
                    with warnings.catch_warnings():
                        warnings.simplefilter("ignore", tavrin.TavrinWarning)
                        t0 = time.perf_counter()
                        r = tavrin.match(p.scan_s, p.scan_m)
                        t_seconds = time.perf_counter() - t0
                    k = r.keypoints
                    t_ok = r.status == "ok"
                    t_rot = rotation_error(np, r.R, p.R) if t_ok else np.nan
                    R, t, o_ok, o_seconds = peers.run_standard_pipeline(k["scene"], k["model"], k["voxel"])
                    o_rot = rotation_error(np, R, p.R) if o_ok else np.nan
                    Ri, ti, i_seconds = peers.run_icp(p.scan_s, p.scan_m, R, t, k["voxel"])
                    i_seconds += o_seconds
                    i_rot = rotation_error(np, Ri, p.R) if o_ok else np.nan
                    share = r.timings.get("refine", 0.0) / r.timings["total"]
                    info = {"seed": seed, "split": "tuning" if seed in TUNING_SEEDS else "held-out",
                            "surface": shape.name, "overlap": overlap, "noise": noise, "unit": unit,
                            "nS": len(p.scan_s), "nM": len(p.scan_m), "keys_S": len(k["scene"]),
                            "keys_M": len(k["model"])}
                    rows.append({**info, "method": "tavrin", "answered": t_ok, "rot_err": t_rot, "seconds": t_seconds,
                                 "refine_share": share})
                    rows.append({**info, "method": "open3d", "answered": o_ok, "rot_err": o_rot, "seconds": o_seconds,
                                 "refine_share": np.nan})
                    rows.append({**info, "method": "open3d+icp", "answered": o_ok, "rot_err": i_rot,
                                 "seconds": i_seconds, "refine_share": np.nan})
                    print(f"{seed:>4} {shape.name:<7} {overlap:>3} {noise:>5} {unit:>4} {len(p.scan_s):>6} "
                          f"{len(p.scan_m):>6} {len(k['scene']):>4}/{len(k['model']):<4} | "
                          f"{r.status:>4} {t_rot:6.2f}° {t_seconds:5.2f}s {share:4.0%} | "
                          f"{'ok' if o_ok else 'none':>4} {o_rot:6.2f}° {o_seconds:5.2f}s | "
                          f"{'ok' if o_ok else 'none':>4} {i_rot:6.2f}° {i_seconds:5.2f}s", flush=True)

    def summary(sel):
        rot = np.array([x["rot_err"] for x in sel if x["answered"]])
        good = rot[rot <= FAIL_DEGREES]
        fails = sum((not x["answered"]) or x["rot_err"] > FAIL_DEGREES for x in sel)
        return (f"{fails:>3}/{len(sel):<3} {np.median(good) if len(good) else np.nan:6.2f}° "
                f"{np.median(rot) if len(rot) else np.nan:7.2f}° {np.median([x['seconds'] for x in sel]):6.2f}s")

    print("\nsummary (fail: failures / problems; rot~ok: median rotation error of the successes; rot~: of every "
          "answer; s: median seconds)")
    head = f"{'fail':>7} {'rot~ok':>7} {'rot~':>8} {'s':>7}"
    print(f"{'':<16} | {'tavrin':^{len(head)}} | {'open3d':^{len(head)}} | {'open3d+icp':^{len(head)}}")
    print(f"{'':<16} | {head} | {head} | {head}")
    groups = [("all", rows)] + [(f"split {s}", [x for x in rows if x["split"] == s])
                                 for s in dict.fromkeys(x["split"] for x in rows)]
    groups += [(f"overlap {o}", [x for x in rows if x["overlap"] == o]) for o in overlaps]
    groups += [(f"noise {n}", [x for x in rows if x["noise"] == n]) for n in noises]
    groups += [(f"surface {s.name}", [x for x in rows if x["surface"] == s.name]) for s in shapes]
    for label, sel in groups:
        print(f"{label:<16} | {summary([x for x in sel if x['method'] == 'tavrin'])} | "
              f"{summary([x for x in sel if x['method'] == 'open3d'])} | "
              f"{summary([x for x in sel if x['method'] == 'open3d+icp'])}")
    tav = [x for x in rows if x["method"] == "tavrin"]
    o3 = [x for x in rows if x["method"] == "open3d+icp"]
    good = lambda x: x["answered"] and x["rot_err"] <= FAIL_DEGREES
    fail = [sum(not good(x) for x in s) for s in (tav, o3)]
    rot_ok = np.median([x["rot_err"] for x in tav if good(x)] or [np.nan])
    both = [(a["rot_err"], b["rot_err"]) for a, b in zip(tav, o3) if good(a) and good(b)]
    both_med = np.median(np.array(both), axis=0) if both else (np.nan, np.nan)
    share = np.median([x["refine_share"] for x in tav])
    print(f"\ntargets: fewer failures than Open3D's pipeline with ICP: {fail[0]} vs {fail[1]} "
          f"({'met' if fail[0] < fail[1] else 'MISSED'}); median rotation error of the successes <= 0.2 degrees: "
          f"{rot_ok:.3f} ({'met' if rot_ok <= 0.2 else 'MISSED'}); on the {len(both)} problems both solve, no larger "
          f"than Open3D's with ICP: {both_med[0]:.3f} vs {both_med[1]:.3f} "
          f"({'met' if both_med[0] <= both_med[1] else 'MISSED'}); the refinement's median share of tavrin's time "
          f"<= 20 %: {share:.0%} ({'met' if share <= 0.2 else 'MISSED'})")
    if args.csv:
        import csv
        with open(args.csv, "w", newline="") as f:
            w = csv.DictWriter(f, fieldnames=list(rows[0]))
            w.writeheader()
            w.writerows(rows)
        print(f"wrote {args.csv}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
