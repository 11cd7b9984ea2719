"""tavrin beside Open3D's registrations on problems made the way scans come.

Each problem: a surface (four synthetic ones and, when Debian's
glmark2-data is installed, the scanned Stanford bunny), in one of four
units (scale 1e-3, 1, 1e3, and 1 shifted 1e6 from the origin); the scene
and the model sampled from it independently, each with its own density,
as partial views (what a viewpoint sees, and planar cuts) whose overlap is
0.3, 0.5 or 0.7 of the model's area; Gaussian noise of 0.1 or 0.3 h (h the
scene's mean spacing); the model moved by a random rigid motion; Open3D's
FPFH descriptors; the k = 1 .. 5 nearest scene descriptors of each model
sample as candidates. A candidate is correct when its scene sample lies
within h of its model sample's true position. Each run also makes 10
problems with no correct candidate, where any answer is a wrong one.

    /usr/bin/python3 bench/scan_bench.py [--quick | --large] [--seeds tuning|held-out|all|1,2,...]
        [--tavrin octave|python] [--csv FILE] [--build DIR] [--octave OCTAVE_CLI] [--threads T]
        [--option Name=value ...] [--surfaces wave,box,...]

scripts/bench_setup.sh installs what it needs (python3-open3d, glmark2-data).
"""

import argparse
import os
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)

TUNING_SEEDS = [1, 2]
HELD_OUT_SEEDS = [11, 12]
OVERLAPS = [0.3, 0.5, 0.7]
NOISES = [0.1, 0.3]
KS = [1, 2, 3, 4, 5]
NO_CORRECT_RUNS = 10
SKIPPED = 77   # the exit code without Open3D, which ctest reads as a skip


def parse_args(argv):
    a = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    a.add_argument("--quick", action="store_true", help="a few small problems at the fixed seed (smoke run)")
    a.add_argument("--large", action="store_true", help="about 10^4 candidates per problem")
    a.add_argument("--seeds", default="all", help="tuning, held-out, all, or a comma-separated list")
    a.add_argument("--tavrin", choices=["auto", "octave", "python"], default="auto",
                   help="tavrin.match from the Python package, or tavrin_match in octave-cli (auto: python if present)")
    a.add_argument("--csv", help="one row per problem and method")
    a.add_argument("--build", default=os.path.join(ROOT, "build"), help="the build folder (mex/, python/)")
    a.add_argument("--octave", default="octave-cli", help="the octave-cli of --tavrin octave")
    a.add_argument("--threads", type=int, default=4, help="threads of Open3D and of tavrin (default 4)")
    a.add_argument("--option", action="append", default=[], metavar="NAME=VALUE",
                   help="an option of tavrin's match, e.g. Tolerance=0.01 (repeatable)")
    a.add_argument("--surfaces", help="comma-separated subset of wave,bumpy,blob,box,bunny")
    return a.parse_args(argv)


def seeds_of(text):
    if text == "tuning":
        return TUNING_SEEDS
    if text == "held-out":
        return HELD_OUT_SEEDS
    if text == "all":
        return TUNING_SEEDS + HELD_OUT_SEEDS
    return [int(s) for s in text.split(",")]


def split_of(seed):
    return "tuning" if seed in TUNING_SEEDS else "held-out" if seed in HELD_OUT_SEEDS else "other"


def make_problems(shapes, seeds, overlaps, noises, ks, model_samples, no_correct):
    """One pair of views per (seed, surface, overlap, noise), its candidates
    for each k: a list of (problem, k, candidates, correct). A pair's data
    follow from its seed and its place in the full grid alone, and its unit
    from both (so each setting meets every unit over four seeds). Then
    no_correct problems without a correct candidate, from pairs spread over
    the run."""
    import numpy as np
    from scan import problems, views

    names = ["wave", "bumpy", "blob", "box", "bunny"]
    units = list(problems.UNITS)
    cases, pairs = [], []
    for seed in seeds:
        for shape in shapes:
            vis = views.Visibility(shape) if shape.closed else None
            for overlap in overlaps:
                for noise in noises:
                    j = (names.index(shape.name) * 10 + _place(OVERLAPS, overlap)) * 10 + _place(NOISES, noise)
                    unit = units[(j + seed) % len(units)]
                    p = problems.make_views(shape, overlap, noise, unit, seed * 1000 + j, model_samples, vis)
                    p.run_seed = seed
                    pairs.append(p)
                    for k in ks:
                        M = problems.candidates(p, k)
                        cases.append((p, k, M, problems.is_correct(p, M)))
    blind = []
    for i in np.unique(np.linspace(0, len(pairs) - 1, no_correct).round().astype(int)):
        p = pairs[i]
        M = problems.wrong_candidates(p, 3, np.random.default_rng(p.seed + 500))
        blind.append((p, 3, M, problems.is_correct(p, M)))
    return cases, blind


