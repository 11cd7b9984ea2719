"""The case table's exchange with Octave, and the Python side of each case.

Doubles travel as num2hex strings (16 hex digits, the IEEE bit pattern), so
nothing is rounded on the way; matrices are listed column by column, as
Octave stores them.
"""

import json
import warnings

import numpy as np
import scipy.sparse

import tavrin


# The registration's statuses, numbered alike in both hosts.
STATUSES = ["ok", "none", "weak", "degenerate"]


def hex_list(values):
    """num2hex strings of the values of an array, column by column."""
    a = np.asarray(values, dtype=np.float64)
    return [v.tobytes()[::-1].hex() for v in a.ravel(order="F")]


def encode(value):
    a = np.asarray(value, dtype=np.float64)
    if a.ndim == 0:
        a = a.reshape(1, 1)
    elif a.ndim == 1:
        a = a.reshape(1, -1)
    return {"shape": list(a.shape), "hex": hex_list(a)}


def write_cases(cases, path):
    """Writes the cases for octave_cases.m: every input as an encoded array."""
    table = []
    for case in cases:
        entry = {"id": case["id"], "kind": case["kind"]}
        for key, value in case.items():
            if isinstance(value, str):
                entry[key] = value  # a text input (the layout) as it is
            elif key not in ("id", "kind", "expect"):
                entry[key] = encode(value)
        table.append(entry)
    with open(path, "w") as f:
        json.dump(table, f)


def read_results(path):
    """{case id: {output: [hex, ...]}} from octave_cases.m's file."""
    with open(path) as f:
        table = json.load(f)
    if isinstance(table, dict):
        table = [table]
    results = {}
    for entry in table:
        outputs = {}
        for key, value in entry.items():
            if key == "id":
                continue
            if isinstance(value, str):
                value = [value]
            outputs[key] = [h.lower() for h in value]
        results[entry["id"]] = outputs
    return results


def _run(result):
    return {"pop": hex_list(result.population), "iters": hex_list(result.steps),
            "err": hex_list(result.error)}


def _sparse_run(layout, start, toll, max_iters):
    result = tavrin.sparse_dynamics(layout, start, toll=toll, max_iters=max_iters)
    outputs = _run(result)
    outputs["energy"] = hex_list(result.energy)
    return outputs


def _layout(layout):
    return {"rows": hex_list(layout.rows), "cols": hex_list(layout.cols), "vals": hex_list(layout.vals),
            "lookup": hex_list(layout.lookup)}


