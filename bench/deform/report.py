"""The deformable benchmark's tables and its targets."""

import numpy as np

from .evaluate import THRESHOLDS, summary

METHODS = ["tavrin", "fmaps", "nearest"]
LABELS = {"tavrin": "tavrin.correspond", "fmaps": "fmaps+ZoomOut", "nearest": "nearest descriptor"}
SPARSE_COUNT, SPARSE_WITHIN, SPARSE_PRECISION = 100, 0.05, 0.95
DENSE_WITHIN, DENSE_SHARE = 0.1, 0.90
TIME_TARGETS = {10000: 2.0, 100000: 20.0}
GEODESIC_TARGET = 0.01


def pooled(rows, method, key):
    parts = [r[method][key] for r in rows if r[method].get(key) is not None]
    return np.concatenate(parts) if parts else np.zeros(0)


def flip_share(rows, method, prefix=""):
    flips = [r[method][prefix + "flip"] for r in rows if r[method].get(prefix + "flip") is not None]
    apart = [r[method][prefix + "apart"] for r in rows if r[method].get(prefix + "apart") is not None]
    if not flips:
        return float("nan"), 0
    f, a = np.concatenate(flips), np.concatenate(apart)
    return (float(f.sum() / a.sum()) if a.sum() else float("nan")), int(a.sum())


def problem_line(p, row):
    cells = []
    for m in METHODS:
        r = row[m]
        e = r["error"]
        if r["status"].startswith("error"):
            cells.append(f"{'refused: ' + r['status'][7:]:<33.33}")
            continue
        cell = f"{e.mean():6.3f} {np.mean(e <= DENSE_WITHIN):5.2f} {r['seconds']:6.2f}s"
        if len(r["sparse_error"]):
            cell += f" {r['sparse_count']:4d}/{np.mean(r['sparse_error'] <= SPARSE_WITHIN):4.2f}"
        else:
            cell += " " * 10
        cells.append(cell)
    status = row["tavrin"]["status"]
    status = "err" if status.startswith("error") else status
    return (f"{p.name:<22} {p.unit:>6g}{'+1e6' if p.offset else '    '} {len(p.VS):>6} {len(p.VM):>6} "
            f"{status:<4} | " + " | ".join(cells))


def problem_header():
    cell = f"{'mean':>6} {'<=0.1':>5} {'time':>7} {'sparse/p':>9}"
    head = f"{'problem':<22} {'unit':>10} {'nS':>6} {'nM':>6} {'stat':<4} | " + " | ".join([cell] * len(METHODS))
    names = " " * 56 + " | ".join(f"{LABELS[m]:^33}" for m in METHODS)
    return names + "\n" + head


def summary_table(rows):
    """Per method over the given problems: the lines of the side-by-side table."""
    out = [f"{'':<34}" + "".join(f"{LABELS[m]:>20}" for m in METHODS)]

    def line(label, values):
        out.append(f"{label:<34}" + "".join(f"{v:>20}" for v in values))

    stats = {m: summary(pooled(rows, m, "error")) for m in METHODS}
    refused = {m: sum(r[m]["status"].startswith("error") for r in rows) for m in METHODS}
    line("pairs refused (an error)", [f"{refused[m]} of {len(rows)}" for m in METHODS])
    line("mean normalized geodesic error", [f"{stats[m]['mean']:.4f}" for m in METHODS])
    for t, share in zip(THRESHOLDS, zip(*[stats[m]["curve"] for m in METHODS])):
        if t in (0.025, 0.05, 0.1, 0.15, 0.25):
            line(f"share within {t:g}", [f"{s:.3f}" for s in share])
    fl = {m: flip_share(rows, m) for m in METHODS}
    line("symmetry flips (mirrored bodies)", [f"{fl[m][0]:.3f} of {fl[m][1]}" for m in METHODS])
    sp = {m: [r[m]["sparse_count"] for r in rows] for m in METHODS}
    line("sparse matches per pair (min/mean)",
         [f"{min(sp[m])}/{np.mean(sp[m]):.0f}" if max(sp[m]) else "-" for m in METHODS])
    prec = {m: pooled(rows, m, "sparse_error") for m in METHODS}
    line("sparse precision at 0.05", [f"{np.mean(prec[m] <= SPARSE_WITHIN):.3f}" if len(prec[m]) else "-"
                                      for m in METHODS])
    sfl = {m: flip_share(rows, m, "sparse_") for m in METHODS}
    line("sparse flips (mirrored bodies)", [f"{sfl[m][0]:.3f} of {sfl[m][1]}" if sfl[m][1] else "-"
                                            for m in METHODS])
    st = [r["tavrin"]["status"] for r in rows]
    line("tavrin status ok/weak/none", [f"{st.count('ok')}/{st.count('weak')}/{st.count('none')}", "", ""])
    out.append("(the mean is over the answered pairs; the shares count a refused pair's points as misses)")
    sec = {m: [r[m]["seconds"] for r in rows] for m in METHODS}
    line("time per pair, mean/max (s)", [f"{np.mean(sec[m]):.2f}/{max(sec[m]):.2f}" for m in METHODS])
    mem = {m: max(r[m]["peak"] for r in rows) for m in METHODS}
    line("peak memory, max (MB)", [f"{mem[m] / 2**20:.0f}" for m in METHODS])
    return out


