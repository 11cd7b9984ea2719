"""The table of cases that both hosts run: the worked examples (with their
expected doubles) and a few random problems.

Each case is a dict with an "id", a "kind" and its inputs as Python sees
them (0-based indices, logical matrices):

  pairloom   matches, DS, DM, sigma, min_dist          -> S
  dense      A, x, toll, max_iters                      -> pop, iters, err
  sparse     S, threshold, start, toll, max_iters       -> the layout of S,
             then pop, iters, err, energy from vertex start
  layout     rows, cols, vals, lookup, start, toll, max_iters
                                                        -> pop, iters, err, energy
  pipeline   matches, DS, DM, sigma, min_dist, threshold, start, toll,
             max_iters: pairloom, the dense run from the barycenter, the
             layout of S and the sparse run from start
  pairloom_sparse  matches, DS, DM, sigma, min_dist, threshold, max_dist
             -> the layout of the payoff (Octave: when pairloom_sparse is built)
  candidates Sdescr, Mdescr (one descriptor per row), k, mutual, ratio:
             the candidate matches and their descriptor distances
  match_points  P, Q (3-D points, one per row): the registration from the
             points alone -> selected, candidates, status, R, t, voxel
  match      P, Q (one sample per row), matches, layout, scale, shift: the
             registration of the points scaled and shifted, dense or sparse
             -> selected, status, R, t, residuals, tolerance
  features   P (one point per row), radius, normal_radius (NaN: the
             default), keys (0-based; all_keys 1: every row), normals
             (when given) -> F (one descriptor per column), N
  downsample P, voxel -> K, owner, nearest (0-based)
  mesh       V, F (0-based), sources, k, kind, eigenpairs, scales: the
             geodesics from the sources, the k farthest-point samples and
             their distances, the signatures -> D, samples (0-based), SD,
             S (one descriptor per column), values, vectors, mass
  groups     matches, DS, DM, sigma, min_dist: pairloom, then the groups
             of the dense and of the sparse path with the matches as
             candidates and the default options (compared with Octave's
             tavrin_groups when it is on Octave's path)
  correspond VS, FS, VM, FM (faces 0-based), samples, eigenpairs,
             kind_name, truth: tavrin.correspond -> status (as its index
             in exchange.STATUSES), matches, sample_matches (0-based),
             map, cost; and the map's tavrin.map_error against truth
  read       path, format ("" to tell it by the name): the file read by
             tavrin.read and tavrin_read -> points, faces (0-based), normals
             (0-by-3 without), or the error's message as character codes

"expect" holds the known results of a worked example as bit patterns
(num2hex strings); the random problems have none and are compared between
the hosts only.
"""

import atexit
import os
import shutil
import tempfile
from pathlib import Path

import numpy as np

import tavrin

ZERO = "0000000000000000"
ONE = "3ff0000000000000"
E0125 = "3fec3d6a24ed8222"  # exp(-0.125)
E05 = "3fe368b2fc6f960a"  # exp(-0.5)
E2 = "3fc152aaa3bf81cc"  # exp(-2)
NAN = "7ff8000000000000"
HALF = "3fe0000000000000"
REALMAX = "7fefffffffffffff"

# Scene distances 1 (samples 0-1), 2 (0-2), 4 (1-2); model 1.5, 2, 3.
WORKED_DS = np.array([[0, 1, 2], [1, 0, 4], [2, 4, 0]], dtype=float)
WORKED_DM = np.array([[0, 1.5, 2], [1.5, 0, 3], [2, 3, 0]])
DIAGONAL = [[0, 0], [1, 1], [2, 2]]
TRIANGLE = np.array([[0, 1, 2], [1, 0, 3], [2, 3, 0]], dtype=float)


def _pairloom(id, matches, DS, DM, sigma, min_dist, S=None):
    case = dict(id=id, kind="pairloom", matches=np.array(matches, dtype=np.int64).reshape(-1, 2),
                DS=np.array(DS, dtype=float), DM=np.array(DM, dtype=float), sigma=sigma, min_dist=min_dist)
    if S is not None:
        case["expect"] = {"S": S}
    return case