def run_python(case):
    """The outputs of one case computed by the package, as hex strings."""
    kind = case["kind"]
    if kind == "pairloom":
        S = tavrin.pairloom(case["matches"], case["DS"], case["DM"], case["sigma"], case["min_dist"])
        return {"S": hex_list(S)}
    if kind == "dense":
        return _run(tavrin.dense_dynamics(case["A"], case["x"], toll=case["toll"], max_iters=case["max_iters"]))
    if kind == "sparse":
        layout = tavrin.csc_to_layout(case["S"], case["threshold"])
        outputs = _layout(layout)
        outputs.update(_sparse_run(layout, case["start"], case["toll"], case["max_iters"]))
        return outputs
    if kind == "layout":
        layout = tavrin.SparseLayout(case["rows"], case["cols"], case["vals"], case["lookup"])
        return _sparse_run(layout, case["start"], case["toll"], case["max_iters"])
    if kind == "pipeline":
        S = tavrin.pairloom(case["matches"], case["DS"], case["DM"], case["sigma"], case["min_dist"])
        dense = tavrin.dense_dynamics(S, toll=case["toll"], max_iters=case["max_iters"])
        layout = tavrin.csc_to_layout(S, case["threshold"])
        outputs = {"S": hex_list(S)}
        outputs.update({"dense_" + k: v for k, v in _run(dense).items()})
        outputs.update(_layout(layout))
        outputs.update(_sparse_run(layout, case["start"], case["toll"], case["max_iters"]))
        return outputs
    if kind == "pairloom_sparse":
        return _layout(tavrin.pairloom_sparse(case["matches"], case["DS"], case["DM"], case["sigma"], case["min_dist"],
                                              case["threshold"], case["max_dist"], layout=True))
    if kind == "candidates":
        matches, dist = tavrin.candidates(case["Sdescr"], case["Mdescr"], case["k"], mutual=bool(case["mutual"]),
                                          ratio=case["ratio"], return_distances=True)
        return {"matches": hex_list(matches), "dist": hex_list(dist)}
    if kind == "match":
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", tavrin.TavrinWarning)
            r = tavrin.match(case["P"], case["Q"], case["matches"], layout=case["layout"])
        return {"selected": hex_list(r.selected), "status": hex_list([STATUSES.index(r.status)]),
                "R": hex_list(np.zeros((0, 0)) if r.R is None else r.R),
                "t": hex_list(np.zeros(0) if r.t is None else r.t), "residuals": hex_list(r.residuals),
                "tolerance": hex_list([r.params["tolerance"]])}
    if kind == "match_points":
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", tavrin.TavrinWarning)
            r = tavrin.match(case["P"], case["Q"])
        return {"selected": hex_list(r.selected), "candidates": hex_list(r.candidates),
                "status": hex_list([STATUSES.index(r.status)]), "R": hex_list(np.zeros((0, 0)) if r.R is None else r.R),
                "t": hex_list(np.zeros(0) if r.t is None else r.t), "voxel": hex_list([r.keypoints["voxel"]])}
    if kind == "groups":
        S = tavrin.pairloom(case["matches"], case["DS"], case["DM"], case["sigma"], case["min_dist"])
        outputs = {}
        for path, payoff in (("dense", S), ("sparse", tavrin.csc_to_layout(S, 0.0))):
            found = tavrin.groups(payoff, candidates=case["matches"])
            outputs.update(_groups(path, found))
        return outputs
    if kind == "read":
        try:
            f = tavrin.read(case["path"], format=case["format"] or None)
        except (ValueError, OSError) as failure:
            return {"error": hex_list([ord(c) for c in str(failure)])}
        normals = np.zeros((0, 3)) if f.normals is None else f.normals
        return {"points": hex_list(f.points), "faces": hex_list(f.faces), "normals": hex_list(normals)}
    if kind == "features":
        radius, normal_radius = (None if np.isnan(case[k]) else case[k] for k in ("radius", "normal_radius"))
        keys = None if case["all_keys"] else case["keys"]
        F, N = tavrin.features(case["P"], radius=radius, normal_radius=normal_radius, keys=keys,
                               normals=case.get("normals"))
        return {"F": hex_list(F.T), "N": hex_list(N)}
    if kind == "downsample":
        K, owner, nearest = tavrin.downsample(case["P"], case["voxel"])
        return {"K": hex_list(K), "owner": hex_list(owner), "nearest": hex_list(nearest)}
    if kind == "mesh":
        D = tavrin.geodesics(case["V"], case["F"], case["sources"].astype(int))
        samples, SD = tavrin.samples(case["V"], case["F"], int(case["k"]))
        s = tavrin.signatures(case["V"], case["F"], kind=case["signature"], eigenpairs=int(case["eigenpairs"]),
                              scales=int(case["scales"]))
        return {"D": hex_list(D), "samples": hex_list(samples), "SD": hex_list(SD), "S": hex_list(s.descriptors.T),
                "values": hex_list(s.values), "vectors": hex_list(s.vectors), "mass": hex_list(s.mass)}
    if kind == "correspond":
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", tavrin.TavrinWarning)  # a weak answer is compared like any other
            r = tavrin.correspond(case["VS"], case["FS"].astype(np.int64), case["VM"], case["FM"].astype(np.int64),
                                  samples=case["samples"], eigenpairs=case["eigenpairs"], kind=case["kind_name"])
        e = tavrin.map_error(case["VS"], case["FS"].astype(np.int64), r.map, case["truth"].astype(np.int64))
        return {"status": hex_list([STATUSES.index(r.status)]), "matches": hex_list(r.matches),
                "sample_matches": hex_list(r.sample_matches), "map": hex_list(r.map), "cost": hex_list(r.cost),
                "error": hex_list(e)}
    raise ValueError(f"unknown case kind {kind}")


def _groups(path, found):
    """The groups of one path, each field concatenated over the groups."""
    outputs = {
        f"{path}_sizes": hex_list([len(g.matches) for g in found]),
        f"{path}_matches": hex_list(np.concatenate([g.matches for g in found] + [[]])),
        f"{path}_pop": hex_list(np.concatenate([g.population for g in found] + [[]])),
        f"{path}_payoff": hex_list([g.payoff for g in found]),
        f"{path}_iters": hex_list([g.steps for g in found]),
        f"{path}_err": hex_list([g.error for g in found]),
    }
    if path == "sparse":
        outputs["sparse_start"] = hex_list([g.start for g in found])
    return outputs


def csc_layout(case):
    """The layout of a sparse case's matrix made through a SciPy CSC matrix."""
    S = case["S"] if case["kind"] == "sparse" else None
    return tavrin.csc_to_layout(scipy.sparse.csc_matrix(S), case["threshold"])
