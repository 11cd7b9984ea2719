"""What scan_bench.py prints: the header, a table per setting, the
summaries with their targets, and the CSV."""

import csv

import numpy as np

from .figures import FAIL_DEGREES, summary

METHODS = ["tavrin", "ransac", "fgr"]
TARGETS = ("targets for tavrin: no refusal where a correct pose exists; 0 wrong answers of 10; precision >= .95; "
           "recall >= .85; median rotation error <= 1 degree; ahead of checked RANSAC on precision, recall and "
           "failures, and no slower than it at N = 1500")


def header(seeds, split_of, tuning, held_out, shapes, have_bunny, overlaps, noises, ks, model_samples, method, options,
           threads, peers, problems):
    print("scan benchmark: tavrin beside Open3D on candidates from independently sampled partial scans")
    print(f"  seeds: tuning {tuning}, held out {held_out}; this run {seeds} "
          f"({', '.join(sorted({split_of(s) for s in seeds}))})")
    names = [s.name for s in shapes]
    print(f"  surfaces: {', '.join(names)}")
    print("  scanned mesh: " + ("glmark2-data's bunny.obj (the Stanford bunny scan by its size, 34835 vertices)" if have_bunny
                                else "none (glmark2-data's bunny.obj is not installed)"))
    print(f"  units (taking turns): {', '.join(problems.UNITS)} (far: shifted 1e6 from the origin)")
    print(f"  overlaps {overlaps}, noise {noises} h (Gaussian per coordinate), k {ks}, "
          f"about {model_samples} model samples per view")
    print(f"  descriptors: Open3D FPFH of the whole scan ({problems.DENSE} points per keypoint), normals within "
          f"{problems.NORMAL_RADIUS} h (30 neighbours at most) oriented to the viewpoint, features within "
          f"{problems.FEATURE_RADIUS} h (100 at most); keypoints a random share of each scan's points")
    print("  correct candidate: its scene sample within h of its model sample's true position; a correct pose "
          f"exists when at least {problems.CORRECT_POSE} candidates are correct")
    print(f"  tavrin: {'tavrin.match (Python)' if method == 'python' else 'tavrin_match in octave-cli (time inside Octave)'}"
          f", options {options or 'default'}")
    print(f"  ransac: {peers.RANSAC_SETTINGS}")
    print(f"  fgr: {peers.FGR_SETTINGS}")
    print("  peers' selection: the candidates within h under their pose, one per model sample; a pose that "
          "gathers fewer than 3 is a refusal")
    print(f"  failure: answered with a rotation error above {FAIL_DEGREES:g} degrees, or refused where a correct "
          f"pose exists; threads {threads}")


def _cell(s):
    def f(x, fmt):
        return "-" if np.isnan(x) else format(x, fmt)
    return (f"{f(s['precision'], '.2f'):>4} {f(s['recall'], '.2f'):>4} {f(s['rot_median'], '.2f'):>5} "
            f"{f(s['rot_max'], '.1f'):>5} {s['failures']:>2}/{s['problems']:<2} {1e3 * s['time_median']:6.0f}")


def _title(first):
    cell = f"{'P':>4} {'R':>4} {'rot~':>5} {'rotmx':>5} {'fail':>5} {'ms':>6}"
    print(f"{first} | " + " | ".join(f"{m:^{len(cell)}}" for m in METHODS))
    print(f"{'':{len(first)}} | " + " | ".join(cell for _ in METHODS))


def _line(label, rows):
    print(f"{label} | " + " | ".join(_cell(summary([r for r in rows if r['method'] == m])) for m in METHODS))


