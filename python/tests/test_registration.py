"""The registration: tavrin.match from points and candidates to a pose."""

import math
import warnings

import numpy as np
import pytest

import tavrin


@pytest.fixture
def problem():
    # A scene of 60 points, a model of 40 of them moved; 40 right and 20
    # wrong candidates.
    rng = np.random.default_rng(1)
    P = rng.random((60, 3))
    a = 0.5
    R = np.array([[np.cos(a), -np.sin(a), 0], [np.sin(a), np.cos(a), 0], [0, 0, 1]])
    Q = (P[:40] - 2) @ R
    M = np.column_stack([np.r_[0:40, 40:60], np.r_[0:40, 0:20]])
    return P, Q, M, R


def surface_problem(seed=11):
    # A wavy sheet and a noisy, moved part of it; three candidates per model
    # sample, the right one and two near misses or outliers.
    rng = np.random.default_rng(seed)
    u = rng.uniform(-1, 1, (300, 2))
    P = np.column_stack([u, 0.4 * np.sin(3 * u[:, 0]) * np.cos(2 * u[:, 1])])
    part = np.flatnonzero(P[:, 0] + 0.3 * P[:, 1] > -0.2)
    R, _ = np.linalg.qr(rng.normal(size=(3, 3)))
    R *= np.sign(np.linalg.det(R))
    Q = P[part] @ R.T + [3, -1, 2] + 0.003 * rng.normal(size=(part.size, 3))
    rows = [(s, m) for m, s in enumerate(part)]
    rows += [(int(rng.integers(0, 300)), m) for m in range(part.size) for _ in range(2)]
    return P, Q, np.array(rows), part


def test_right_matches_and_the_motion(problem):
    P, Q, M, R = problem
    r = tavrin.match(P, Q, M)
    assert r.status == "ok"
    assert r.selected.tolist() == list(range(40))
    # Rows of P ~ rows of Q times R' plus t: Q = (P - 2) R gives R and 2.
    assert np.abs(r.R - R).max() < 1e-12 and np.abs(r.t - 2).max() < 1e-12
    assert r.transformation.shape == (4, 4) and np.array_equal(r.transformation[:3, :3], r.R)
    assert r.fitness == 1.0 and r.inlier_rmse < 1e-12
    assert r.correspondence_set.tolist() == M[:40, ::-1].tolist()
    assert math.isclose(sum(v for k, v in r.timings.items() if k != "total"), r.timings["total"])


def test_same_selection_at_every_scale_far_from_the_origin_and_on_every_layout():
    P, Q, M, part = surface_problem()
    base = tavrin.match(P, Q, M)
    assert base.status == "ok"
    correct = part[M[base.selected, 1]] == M[base.selected, 0]
    assert correct.mean() >= 0.95 and len(base.selected) >= 0.85 * part.size
    for scale, shift in ((1e-150, 0.0), (1e-3, 0.0), (1e3, 0.0), (1e150, 0.0), (1.0, 1e8)):
        r = tavrin.match(P * scale + shift, Q * scale + shift, M)
        assert r.selected.tolist() == base.selected.tolist(), (scale, shift)
    sparse = tavrin.match(P, Q, M, layout="sparse")
    assert sparse.status == base.status and sparse.params["layout"] == "sparse"
    assert len(np.setxor1d(sparse.selected, base.selected)) <= 0.02 * len(base.selected)
    for threads in (1, 3):
        r = tavrin.match(P, Q, M, threads=threads)
        assert r.selected.tolist() == base.selected.tolist()
        assert np.array_equal(r.R, base.R) and np.array_equal(r.t, base.t)


def test_outcomes_without_a_selection_warn(problem):
    P, Q, M, R = problem
    with pytest.warns(tavrin.TavrinWarning, match="No candidate matches"):
        assert tavrin.match(P, Q, np.zeros((0, 2), int)).status == "none"
    rng = np.random.default_rng(4)
    random = np.column_stack([rng.integers(0, 60, 200), rng.integers(0, 40, 200)])
    with pytest.warns(tavrin.TavrinWarning, match="too few correct matches"):
        r = tavrin.match(P, Q, random)
    assert r.status == "weak" and len(r.selected) == 0
    line = np.column_stack([np.arange(30.0), np.zeros(30), np.zeros(30)])
    with pytest.warns(tavrin.TavrinWarning, match="on a line"):
        r = tavrin.match(line, line + 1, np.column_stack([np.arange(30), np.arange(30)]))
    assert r.status == "degenerate" and r.R is None and np.isnan(r.residuals).all()


