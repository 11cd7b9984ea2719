"""Errors of maps as the field measures them.

The error of model vertex i under a map is the geodesic distance on the
scene (without its noise) between the mapped scene vertex map[i] and the
true one truth[i], divided by sqrt(scene area): tavrin.map_error's
measure, here from tavrin.geodesics over every core (map_error solves one
source at a time) for every method's points, the sparse matches and the
mirrored truths together; deform_bench.py checks the two agree.

A mapped point is a flip when it lies nearer the mirror image of the
truth than the truth itself, counted only where the two are at least
FLIP_APART apart (near the mirror plane a flip means nothing).
"""

import numpy as np

THRESHOLDS = [0.0, 0.025, 0.05, 0.1, 0.15, 0.2, 0.25]
FLIP_APART = 0.05


def area_of(V, F):
    return 0.5 * np.linalg.norm(np.cross(V[F[:, 1]] - V[F[:, 0]], V[F[:, 2]] - V[F[:, 0]]), axis=1).sum()


BLOCK = 256
FALLBACKS = {"non-finite": 0, "queries": 0}


def edge_paths(V, F, source):
    """Shortest paths along the edges from one vertex (an upper bound)."""
    import scipy.sparse as sp
    import scipy.sparse.csgraph as cg
    e = np.concatenate([F[:, [0, 1]], F[:, [1, 2]], F[:, [2, 0]]])
    w = np.linalg.norm(V[e[:, 0]] - V[e[:, 1]], axis=1)
    G = sp.coo_matrix((w, (e[:, 0], e[:, 1])), shape=(len(V), len(V))).tocsr()
    return cg.dijkstra(G, directed=False, indices=int(source))


def pair_errors(geodesics, V, F, sources, targets):
    """d(sources[q], targets[q]) / sqrt(area) for every query q, as
    tavrin.map_error(V, F, targets, sources) gives it, from blocks of
    source columns of geodesics(V, F, sources) (its threads over the
    sources); where a distance is not finite, the path along the edges
    instead (counted in FALLBACKS)."""
    out = np.empty(len(sources))
    order = np.argsort(sources, kind="stable")
    unique, first = np.unique(sources[order], return_index=True)
    bounds = np.append(first, len(order))
    for b in range(0, len(unique), BLOCK):
        cols = unique[b:b + BLOCK]
        D = np.asarray(geodesics(V, F, cols))
        for c in range(len(cols)):
            q = order[bounds[b + c]:bounds[b + c + 1]]
            out[q] = D[targets[q], c]
            bad = ~np.isfinite(out[q])
            if bad.any():
                out[q[bad]] = edge_paths(V, F, cols[c])[targets[q[bad]]]
                FALLBACKS["non-finite"] += int(bad.sum())
    FALLBACKS["queries"] += len(out)
    return out / np.sqrt(area_of(V, F))


def evaluate(geodesics, problem, mapped):
    """Normalized errors of mapped points on one problem.

    mapped: {name: (model vertices, their scene vertices)}. Returns per
    name error (n,), flip (bool (n,), or None without a mirror) and apart
    (bool (n,): where a flip can count)."""
    V, F = problem.VS_clean, problem.FS
    has_sym = problem.sym_truth is not None
    src, dst, spans, start = [], [], {}, 0
    for name, (model, scene) in mapped.items():
        model, scene = np.asarray(model, np.int64), np.asarray(scene, np.int64)
        pairs = [(problem.truth[model], scene)]
        if has_sym:
            pairs += [(problem.sym_truth[model], scene), (problem.truth[model], problem.sym_truth[model])]
        for a, b in pairs:
            src.append(a)
            dst.append(b)
        spans[name] = (start, len(model))
        start += len(model) * len(pairs)
    d = pair_errors(geodesics, V, F, np.concatenate(src), np.concatenate(dst))
    results = {}
    for name, (start, n) in spans.items():
        err = d[start:start + n]
        flip = apart = None
        if has_sym:
            apart = d[start + 2 * n:start + 3 * n] >= FLIP_APART
            flip = (d[start + n:start + 2 * n] < err) & apart
        results[name] = {"error": err, "flip": flip, "apart": apart}
    return results


def summary(errors):
    """The mean over the answered points (NaN: the method refused the
    pair) and the shares of all points within each threshold (a refused
    point is within none)."""
    e = np.asarray(errors)
    answered = e[np.isfinite(e)]
    return {"mean": float(answered.mean()) if len(answered) else float("nan"),
            "curve": [float(np.mean(e <= t)) if len(e) else float("nan") for t in THRESHOLDS]}
