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
    lines = capsys.readouterr().out.strip().splitlines()
    last = lines[-1]
    assert last.startswith("tavrin_match: kept: the answer with the model's normals ")
    assert any(line.startswith("tavrin_match: refinement: point-to-plane on ") and " rounds: fitness " in line
               for line in lines)
    assert f": {r.status}, {len(r.selected)} matches, fitness {r.fitness:.3g}" in last
@pytest.mark.parametrize("d", [4, 7])
@pytest.mark.parametrize("spacing", [None, 0.1])
def test_points_of_any_number_of_coordinates_match_without_a_pose(d, spacing):
    # Once a crash of the interpreter (status 139).
    P = np.random.default_rng(d).random((200, d))
    i = np.arange(200)
    r = tavrin.match(P, P, np.c_[i, i], rigid=False, spacing=spacing)
    assert r.status == "ok" and len(r.selected) > 0 and r.R is None


def _shape(name, t, s, z):
    along = np.array([1, 2, 3]) / np.sqrt(14)
    across = np.array([2, -1, 0]) / np.sqrt(5)
    third = np.cross(along, across)
    return {"line": np.outer(t, [1, 2, 3]),
            "line far away": np.outer(t, [1, 2, 3]) + 1e6,
            "near-line 1e-9": np.outer(t, along) + 1e-9 * np.outer(s, across),
            "near-line 1e-3": np.outer(t, along) + 1e-3 * np.outer(s, across),
            "plane": np.outer(t, along) + np.outer(s, across),
            "near-plane 1e-9": np.outer(t, along) + np.outer(s, across) + 1e-9 * np.outer(z, third),
            "solid": np.outer(t, along) + np.outer(s, across) + np.outer(z, third)}[name]


@pytest.mark.parametrize("name, status", [
    ("line", "degenerate"), ("line far away", "degenerate"), ("near-line 1e-9", "degenerate"),
    ("near-line 1e-3", "ok"), ("plane", "ok"), ("near-plane 1e-9", "ok"), ("solid", "ok")])
def test_lines_are_degenerate_and_planes_are_not(name, status):
    # A rigid pose needs model samples off a line; a plane determines it.
    rng = np.random.default_rng(3)
    Q = _shape(name, rng.random(300), rng.random(300) - 0.5, rng.random(300) - 0.5)
    a = 0.4
    R = np.array([[np.cos(a), -np.sin(a), 0], [np.sin(a), np.cos(a), 0], [0, 0, 1]])
    i = np.arange(300)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", tavrin.TavrinWarning)
        r = tavrin.match(Q @ R.T + [1, 2, 3], Q, np.c_[i, i])
    assert r.status == status
    if status == "ok" and not name.startswith("near-line"):
        assert np.abs(r.R - R).max() < 1e-9


def test_collinear_points_alone_are_degenerate():
    P = np.outer(np.random.default_rng(5).random(2000), [1, 2, 3])
    with pytest.warns(tavrin.TavrinWarning, match="on a line"):
        assert tavrin.match(P, P + 0.5).status == "degenerate"


def _bumpy(u):
    return np.c_[u, 0.3 * np.sin(3 * u[:, 0]) * np.cos(2 * u[:, 1]) + 0.1 * np.sin(7 * u[:, 1])]


@pytest.fixture(scope="module")
def sheets():
    # Two samplings of a bumpy sheet, the model turned and shifted, and the
    # clean scene's registration.
    rng = np.random.default_rng(7)
    a = 0.5
    R = np.array([[np.cos(a), -np.sin(a), 0], [np.sin(a), np.cos(a), 0], [0, 0, 1]])
    S = _bumpy(4 * rng.random((8000, 2)) - 2)
    Q = (_bumpy(4 * rng.random((8000, 2)) - 2) - [0.3, -0.2, 0.1]) @ R
    return S, Q, R, tavrin.match(S, Q), rng


@pytest.mark.parametrize("name", ["a stray point 1e3 away", "a stray point 1e6 away", "1 % outliers",
                                  "every point twice", "every point with a twin 1e-9 away"])
def test_the_automatic_scale_ignores_strays_outliers_and_duplicates(sheets, name):
    S, Q, R, clean, rng = sheets
    scene = {"a stray point 1e3 away": lambda: np.r_[S, [[1000, 0, 0]]],
             "a stray point 1e6 away": lambda: np.r_[S, [[0, 1e6, 0]]],
             "1 % outliers": lambda: np.r_[S, (rng.random((80, 3)) - 0.5) * 80],
             "every point twice": lambda: np.r_[S, S],
             "every point with a twin 1e-9 away": lambda: np.r_[S, S + [1e-9, 0, 0]]}[name]()
    assert clean.status == "ok"
    r = tavrin.match(scene, Q)
    assert r.status == "ok", r.message
    assert abs(r.keypoints["voxel"] / clean.keypoints["voxel"] - 1) < 0.1
    assert np.abs(r.R.T @ R - np.eye(3)).max() < 0.02


@pytest.mark.parametrize("factor", [1e-154, 1e-160, 1e160, 1e200])
def test_coordinates_beyond_the_range_of_squared_distances_are_refused_at_once(factor):
    P = np.random.default_rng(2).random((50, 3)) * factor
    i = np.arange(50)
    for call in (lambda: tavrin.match(P, P), lambda: tavrin.match(P, P, np.c_[i, i])):
        with pytest.raises(ValueError, match="P must lie within 1e-153 to 1e153 in magnitude"):
            call()


