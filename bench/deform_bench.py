"""Deformable matching: tavrin.correspond beside functional maps + ZoomOut
and the nearest-descriptor map, on two poses of real bodies.

The problems (deform/problems.py): the scanned Stanford bunny, a horse
and a cat from Debian's glmark2-data, and a bumpy sheet; each pair two
random poses (limb and trunk bends by smooth skinning, the sheet rolled
onto a cylinder; one pose in four variants inflated, which is not
isometric), each remeshed independently (about 10^4 vertices, never a
shared vertex), the model cut in two variants, noise in two, four units
and random rotations. Seeds 1, 2 are the tuning seeds, 11, 12 held out.

Every method runs alone in a fresh process on the same meshes (time and
peak memory its own); the baselines use tavrin.signatures' eigenpairs
and descriptors with tavrin.correspond's settings. The error of a mapped
model vertex is the geodesic distance on the scene from the true point
over sqrt(scene area) (as tavrin.map_error), on --points random model
vertices per pair (the same for every method) and on up to --points of
each method's sparse matches.
Then the timing pairs (10^4 and 10^5 vertices, the bunny) and the
geodesics' mean relative error against CGAL's exact ones
(build/bench/deform_geodesics, built with CGAL) on the benchmark meshes.

    /usr/bin/python3 bench/deform_bench.py [--quick] [--seeds tuning|held-out|all|1,2,...]
        [--vertices N] [--timing 10000,100000] [--points N] [--build DIR] [--cache DIR [--jobs J]]
        [--csv FILE]
"""

import argparse
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
SKIPPED = 77


def parse_args(argv):
    a = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    a.add_argument("--quick", action="store_true", help="two small problems, no timing pairs (smoke run)")
    a.add_argument("--seeds", default="held-out", help="tuning, held-out (default), all, or a list")
    a.add_argument("--vertices", type=int, default=10000, help="scene vertices per problem (default 10^4)")
    a.add_argument("--timing", default="10000,100000", help="sizes of the timing pairs ('' for none)")
    a.add_argument("--points", type=int, default=1000, help="model vertices measured per pair")
    a.add_argument("--build", default=os.path.join(ROOT, "build"), help="the build folder (python/, bench/)")
    a.add_argument("--option", action="append", default=[], help="method:name=value, passed to a method")
    a.add_argument("--cache", help="keep the generated problems in this folder (made ahead, reused)")
    a.add_argument("--jobs", type=int, default=4, help="processes making the problems ahead (with --cache)")
    a.add_argument("--csv", help="one row per problem and method")
    return a.parse_args(argv)


def run_method(method, problem, build, options, folder):
    """The method's map, sparse matches, time and peak memory (a fresh process)."""
    import numpy as np
    src = os.path.join(folder, "problem.npz")
    dst = os.path.join(folder, method + ".npz")
    np.savez(src, VS=problem.VS, FS=problem.FS, VM=problem.VM, FM=problem.FM)
    env = dict(os.environ, PYTHONPATH=os.pathsep.join([os.path.join(build, "python"), HERE]))
    opts = [o.split(":", 1)[1] for o in options if o.startswith(method + ":")]
    subprocess.run([sys.executable, "-m", "deform.run_method", method, src, dst] + opts, env=env, check=True)
    r = np.load(dst)
    out = {"map": r["map"], "matches": r["matches"], "seconds": float(r["seconds"]),
           "peak": int(r["peak"]), "status": str(r["status"])}
    if "face" in r:
        out["face"], out["weights"] = r["face"], r["weights"]
    return out