@pytest.mark.parametrize("call, error, text", [
    (lambda P, Q, M: tavrin.match(P, Q[:, :2], M), ValueError, "as many columns"),
    (lambda P, Q, M: tavrin.match(P.T, Q.T, M), ValueError, "transpose"),
    (lambda P, Q, M: tavrin.match(np.vstack([P, [np.nan, 0, 0]]), Q, M), ValueError, "finite"),
    (lambda P, Q, M: tavrin.match(P, Q, [[0, 40]]), ValueError, "names no model sample"),
    (lambda P, Q, M: tavrin.match(P, Q, [[0.5, 1]]), ValueError, "whole numbers"),
    (lambda P, Q, M: tavrin.match(P, Q, M, spacing=0), ValueError, "spacing must be a positive"),
    (lambda P, Q, M: tavrin.match(P, Q, M, max_iters=0), ValueError, "max_iters"),
    (lambda P, Q, M: tavrin.match(P, Q, M, layout="csc"), ValueError, "layout must be"),
    (lambda P, Q, M: tavrin.match(np.ones((5, 3)), np.ones((5, 3)), [[0, 0]]), ValueError, "one place"),
    (lambda P, Q, M: tavrin.match(None, None, M), ValueError, "Give the points"),
])
def test_bad_calls(problem, call, error, text):
    P, Q, M, R = problem
    with pytest.raises(error, match=text):
        call(P, Q, M)


def test_points_of_other_classes_are_computed_in_double(problem):
    P, Q, M, R = problem
    X, Y = np.round(100 * P), np.round(100 * Q)
    r = tavrin.match(X, Y, M)
    s = tavrin.match(X.astype(np.int16), Y.astype(np.int32), M)
    assert s.selected.tolist() == r.selected.tolist() and np.array_equal(s.R, r.R)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", tavrin.TavrinWarning)
        f = tavrin.match(P.astype(np.float32), Q.astype(np.float32), M)
    assert f.params["spacing"] == tavrin.match(P.astype(np.float32).astype(float),
                                                Q.astype(np.float32).astype(float), M).params["spacing"]


def test_warnings_point_at_the_callers_line(problem):
    P, Q, _, _ = problem
    with pytest.warns(tavrin.TavrinWarning) as caught:
        tavrin.match(P, Q, np.zeros((0, 2), int))
    assert caught[0].filename == __file__


def test_fitness_and_inlier_rmse_are_open3ds_of_the_final_pose():
    # From the points alone over the input points, within inlier_distance
    # (the pose tolerance); the chosen matches per model sample keep a name
    # of their own.
    o3d = pytest.importorskip("open3d")
    from pathlib import Path
    data = Path(__file__).resolve().parents[2] / "examples" / "data"
    P = tavrin.read(data / "scan_a.ply").points
    Q = tavrin.read(data / "scan_b.ply").points
    r = tavrin.match(P, Q)
    assert r.status == "ok" and r.inlier_distance == r.params["tolerance"]
    cloud = lambda X: o3d.geometry.PointCloud(o3d.utility.Vector3dVector(X))
    e = o3d.pipelines.registration.evaluate_registration(cloud(Q), cloud(P), r.inlier_distance, r.transformation)
    assert math.isclose(r.fitness, e.fitness, rel_tol=1e-12) and r.fitness > 0.6
    assert math.isclose(r.inlier_rmse, e.inlier_rmse, rel_tol=1e-9)
    assert r.selected_share == len(r.selected) / len(r.keypoints["model"])


def test_verbose_ends_with_the_answer_kept(capsys):
    from pathlib import Path
    data = Path(__file__).resolve().parents[2] / "examples" / "data"
    r = tavrin.match(tavrin.read(data / "scan_a.ply").points, tavrin.read(data / "scan_b.ply").points, verbose=True)
    last = capsys.readouterr().out.strip().splitlines()[-1]
    assert last.startswith("tavrin_match: kept: the answer with the model's normals ")
    assert f": {r.status}, {len(r.selected)} matches, fitness {r.fitness:.3g}" in last