def tables(rows, overlaps, noises, ks):
    normal = [r for r in rows if not r["blind"]]
    blind = [r for r in rows if r["blind"]]
    first = f"{'surface':<7} {'ovl':>3} {'noise':>5} {'k':>1} {'N':>5} {'corr':>4}"
    print("\nper setting (P, R: precision, recall of the selection; rot~, rotmx: median, max rotation error "
          "in degrees over the answered; fail: failures / problems; ms: median time)")
    _title(first)
    surfaces = list(dict.fromkeys(r["surface"] for r in normal))
    for s in surfaces:
        for o in overlaps:
            for n in noises:
                for k in ks:
                    sel = [r for r in normal if (r["surface"], r["overlap"], r["noise"], r["k"]) == (s, o, n, k)]
                    if sel:
                        tav = [r for r in sel if r["method"] == "tavrin"]
                        N = int(np.median([r["N"] for r in tav]))
                        corr = int(np.median([r["correct_candidates"] for r in tav]))
                        _line(f"{s:<7} {o:>3} {n:>5} {k:>1} {N:>5} {corr:>4}", sel)
    print("\nsummary")
    _title(f"{'':<26}")
    groups = [("all", normal)]
    groups += [(f"split {sp}", [r for r in normal if r["split"] == sp])
               for sp in dict.fromkeys(r["split"] for r in normal)]
    groups += [(f"unit {u}", [r for r in normal if r["unit"] == u]) for u in dict.fromkeys(r["unit"] for r in normal)]
    groups += [(f"surface {s}", [r for r in normal if r["surface"] == s]) for s in surfaces]
    groups += [(f"overlap {o}", [r for r in normal if r["overlap"] == o]) for o in overlaps]
    groups += [(f"k {k}", [r for r in normal if r["k"] == k]) for k in ks]
    for low, high in [(0, 10), (10, 30), (30, None)]:
        label = f"correct {low}-{high - 1}" if high else f"correct >= {low}"
        groups.append((label, [r for r in normal
                               if r["correct_candidates"] >= low and (high is None or r["correct_candidates"] < high)]))
    for label, sel in groups:
        if sel:
            _line(f"{label:<26}", sel)
    print("\nwrong answers on candidates without a correct match: "
          + ", ".join(f"{m} {sum(r['answered'] for r in blind if r['method'] == m)} of "
                      f"{sum(r['method'] == m for r in blind)}" for m in METHODS))
    _verdict(normal, blind)


def _verdict(normal, blind):
    t = summary([r for r in normal if r["method"] == "tavrin"])
    r = summary([x for x in normal if x["method"] == "ransac"])
    wrong = sum(x["answered"] for x in blind if x["method"] == "tavrin")
    # The time target is set at N = 1500: the problems of 1000 to 2000
    # candidates, or every problem when a run has none of that size.
    near = [x for x in normal if 1000 <= x["N"] <= 2000]
    sizes = "at N 1000-2000" if near else "at this run's sizes (none of N 1000-2000)"
    near = near or normal
    t_time = summary([x for x in near if x["method"] == "tavrin"])["time_median"]
    r_time = summary([x for x in near if x["method"] == "ransac"])["time_median"]
    checks = [
        ("no refusal where a correct pose exists", f"{t['refused']} refused", t["refused"] == 0),
        ("0 wrong answers of 10", f"{wrong} of {sum(x['method'] == 'tavrin' for x in blind)}", wrong == 0),
        ("precision >= .95", f"{t['precision']:.3f}", t["precision"] >= 0.95),
        ("recall >= .85", f"{t['recall']:.3f}", t["recall"] >= 0.85),
        ("median rotation error <= 1 degree", f"{t['rot_median']:.2f}", t["rot_median"] <= 1),
        ("precision ahead of RANSAC", f"{t['precision']:.3f} vs {r['precision']:.3f}", t["precision"] > r["precision"]),
        ("recall ahead of RANSAC", f"{t['recall']:.3f} vs {r['recall']:.3f}", t["recall"] > r["recall"]),
        ("fewer failures than RANSAC", f"{t['failures']} vs {r['failures']}", t["failures"] < r["failures"]),
        (f"no slower than RANSAC {sizes} (median)", f"{1e3 * t_time:.0f} vs {1e3 * r_time:.0f} ms",
         t_time <= r_time),
    ]
    print("\n" + TARGETS)
    for what, value, met in checks:
        print(f"  {'met   ' if met else 'MISSED'} {what}: {value}")


def write_csv(name, rows):
    keys = list(rows[0])
    with open(name, "w", newline="") as f:
        w = csv.DictWriter(f, fieldnames=keys)
        w.writeheader()
        w.writerows(rows)