def measure(problem, build, options, folder, points, geodesics, methods):
    """Each method's run and its errors on the same model vertices."""
    import numpy as np
    from deform import evaluate
    rng = np.random.default_rng(len(problem.VM))
    idx = np.sort(rng.choice(len(problem.VM), size=min(points, len(problem.VM)), replace=False))
    runs = {m: run_method(m, problem, build, options, folder) for m in methods}
    mapped = {}
    for m, r in runs.items():
        if r["status"].startswith("error"):
            continue
        mapped[m] = (idx, r["map"][idx])
        if "face" in r:  # the point on its face: the corners' errors, weighted
            for c in range(3):
                mapped[f"{m}:corner{c}"] = (idx, problem.FS[r["face"][idx], c])
        matches = r["matches"]
        if len(matches) > points:  # precision from a random share, the count from all
            matches = matches[np.sort(rng.choice(len(matches), size=points, replace=False))]
        mapped[m + ":sparse"] = (matches[:, 1], matches[:, 0])
    res = evaluate.evaluate(geodesics, problem, mapped) if mapped else {}
    refused = {"error": np.full(len(idx), np.nan), "flip": None, "apart": None}
    row = {}
    for m, r in runs.items():
        d = res.get(m, refused)
        s = res.get(m + ":sparse", {"error": np.zeros(0), "flip": None, "apart": None})
        row[m] = dict(r, error=d["error"], flip=d["flip"], apart=d["apart"], sparse_count=len(r["matches"]),
                      sparse_error=s["error"], sparse_flip=s["flip"], sparse_apart=s["apart"])
        if m + ":corner0" in res:
            row[m]["point_error"] = sum(r["weights"][idx, c] * res[f"{m}:corner{c}"]["error"] for c in range(3))
        for key in ("map", "matches", "face", "weights"):
            row[m].pop(key, None)
    return row


def agreement(tavrin, p):
    """The evaluation's errors beside tavrin.map_error's on 200 points."""
    import numpy as np
    from deform import evaluate
    rng = np.random.default_rng(0)
    model = rng.choice(len(p.VM), size=min(200, len(p.VM)), replace=False)
    scene = rng.choice(len(p.VS), size=len(model))
    ours = evaluate.pair_errors(tavrin.geodesics, p.VS_clean, p.FS, p.truth[model], scene)
    theirs = tavrin.map_error(p.VS_clean, p.FS, scene, p.truth[model])
    print(f"  (errors beside tavrin.map_error's on {len(model)} points of {p.name}: largest difference "
          f"{np.max(np.abs(ours - theirs)):.1e})")


def exact_geodesics(build, meshes, folder):
    """(mean relative error, vertices left non-finite) of tavrin's
    geodesics against CGAL's exact ones, per mesh, from
    build/bench/deform_geodesics (None when not built)."""
    exe = os.path.join(build, "bench", "deform_geodesics")
    if not os.path.exists(exe):
        return None
    out = {}
    for name, (V, F) in meshes.items():
        path = os.path.join(folder, name.replace("/", "_") + ".off")
        with open(path, "w") as f:
            f.write(f"OFF\n{len(V)} {len(F)} 0\n")
            f.writelines(f"{x:.17g} {y:.17g} {z:.17g}\n" for x, y, z in V)
            f.writelines(f"3 {a} {b} {c}\n" for a, b, c in F)
        text = subprocess.run([exe, path], capture_output=True, text=True, check=True).stdout
        print("  " + text.strip().replace("\n", "\n  "))
        for line in text.splitlines():
            if "mean relative error" in line:
                unreached = int(line.split("non-finite ", 1)[1].split(",", 1)[0])
                out[name] = (float(line.rsplit(" ", 1)[1]), unreached)
    return out