def _dense(id, A, x, toll, max_iters, iters=None, err=None, pop=None):
    case = dict(id=id, kind="dense", A=np.array(A, dtype=float), x=np.array(x, dtype=float),
                toll=toll, max_iters=max_iters)
    if iters is not None:
        case["expect"] = {"iters": [iters], "err": [err], "pop": pop}
    return case


def _run_expect(iters, err, x, energy):
    return {"iters": [iters], "err": [err], "pop": x, "energy": [energy]}


def _sparse(id, S, start, toll, max_iters, expect=None, threshold=0.0):
    case = dict(id=id, kind="sparse", S=np.array(S, dtype=float), threshold=threshold, start=start,
                toll=toll, max_iters=max_iters)
    if expect is not None:
        case["expect"] = expect
    return case


def _hex(value):
    return np.float64(value).tobytes()[::-1].hex()


def worked_cases():
    three = _hex(3)
    return [
        _pairloom("pairloom worked", DIAGONAL, WORKED_DS, WORKED_DM, 0.5, 0.0,
                  [ZERO, E0125, ONE, E0125, ZERO, E05, ONE, E05, ZERO]),
        _pairloom("pairloom min_dist 1.5", DIAGONAL, WORKED_DS, WORKED_DM, 0.5, 1.5,
                  [ZERO, ZERO, ONE, ZERO, ZERO, E05, ONE, E05, ZERO]),
        # Matches 0 and 1 share scene sample 1.
        _pairloom("pairloom shared scene sample", [[1, 0], [1, 2], [0, 1]], WORKED_DS, WORKED_DM, 0.5, 0.0,
                  [ZERO, ZERO, E0125, ZERO, ZERO, E2, E0125, E2, ZERO]),
        # Non-symmetric DS: matches 0 and 1 read DS[1, 0]; NaN min_dist filters nothing.
        _pairloom("pairloom NaN distance", DIAGONAL, np.where([[0, 0, 0], [1, 0, 0], [0, 0, 0]], np.nan, WORKED_DS),
                  WORKED_DM, 0.5, float("nan"), [ZERO, NAN, ONE, NAN, ZERO, E05, ONE, E05, ZERO]),
        _pairloom("pairloom empty", np.zeros((0, 2)), WORKED_DS, WORKED_DM, 0.5, 0.0, []),
        _pairloom("pairloom one match", [[2, 1]], WORKED_DS, WORKED_DM, 0.5, 0.0, [ZERO]),
        _dense("dense worked", [[0, 1], [1, 0]], [0.75, 0.25], 1e-6, 10, ONE, ZERO, [HALF, HALF]),
        _dense("dense one step", [[0, 1], [1, 0]], [0.75, 0.25], 1e-6, 1, ONE, "3fc4000000000000", [HALF, HALF]),
        _dense("dense identity block", [[1, 0, 0], [0, 1, 0], [0, 0, 0]], [0.375, 0.375, 0.25], 1e-6, 100,
               ONE, ZERO, [HALF, HALF, ZERO]),
        # Octave's tavrin([0 1; 0 0], ...) reads column i as row i: that is
        # this package's row i of the transpose.
        _dense("dense non-symmetric", [[0, 0], [1, 0]], [0.5, 0.5], 0.0, 1, ONE, "3fc0000000000000",
               ["3fd5555555555556", "3fe5555555555556"]),
        _dense("dense no step", [[0, 1], [1, 0]], [3, -1], 1e-6, 0, ZERO, REALMAX, [ONE, ZERO]),
        _sparse("sparse worked", TRIANGLE, 0, 1e-6, 100,
                _run_expect(three, "3970000000000000", [ZERO, HALF, HALF], "3ff8000000000002")),
        _sparse("sparse from 1", TRIANGLE, 1, 1e-6, 100, _run_expect(ONE, ZERO, [ZERO, HALF, HALF], _hex(1.5))),
        _sparse("sparse from 2", TRIANGLE, 2, 1e-6, 100, _run_expect(ONE, ZERO, [ZERO, HALF, HALF], _hex(1.5))),
        _sparse("sparse capped", TRIANGLE, 0, 1e-6, 1, _run_expect(ONE, _hex(5), [HALF, ZERO, HALF], ZERO)),
        _sparse("sparse large toll", TRIANGLE, 0, 10.0, 100, _run_expect(ZERO, _hex(5), [ONE, ZERO, ZERO], ZERO)),
        _sparse("sparse no step", TRIANGLE, 0, 1e-6, 0, _run_expect(ZERO, REALMAX, [ONE, ZERO, ZERO], ZERO)),
        _sparse("sparse stored diagonal", [[1, 2], [2, 1]], 0, 1e-6, 100,
                _run_expect(_hex(31), "3d61da26c5caf588", ["3fe000010e695d64", "3fdffffde32d4538"],
                            "3ff7fffffffff714")),
        _sparse("sparse ties", [[0, 1, 1], [1, 0, 0], [1, 0, 0]], 0, 1e-6, 100,
                _run_expect(ONE, ZERO, [HALF, HALF, ZERO], HALF)),
        _sparse("sparse empty column", [[0, 0, 0], [0, 0, 1], [0, 1, 0]], 0, 0.0, 2,
                _run_expect(_hex(2), ZERO, [ONE, ZERO, ZERO], ZERO)),
        _sparse("sparse threshold", TRIANGLE, 0, 1e-6, 100, threshold=1.5),
        # Column runs out of order, rows descending within one of them.
        dict(id="layout runs out of order", kind="layout", rows=[0, 1, 2, 1, 0, 2], cols=[2, 2, 0, 0, 1, 1],
             vals=[2.0, 3, 2, 1, 1, 3], lookup=[2, 4, 0], start=0, toll=1e-6, max_iters=100),
        # A (row, column) pair stored twice: the start keeps the later value.
        dict(id="layout stored twice", kind="layout", rows=[1, 1, 0], cols=[0, 0, 1], vals=[1.0, 2, 3],
             lookup=[0, 2], start=0, toll=1e-6, max_iters=100),
    ]