def _place(values, v):
    return values.index(v) if v in values else len(values)


def main(argv):
    args = parse_args(argv)
    # Before Open3D loads: its OpenMP threads, and tavrin's.
    os.environ["OMP_NUM_THREADS"] = os.environ["TAVRIN_THREADS"] = str(args.threads)
    sys.path.insert(0, HERE)
    sys.path.insert(0, os.path.join(args.build, "python"))
    try:
        import open3d  # noqa: F401  (the peers, the descriptors and the views' rays)
    except ImportError as e:
        print(f"scan_bench: Open3D does not import ({e}); scripts/setup.sh bench installs it: skipped")
        return SKIPPED
    import numpy as np
    from scan import peers, problems, report, surfaces, tavrin_runner
    from scan.figures import score

    if args.quick:
        seeds, overlaps, noises, ks, model_samples, no_correct = [1], [0.7], [0.1], [5], 400, 2
        chosen = ["wave", "box"]
    else:
        seeds, overlaps, noises = seeds_of(args.seeds), OVERLAPS, NOISES
        ks, model_samples, no_correct = ([3], 3300, NO_CORRECT_RUNS) if args.large else (KS, 500, NO_CORRECT_RUNS)
        chosen = None
    if args.surfaces:
        chosen = args.surfaces.split(",")
    shapes = [s for s in surfaces.all_surfaces() if chosen is None or s.name in chosen]
    method = args.tavrin
    if method == "auto":
        method = "python" if tavrin_runner.python_has_match() else "octave"
    elif method == "python" and not tavrin_runner.python_has_match():
        print("scan_bench: the Python package tavrin has no match function here: use --tavrin octave", file=sys.stderr)
        return 2
    options = {}
    for o in args.option:
        name, value = o.split("=", 1)
        try:
            value = float(value)
        except ValueError:
            pass
        options[name] = value

    report.header(seeds, split_of, TUNING_SEEDS, HELD_OUT_SEEDS, shapes, surfaces.bunny_installed(), overlaps,
                  noises, ks, model_samples, method, options, args.threads, peers, problems)

    t_make = time.perf_counter()
    cases, blind = make_problems(shapes, seeds, overlaps, noises, ks, model_samples, no_correct)
    t_make = time.perf_counter() - t_make
    everything = cases + blind
    print(f"made {len(cases)} problems and {len(blind)} without a correct candidate in {t_make:.1f} s")

    # The methods, on exactly the same candidates.
    answers = {"tavrin": [], "ransac": [], "fgr": []}
    if method == "octave":
        answers["tavrin"] = tavrin_runner.run_tavrin_octave(
            [(p.P, p.Q, M) for p, _, M, _ in everything], os.path.join(args.build, "mex"), options, args.octave)
    else:
        answers["tavrin"] = [tavrin_runner.run_tavrin(p.P, p.Q, M, **options) for p, _, M, _ in everything]
    for p, _, M, _ in everything:
        answers["ransac"].append(peers.run_ransac(p.P, p.Q, M, p.h))
        answers["fgr"].append(peers.run_fgr(p.P, p.Q, M, p.h))

    statuses = {}
    for a in answers["tavrin"]:
        statuses[a.status] = statuses.get(a.status, 0) + 1
    print("tavrin's statuses: " + ", ".join(f"{s} {n}" for s, n in sorted(statuses.items())))
    errors = [a.message for a in answers["tavrin"] if a.status == "error"]
    if errors:
        print(f"tavrin raised an error on {len(errors)} problems, the first: {errors[0]}")

    rows = []
    for i, (p, k, M, correct) in enumerate(everything):
        has_correct = len(np.unique(M[correct, 1]))
        info = {"split": split_of(p.run_seed), "seed": p.run_seed, "surface": p.surface, "unit": p.unit,
                "overlap": p.overlap, "noise": p.noise, "k": k, "N": len(M), "nS": len(p.P), "nM": len(p.Q),
                "h": p.h, "correct_candidates": int(correct.sum()), "blind": i >= len(cases)}
        for name, ans in answers.items():
            a = ans[i]
            a.R_true = p.R
            rows.append({**info, "method": name, **score(a, correct, correct.sum() >= problems.CORRECT_POSE, has_correct)})
    report.tables(rows, overlaps, noises, ks)
    if args.csv:
        report.write_csv(args.csv, rows)
        print(f"wrote {args.csv}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