def main(argv):
    args = parse_args(argv)
    sys.path.insert(0, HERE)
    sys.path.insert(0, os.path.join(args.build, "python"))
    try:
        import numpy as np
        import open3d  # noqa: F401  (the remeshing)
        import tavrin
        tavrin.correspond, tavrin.signatures, tavrin.geodesics, tavrin.map_error  # noqa: B018
    except (ImportError, AttributeError) as e:
        print(f"deform_bench: needs NumPy, Open3D and tavrin with correspond, signatures, geodesics and map_error ({e}): skipped")
        return SKIPPED
    from deform import problems, report
    from points_bench import build_of

    if args.quick:
        seeds, bodies, variants, vertices, sizes, points = [1], ["sheet", "horse"], ["noisy"], 1500, [], 200
    else:
        seeds, bodies, variants = problems.seeds_of(args.seeds), problems.BODIES, problems.VARIANTS
        vertices, points = args.vertices, args.points
        sizes = [int(s) for s in args.timing.split(",") if s]
    kind, commit = build_of(args.build)
    print("deformable benchmark: tavrin.correspond beside functional maps + ZoomOut and the nearest-descriptor map")
    print(f"  seeds {seeds} (tuning {problems.TUNING_SEEDS}, held out {problems.HELD_OUT_SEEDS}); bodies "
          f"{', '.join(bodies)}; variants {', '.join(variants)}; about {vertices} scene vertices")
    print(f"  tavrin build {kind} at {commit}; {os.cpu_count()} cores; errors on {points} model vertices "
          f"and up to {points} sparse matches per pair; sparse p = share within {report.SPARSE_WITHIN}")
    from deform import baselines
    print(f"  fmaps: k0 {baselines.K0}, alpha {baselines.ALPHA:g}; ZoomOut to K {baselines.K}, step "
          f"{baselines.STEP}; options {args.option or 'none'}")
    rows, meshes = [], {}
    with tempfile.TemporaryDirectory() as folder:
        print("\n" + report.problem_header())
        if args.cache:
            os.makedirs(args.cache, exist_ok=True)
        for p in problems.problems(seeds, bodies, variants, vertices, args.cache, args.jobs):
            row = measure(p, args.build, args.option, folder, points, tavrin.geodesics, report.METHODS)
            row["name"] = p.name
            if not rows:
                agreement(tavrin, p)
            rows.append(row)
            meshes.setdefault(p.body, (p.VS_clean, p.FS))
            print(report.problem_line(p, row), flush=True)
        print(f"\nover the {len(rows)} pairs of seeds {seeds}:")
        print("\n".join(report.summary_table(rows)))
        point_errors = [r["tavrin"]["point_error"] for r in rows if "point_error" in r["tavrin"]]
        if point_errors:
            e = np.concatenate(point_errors)
            print(f"tavrin's points on faces (map_points), the same {len(e)} model vertices: mean {e.mean():.4f}, "
                  f"within 0.025 {np.mean(e <= 0.025):.3f}, within 0.1 {np.mean(e <= 0.1):.3f} (the error of a point: "
                  "its weights over its corners' errors)")
        for key in ("variant", "body"):
            print("\n" + "\n".join(report.breakdown(rows, key)))
        timing = {}
        for n in sizes:
            seed = problems.HELD_OUT_SEEDS[0]
            if args.cache:
                p = problems.cached(args.cache, seed, "bunny", "full", 1, n, spread=False)
            else:
                p = problems.make(problems.Body("bunny"), seed, "full", 1, n, spread=False)
            methods = report.METHODS if n <= 10000 else ["tavrin", "nearest"]
            row = measure(p, args.build, args.option, folder, points, tavrin.geodesics, methods)
            timing[n] = row
            print(f"\ntiming pair {p}:")
            for m in methods:
                r = row[m]
                print(f"  {report.LABELS[m]:<20} {r['seconds']:7.2f} s, peak {r['peak'] / 2**20:6.0f} MB, "
                      f"mean error {r['error'].mean():.4f}, within 0.1 {np.mean(r['error'] <= 0.1):.3f}")
        print("\ngeodesics against CGAL's exact ones (Surface_mesh_shortest_path):")
        geodesic = exact_geodesics(args.build, meshes, folder)
        if geodesic is None:
            print("  build/bench/deform_geodesics not built (needs CGAL): not measured")
    from deform import evaluate
    fb = evaluate.FALLBACKS
    if fb["non-finite"]:
        print(f"\nnote: tavrin.geodesics gave {fb['non-finite']} of {fb['queries']} evaluation distances "
              "non-finite; those were taken along the edges instead")
    print("\ntargets:")
    print("\n".join("  " + line for line in report.targets(rows, timing, geodesic)))
    if args.csv:
        write_csv(args.csv, rows)
    return 0


def write_csv(name, rows):
    import numpy as np
    with open(name, "w") as f:
        f.write("problem,method,seconds,peak,mean,within_0.05,within_0.1,sparse,sparse_precision\n")
        for r in rows:
            for m in ("tavrin", "fmaps", "nearest"):
                x = r[m]
                sp = x["sparse_error"]
                f.write(f"{r['name']},{m},{x['seconds']:.3f},{x['peak']},{x['error'].mean():.5f},"
                        f"{np.mean(x['error'] <= 0.05):.4f},{np.mean(x['error'] <= 0.1):.4f},{len(sp)},"
                        f"{np.mean(sp <= 0.05) if len(sp) else float('nan'):.4f}\n")


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
