"""Matching problems made the way scans come: the scene and the model
sampled independently from a surface, each with its own density, partial
views, noise, a unit and a random rigid motion of the model; Open3D's FPFH
descriptors; candidates by nearest descriptors; the ground truth."""

import numpy as np
import open3d as o3d
from scipy.spatial import cKDTree

from . import views

# name: (scale, shift): the canonical frame's coordinates times scale, plus
# shift along (1, 1, 1) / sqrt(3).
UNITS = {"1e-3": (1e-3, 0.0), "1": (1.0, 0.0), "1e3": (1e3, 0.0), "far": (1.0, 1e6)}
NORMAL_RADIUS = 3      # times h (the keypoints' spacing)
FEATURE_RADIUS = 12    # times h
DENSE = 8              # scan points per keypoint: descriptors come from the whole scan
# A correct pose exists when at least this many candidates are correct.
CORRECT_POSE = 10


def random_rotation(rng):
    q, r = np.linalg.qr(rng.normal(size=(3, 3)))
    q = q * np.sign(np.diag(r))
    return q if np.linalg.det(q) > 0 else -q


def mean_spacing(x):
    d, _ = cKDTree(x).query(x, k=2)
    return float(d[:, 1].mean())


def fpfh(points, viewpoint, h):
    """Open3D's FPFH of the points, one 33-vector per row; normals
    estimated within NORMAL_RADIUS h and oriented towards the viewpoint the
    view was taken from."""
    pc = o3d.geometry.PointCloud(o3d.utility.Vector3dVector(points))
    pc.estimate_normals(o3d.geometry.KDTreeSearchParamHybrid(radius=NORMAL_RADIUS * h, max_nn=30))
    pc.orient_normals_towards_camera_location(viewpoint)
    f = o3d.pipelines.registration.compute_fpfh_feature(
        pc, o3d.geometry.KDTreeSearchParamHybrid(radius=FEATURE_RADIUS * h, max_nn=100))
    return np.asarray(f.data).T.copy(), pc


class Problem:
    """P (nS, 3) scene, Q (nM, 3) model, h, the true pose (P ~ Q R' + t),
    the model samples' true positions in the scene's frame, the views'
    point clouds (for the peers) and their descriptors' neighbours."""


def make_views(surface, overlap, noise, unit, seed, model_samples, visibility=None):
    """Two scans of the surface, each sampled on its own at DENSE times the
    keypoints' density, with noise; descriptors from the whole scan;
    keypoints (P, Q) a random share of each scan's points, so that no
    position is shared."""
    rng = np.random.default_rng(seed)
    pair, measured = views.view_pair(surface, overlap, rng, visibility)
    ratio = rng.uniform(0.8, 1.25)              # the model's density over the scene's
    density_m = DENSE * model_samples / (pair.model_share * surface.area)
    xs, ns = surface.sample(int(round(density_m / ratio * surface.area)), rng)
    xm, nm = surface.sample(int(round(density_m * surface.area)), rng)
    keep_s, keep_m = pair.in_scene(xs, ns), pair.in_model(xm, nm)
    xs, xm = xs[keep_s], xm[keep_m]
    scale, shift = UNITS[unit]
    offset = np.full(3, shift / np.sqrt(3))
    xs, xm = xs * scale + offset, xm * scale + offset
    key_s = np.sort(rng.choice(len(xs), size=max(len(xs) // DENSE, 3), replace=False))
    key_m = np.sort(rng.choice(len(xm), size=max(len(xm) // DENSE, 3), replace=False))
    h = mean_spacing(xs[key_s])
    xs = xs + noise * h * rng.normal(size=xs.shape)
    xm_noisy = xm + noise * h * rng.normal(size=xm.shape)
    rot = random_rotation(rng)                 # the model: q = x rot' + move
    move = offset - offset @ rot.T + scale * rng.normal(scale=0.5, size=3)
    p = Problem()
    p.surface, p.overlap, p.noise, p.unit, p.seed = surface.name, overlap, noise, unit, seed
    p.measured_overlap = measured
    scan_m = xm_noisy @ rot.T + move
    p.P, p.Q, p.h = xs[key_s], scan_m[key_m], h
    p.scan_s, p.scan_m = xs, scan_m            # the whole scans, for registration from points alone
    p.truth_m = xm                             # the model scan's points in the scene's frame, noise-free
    p.R, p.t = rot.T, -rot.T @ move
    p.true_positions = xm[key_m]
    vs = pair.view_scene * scale + offset
    vm = (pair.view_model * scale + offset) @ rot.T + move
    FS, _ = fpfh(xs, vs, h)
    FM, _ = fpfh(scan_m, vm, h)
    p.FS, p.FM = FS[key_s], FM[key_m]
    p.cloud_s = o3d.geometry.PointCloud(o3d.utility.Vector3dVector(p.P))
    p.cloud_m = o3d.geometry.PointCloud(o3d.utility.Vector3dVector(p.Q))
    p.rng = rng
    return p


def candidates(p, k):
    """(N, 2) 0-based (scene, model) rows: the k scene samples of nearest
    FPFH to each model sample's, by model sample then by distance."""
    _, idx = cKDTree(p.FS).query(p.FM, k=k)
    idx = idx.reshape(len(p.FM), k)
    return np.column_stack([idx.ravel(), np.repeat(np.arange(len(p.FM)), k)])


def is_correct(p, matches):
    """Whether each candidate's scene sample lies within h of its model
    sample's true position."""
    return np.linalg.norm(p.P[matches[:, 0]] - p.true_positions[matches[:, 1]], axis=1) <= p.h


def wrong_candidates(p, k, rng):
    """k scene samples per model sample drawn among those farther than h
    from its true position: no correct match among them."""
    near = cKDTree(p.P).query_ball_point(p.true_positions, p.h)
    rows = []
    for m, bad in enumerate(near):
        pool = np.setdiff1d(np.arange(len(p.P)), bad)
        for s in rng.choice(pool, size=min(k, len(pool)), replace=False):
            rows.append((s, m))
    return np.array(rows, dtype=np.int64)