def _distances(P):
    difference = P[:, None, :] - P[None, :, :]
    return np.sqrt((difference * difference).sum(axis=2))


def random_cases():
    rng = np.random.default_rng(20240611)
    cases = []

    # A scene on a wavy surface and a moved, noisy part of it; candidates:
    # the true pairs, near misses and outliers.
    nS = 60
    u, v = rng.uniform(-1, 1, (2, nS))
    scene = np.column_stack([u, v, 0.35 * np.sin(3 * u) * np.cos(2 * v)])
    part = np.flatnonzero(scene[:, 0] < 0.3)
    Q, _ = np.linalg.qr(rng.normal(size=(3, 3)))
    model = scene[part] @ Q.T + [0.8, -0.3, 0.5] + 0.004 * rng.normal(size=(part.size, 3))
    nM = part.size
    true_pairs = np.column_stack([part, np.arange(nM)])
    outliers = np.column_stack([rng.integers(0, nS, 60), rng.integers(0, nM, 60)])
    matches = np.unique(np.vstack([true_pairs, outliers]), axis=0)
    matches = matches[rng.permutation(len(matches))]
    cases.append(dict(id="random surface", kind="pipeline", matches=matches, DS=_distances(scene),
                      DM=_distances(model), sigma=400.0, min_dist=0.05, threshold=1e-6, start=0,
                      toll=1e-7, max_iters=10000))
    # The same payoff through group extraction, dense and sparse, removing
    # conflicting matches with each group.
    cases.append(dict(id="random surface groups", kind="groups", matches=matches, DS=_distances(scene),
                      DM=_distances(model), sigma=400.0, min_dist=0.05))

    # The registration of the same points, dense and sparse, in other units
    # and far from the origin.
    for layout, scale, shift in (("dense", 1.0, 0.0), ("sparse", 1.0, 0.0), ("dense", 1e-150, 0.0),
                                 ("dense", 1e150, 0.0), ("sparse", 1.0, 1e8)):
        cases.append(dict(id=f"random surface match {layout} scale={scale:g} shift={shift:g}", kind="match",
                          P=scene * scale + shift, Q=model * scale + shift, matches=matches, layout=layout))

    # The registration from the points alone: two samplings of a bumpy
    # sheet, the model the whole sheet turned and shifted.
    def sheet(n, cut):
        u, v = rng.uniform(-1, 1, n), rng.uniform(-1, 1, n)
        x = np.column_stack([u, v, 0.3 * np.sin(3 * u) * np.cos(2 * v) + 0.1 * np.sin(7 * v)])
        return x[x[:, 0] < cut]
    a = 0.7
    turn = np.array([[np.cos(a), -np.sin(a), 0], [np.sin(a), np.cos(a), 0], [0, 0, 1]])
    cases.append(dict(id="bumpy sheet from the points alone", kind="match_points", P=sheet(3000, 0.5),
                      Q=sheet(3000, 2.0) @ turn.T + [0.3, -0.2, 0.5]))

    # Random points, many conflicting matches, non-symmetric distances.
    P = rng.uniform(0, 1, (25, 2))
    R = rng.uniform(0, 1, (20, 2))
    DS = _distances(P) * rng.uniform(0.9, 1.1, (25, 25))
    DM = _distances(R) * rng.uniform(0.9, 1.1, (20, 20))
    matches = rng.permutation(np.unique(np.column_stack([rng.integers(0, 25, 90), rng.integers(0, 20, 90)]), axis=0))
    cases.append(dict(id="random non-symmetric distances", kind="pipeline", matches=matches, DS=DS, DM=DM,
                      sigma=3.0, min_dist=0.1, threshold=0.0, start=5, toll=1e-9, max_iters=500))

    # The payoff straight into the sparse layout, with a threshold and a
    # locality bound (compared with Octave's pairloom_sparse once it is built).
    cases.append(dict(id="random non-symmetric sparse payoff", kind="pairloom_sparse", matches=matches, DS=DS,
                      DM=DM, sigma=3.0, min_dist=0.1, threshold=0.05, max_dist=0.8))

    # Candidates from descriptors: two noisy copies, the second shuffled.
    Sd = rng.uniform(0, 1, (120, 8))
    Md = Sd[rng.permutation(120)[:90]] + 0.02 * rng.normal(size=(90, 8))
    for k, mutual, ratio in ((1, False, 1.0), (3, True, 1.0), (2, False, 0.8)):
        cases.append(dict(id=f"random candidates k={k} mutual={mutual} ratio={ratio}", kind="candidates",
                          Sdescr=Sd, Mdescr=Md, k=k, mutual=float(mutual), ratio=ratio))

    # A dense symmetric payoff from a population with empty entries.
    n = 40
    A = rng.uniform(0, 1, (n, n))
    A = A + A.T
    np.fill_diagonal(A, 0)
    x = rng.uniform(0, 1, n) * (rng.uniform(0, 1, n) > 0.3)
    cases.append(_dense("random dense", A, x, 1e-9, 1000))

    # A sparse symmetric payoff, a fixed count of steps.
    n = 200
    i = rng.integers(0, n, 6 * n)
    j = rng.integers(0, n, 6 * n)
    keep = i != j
    S = np.zeros((n, n))
    S[i[keep], j[keep]] = rng.uniform(0, 1, keep.sum())
    S = np.maximum(S, S.T)
    cases.append(_sparse("random sparse", S, 17, 0.0, 80))
    cases.extend(feature_cases())
    cases.extend(mesh_cases())
    return cases