def breakdown(rows, key):
    """Mean error and share within 0.1 per method for each value of key
    (the body or the variant of the problem's name)."""
    part = {"body": 0, "variant": 1}[key]
    values = list(dict.fromkeys(r["name"].split("/")[part] for r in rows))
    out = [f"{key:<34}" + "".join(f"{LABELS[m]:>20}" for m in METHODS)]
    for v in values:
        sel = [r for r in rows if r["name"].split("/")[part] == v]
        cells = []
        for m in METHODS:
            st = summary(pooled(sel, m, "error"))
            cells.append(f"{st['mean']:.3f} / {st['curve'][THRESHOLDS.index(DENSE_WITHIN)]:.2f}")
        out.append(f"{v + ' (mean / within 0.1)':<34}" + "".join(f"{c:>20}" for c in cells))
    return out


def verdict(ok):
    return "pass" if ok else "FAIL"


def targets(rows, timing, geodesic):
    """The issue's targets, each with pass/fail (or not measured)."""
    out = []
    per_pair = [(r["tavrin"]["sparse_count"],
                 float(np.mean(r["tavrin"]["sparse_error"] <= SPARSE_WITHIN)) if len(r["tavrin"]["sparse_error"])
                 else 0.0) for r in rows]
    good = sum(n >= SPARSE_COUNT and p >= SPARSE_PRECISION for n, p in per_pair)
    out.append(f"sparse: >= {SPARSE_COUNT} matches with >= {SPARSE_PRECISION:.0%} within {SPARSE_WITHIN}: "
               f"{good} of {len(rows)} pairs (fewest {min(n for n, _ in per_pair)}, lowest precision "
               f"{min(p for _, p in per_pair):.3f}): {verdict(good == len(rows))}")
    t, f = summary(pooled(rows, "tavrin", "error")), summary(pooled(rows, "fmaps", "error"))
    out.append(f"dense: mean error below fmaps+ZoomOut's: {t['mean']:.4f} vs {f['mean']:.4f}: "
               f"{verdict(t['mean'] < f['mean'])}")
    within = float(np.mean(pooled(rows, "tavrin", "error") <= DENSE_WITHIN))
    out.append(f"dense: >= {DENSE_SHARE:.0%} within {DENSE_WITHIN}: {within:.3f}: {verdict(within >= DENSE_SHARE)}")
    for n, limit in TIME_TARGETS.items():
        if n in timing and timing[n]["tavrin"]["status"].startswith("error"):
            out.append(f"time: a pair of {n:.0e} vertices in <= {limit:g} s: refused: FAIL")
        elif n in timing:
            s = timing[n]["tavrin"]["seconds"]
            out.append(f"time: a pair of {n:.0e} vertices in <= {limit:g} s: {s:.2f} s: {verdict(s <= limit)}")
        else:
            out.append(f"time: a pair of {n:.0e} vertices in <= {limit:g} s: not measured")
    per_vertex = [(n, timing[n]["tavrin"]["peak"] / n / 1024) for n in sorted(timing)
                  if not timing[n]["tavrin"]["status"].startswith("error")]
    if per_vertex:
        out.append("memory: O(samples^2 + vertices): tavrin's peak per vertex " +
                   ", ".join(f"{kb:.1f} KB at {n:.0e}" for n, kb in per_vertex) +
                   " (about constant where linear; shown, not judged)")
    if geodesic is None:
        out.append(f"geodesics: mean relative error within {GEODESIC_TARGET:.0%} of exact: not measured")
    else:
        worst = max(e for e, _ in geodesic.values())
        unreached = sum(n for _, n in geodesic.values())
        out.append(f"geodesics: mean relative error within {GEODESIC_TARGET:.0%} of exact (CGAL): worst mesh "
                   f"{worst:.4f}, {unreached} distances non-finite: "
                   f"{verdict(worst <= GEODESIC_TARGET and unreached == 0)}")
    return out