@pytest.mark.parametrize("value", [0, 10**6])
def test_neighbours_out_of_range_on_either_side_get_one_rule(value):
    P = np.random.default_rng(2).random((50, 3))
    with pytest.raises(ValueError, match=r"^neighbours must be a whole number from 1 to 1024\.$"):
        tavrin.match(P, P, neighbours=value)


def sheet_problem():
    # A noisy sheet without symmetry and a noisy, turned part of it
    # sampled apart: Q ~ P-part @ R.T.
    rng = np.random.default_rng(5)
    z = lambda w: 0.3 * np.sin(3 * w[:, 0] + 1) * np.cos(2 * w[:, 1] + 0.5) + 0.2 * w[:, 0] ** 2
    u = rng.uniform(-1, 1, (6000, 2))
    v = rng.uniform(-1, 1, (5000, 2))
    v = v[v[:, 0] > -0.3]
    a = 0.5
    R = np.array([[np.cos(a), -np.sin(a), 0], [np.sin(a), np.cos(a), 0], [0, 0, 1]])
    P = np.column_stack([u, z(u)]) + 0.002 * rng.normal(size=(6000, 3))
    Q = np.column_stack([v, z(v)]) @ R.T + 0.002 * rng.normal(size=(len(v), 3))
    return P, Q, R


def degrees_off(R, truth):
    # The pose maps Q onto P, so its R is truth.T.
    return math.degrees(math.acos(min(1.0, max(-1.0, (np.trace(R @ truth) - 1) / 2))))


@pytest.mark.parametrize("form, options, runs", [
    ("candidates", {}, False),
    ("candidates", {"refine": True}, True),
    ("points", {}, True),
    ("points", {"refine": False}, False),
])
def test_the_refinement_runs_where_asked_and_never_worsens_the_pose(form, options, runs):
    if form == "candidates":
        P, Q, M, _ = surface_problem()
        R_true = None
        r = tavrin.match(P, Q, M, **options)
    else:
        P, Q, R_true = sheet_problem()
        r = tavrin.match(P, Q, **options)
    assert r.status == "ok" and isinstance(r.refined, bool) and "refine" in r.timings
    if not runs:
        assert not r.refined and r.R_before is None and r.t_before is None and math.isnan(r.fitness_before)
        assert r.timings["refine"] == 0
        return
    assert r.R_before.shape == (3, 3) and r.t_before.shape == (3,) and r.fitness_before > 0
    assert r.inlier_rmse_before > 0
    if not r.refined:
        assert np.array_equal(r.R, r.R_before) and np.array_equal(r.t, r.t_before)
    if R_true is not None:
        assert degrees_off(r.R, R_true) <= degrees_off(r.R_before, R_true) + 0.01
        assert degrees_off(r.R, R_true) < 0.1


def test_the_refinement_gives_the_same_doubles_for_every_thread_count():
    P, Q, _ = sheet_problem()
    one = tavrin.match(P, Q, threads=1)
    assert one.refined
    for threads in (3, 8):
        many = tavrin.match(P, Q, threads=threads)
        assert np.array_equal(many.R, one.R) and np.array_equal(many.t, one.t)
        assert np.array_equal(many.selected, one.selected) and many.fitness == one.fitness


def _symmetric_problem():
    # A scene symmetric under a half turn about z, the model all of it
    # moved; even model samples name their own scene sample, odd ones its
    # mirror: two poses gather as many matches and fit every sample.
    rng = np.random.default_rng(11)
    half = rng.uniform(-0.5, 0.5, (150, 3)) * [1, 1, 0.3]
    P = np.vstack([half, half * [-1, -1, 1]])
    a = 0.6
    R = np.array([[np.cos(a), -np.sin(a), 0], [np.sin(a), np.cos(a), 0], [0, 0, 1]]) @ \
        np.array([[1, 0, 0], [0, np.cos(0.3), -np.sin(0.3)], [0, np.sin(0.3), np.cos(0.3)]])
    Q = (P - [0.2, 0.1, -0.2]) @ R
    m = np.arange(300)
    M = np.column_stack([np.where(m % 2 == 0, m, (m + 150) % 300), m])
    return P, Q, M, R


def test_a_symmetric_shape_is_weak_and_the_rivals_hold_both_poses():
    P, Q, M, R = _symmetric_problem()
    turn = np.diag([-1.0, -1.0, 1.0])
    with pytest.warns(tavrin.TavrinWarning, match="fit about as well"):
        r = tavrin.match(P, Q, M)
    assert r.status == "weak" and r.selected.size == 0
    assert len(r.rivals) >= 2
    assert all(set(v) == {"R", "t", "fitness", "inlier_rmse", "matches"} for v in r.rivals)
    assert all(0.0 <= v["fitness"] <= 1.0 for v in r.rivals)
    off = [(degrees_off(v["R"], R.T), degrees_off(v["R"], (turn @ R).T)) for v in r.rivals[:2]]
    assert sorted(min(range(2), key=lambda k: o[k]) for o in off) == [0, 1]
    assert all(min(o) < 0.01 for o in off)
    assert all(v["fitness"] > 0.99 and v["matches"] == 150 for v in r.rivals[:2])


def test_an_answer_leads_its_rivals(problem):
    P, Q, M, R = problem
    r = tavrin.match(P, Q, M)
    assert r.status == "ok" and len(r.rivals) >= 1
    assert np.abs(r.rivals[0]["R"] - r.R).max() < 1e-9 and r.rivals[0]["fitness"] == 1.0
    assert r.rivals[0]["matches"] >= len(r.selected)