def mesh_cases():
    """A bumpy grid of 15-by-11 vertices with jittered heights, and the same
    far from the origin at another size: geodesics, samples, HKS and WKS."""
    rng = np.random.default_rng(31)
    i, j = np.meshgrid(np.arange(15), np.arange(11))
    x, y = i.ravel() * 0.1, j.ravel() * 0.1
    V = np.column_stack([x, y, 0.2 * np.sin(3 * x) * np.cos(2 * y) + rng.uniform(-0.01, 0.01, x.size)])
    at = lambda a, b: b * 15 + a
    F = np.array([f for b in range(10) for a in range(14)
                  for f in ([at(a, b), at(a + 1, b), at(a + 1, b + 1)], [at(a, b), at(a + 1, b + 1), at(a, b + 1)])],
                 dtype=float)
    return [dict(id="mesh bumpy grid hks", kind="mesh", V=V, F=F, sources=np.array([0.0, 77, 164]), k=12.0,
                 signature="hks", eigenpairs=20.0, scales=9.0),
            dict(id="mesh bumpy grid far wks", kind="mesh", V=V * 37 + [1e4, -2e3, 5], F=F,
                 sources=np.array([10.0]), k=30.0, signature="wks", eigenpairs=40.0, scales=16.0)]


def feature_cases():
    """Descriptors and keypoints of a bumpy sheet: the defaults, given radii
    and keys far from the origin, given normals; voxel keypoints in 3-D and 2-D."""
    rng = np.random.default_rng(23)
    xy = rng.uniform(-1, 1, (400, 2))
    z = 0.3 * np.exp(-((xy - [0.3, 0.2]) ** 2).sum(1) / 0.08) - 0.2 * np.exp(-((xy + [0.4, 0.1]) ** 2).sum(1) / 0.05)
    P = np.column_stack([xy, z])
    nan = float("nan")
    normals = rng.normal(size=(400, 3))
    normals /= np.sqrt((normals ** 2).sum(1))[:, None]
    cases = [
        dict(id="features defaults", kind="features", P=P, radius=nan, normal_radius=nan, keys=np.zeros(0),
             all_keys=1.0),
        dict(id="features radii and keys far away", kind="features", P=P + 1e6, radius=0.35, normal_radius=0.15,
             keys=np.array([399, 0, 17, 17, 200]), all_keys=0.0),
        dict(id="features given normals", kind="features", P=P, radius=0.3, normal_radius=nan, keys=np.zeros(0),
             all_keys=1.0, normals=normals),
    ]
    for d, voxel in ((3, 0.2), (2, 0.15)):
        cases.append(dict(id=f"downsample {d}-D voxel={voxel:g}", kind="downsample", P=P[:, :d] * 10 - 3,
                          voxel=voxel * 10))
    return cases


def read_cases():
    """Files for both readers: the example scans, and small files of each
    format written to a folder of their own (removed at exit)."""
    data = Path(__file__).resolve().parents[2] / "examples" / "data"
    cases = [dict(id=f"read {name}", kind="read", path=str(data / name), format="")
             for name in ("scan_a.ply", "scan_b.ply")]
    folder = Path(tempfile.mkdtemp(prefix="tavrin_read_cases_"))
    atexit.register(shutil.rmtree, folder, ignore_errors=True)
    rng = np.random.default_rng(5)
    p = rng.normal(size=(7, 3))
    n = rng.normal(size=(7, 3))
    big = (b"ply\nformat binary_big_endian 1.0\nelement vertex 7\nproperty double x\nproperty float y\n"
           b"property int16 z\nelement face 2\nproperty list uint8 int32 vertex_indices\nend_header\n")
    vertices = np.zeros(7, dtype=[("x", ">f8"), ("y", ">f4"), ("z", ">i2")])
    vertices["x"], vertices["y"], vertices["z"] = p[:, 0], p[:, 1], np.round(100 * p[:, 2])
    faces = bytes([5]) + np.array([0, 1, 2, 3, 4], ">i4").tobytes() + bytes([3]) + np.array([6, 5, 4], ">i4").tobytes()
    rows = "\n".join(" ".join(repr(v) for v in row) for row in np.hstack([p, n]))
    pcd = np.zeros(7, dtype=[("x", "<f4"), ("y", "<f4"), ("z", "<f4"), ("i", "<u2"), ("normal_x", "<f8"),
                             ("normal_y", "<f8"), ("normal_z", "<f8")])
    for k, name in enumerate(("x", "y", "z")):
        pcd[name] = p[:, k]
        pcd["normal_" + name] = n[:, k]
    pcd["x"][3] = np.nan
    files = {
        "big.ply": big + vertices.tobytes() + faces,
        "normals.off": ("# noise\nNOFF\n7 2 0\n" + rows + "\n4 0 1 2 3\n3 4 5 6 0.5 0.5 0.5\n").encode(),
        "commas.xyz": rows.replace(" ", ", ").encode() + b"\nnan, inf, -0.0, 1e-300, 5, 6\n",
        "binary.pcd": (b"# .PCD v0.7\nVERSION 0.7\nFIELDS x y z i normal_x normal_y normal_z\n"
                       b"SIZE 4 4 4 2 8 8 8\nTYPE F F F U F F F\nCOUNT 1 1 1 1 1 1 1\nWIDTH 7\nHEIGHT 1\n"
                       b"VIEWPOINT 0 0 0 1 0 0 0\nPOINTS 7\nDATA binary\n") + pcd.tobytes(),
        "cloud.txt": rows.encode(),
        "bad.ply": b"ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\nproperty float y\n"
                   b"property float z\nend_header\n1 2 x3\n",
        "huge.off": b"OFF\n1000000000000 1 0\n",
        "range.off": b"OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 7\n",
        "unknown.dat": b"1 2 3\n",
        # Faces of no properties and a count of 4*10^17; a polygon of uchar indices.
        "faces.ply": b"ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\nproperty float y\n"
                     b"property float z\nelement face 400000000000000000\nend_header\n0 0 0\n",
        "hexagon.ply": b"ply\nformat binary_little_endian 1.0\nelement vertex 3\nproperty float x\n"
                       b"property float y\nproperty float z\nelement face 1\n"
                       b"property list int uchar vertex_indices\nend_header\n"
                       + np.array([0, 0, 0, 1, 0, 0, 0, 1, 0], "<f4").tobytes() + np.array([6], "<i4").tobytes()
                       + bytes([0, 1, 2, 0, 1, 2]),
    }
    formats = {"cloud.txt": "XYZ"}
    for name, content in files.items():
        (folder / name).write_bytes(content)
        cases.append(dict(id=f"read {name}", kind="read", path=str(folder / name), format=formats.get(name, "")))
    cases.append(dict(id="read a missing file", kind="read", path=str(folder / "missing.pcd"), format=""))
    return cases


def deform_cases():
    """Correspondences between meshes: the example's two poses, and a small
    strip rolled onto a cylinder with fewer samples and the heat kernel
    signature; then the normalized error of the example's map against its
    truth (compared between the hosts for the map each host found)."""
    data = Path(__file__).resolve().parents[2] / "examples" / "data"
    scene, model = tavrin.read(data / "body_rest.off"), tavrin.read(data / "body_posed.off")
    truth = np.loadtxt(data / "body_truth.txt")
    cases = [dict(id="correspond the example", kind="correspond", VS=scene.points, FS=scene.faces,
                  VM=model.points, FM=model.faces, samples=300.0, eigenpairs=50.0, kind_name="wks",
                  truth=truth)]
    i, j = np.meshgrid(np.arange(30), np.arange(9), indexing="ij")
    x = 3 * i.ravel() / 29
    y = (0.8 + 0.15 * x + 0.1 * np.sin(2 * x)) * j.ravel() / 8
    a = np.flatnonzero((i.ravel() < 29) & (j.ravel() < 8))
    F = np.vstack([np.column_stack([a, a + 9, a + 10]), np.column_stack([a, a + 10, a + 1])])
    R = 3 / np.pi
    rolled = np.column_stack([R * np.sin(x / R), y, R * (1 - np.cos(x / R))])
    flat = np.column_stack([x, y, np.zeros_like(x)])
    cases.append(dict(id="correspond a rolled strip", kind="correspond", VS=flat, FS=F, VM=rolled, FM=np.roll(F, 1, axis=1),
                      samples=80.0, eigenpairs=30.0, kind_name="hks", truth=np.arange(len(x), dtype=float)))
    return cases


CASES = worked_cases() + random_cases() + read_cases() + deform_cases()
