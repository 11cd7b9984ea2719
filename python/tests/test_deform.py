"""tavrin.correspond, tavrin.map_error and the figure of a correspondence:
the example's two poses matched within the targets, a symmetric strip
giving "weak" with its rival, the same result for every thread count, bad
meshes and options refused in the words of the Octave entries, and the
README's ten lines run as written."""

import os
import re

import numpy as np
import pytest

import tavrin

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DATA = os.path.join(ROOT, "examples", "data")


def strip(nx, ny, rolled, symmetric=False):
    """A strip on an nx-by-ny grid, widening along x unless symmetric, flat
    or rolled onto a half cylinder (an isometry); with the planar
    coordinates of its vertices."""
    i, j = np.meshgrid(np.arange(nx), np.arange(ny), indexing="ij")
    x = 4.0 * i.ravel() / (nx - 1)
    width = 1.0 if symmetric else 1 + 0.12 * x + 0.2 * np.sin(2.3 * x)
    y = width * j.ravel() / (ny - 1)
    a = np.flatnonzero((i.ravel() < nx - 1) & (j.ravel() < ny - 1))
    F = np.vstack([np.column_stack([a, a + ny, a + ny + 1]), np.column_stack([a, a + ny + 1, a + 1])])
    R = 4 / np.pi
    V = np.column_stack([R * np.sin(x / R), y, R * (1 - np.cos(x / R))]) if rolled else \
        np.column_stack([x, y, np.zeros_like(x)])
    return V, F, np.column_stack([x, y])


@pytest.fixture(scope="module")
def example():
    scene, model = tavrin.read(os.path.join(DATA, "body_rest.off")), tavrin.read(os.path.join(DATA, "body_posed.off"))
    truth = np.loadtxt(os.path.join(DATA, "body_truth.txt"), dtype=np.int64)
    result = tavrin.correspond(scene.points, scene.faces, model.points, model.faces)
    return scene, model, truth, result


def test_example_meets_the_targets(example):
    scene, model, truth, r = example
    assert r.status == "ok", r.message
    assert len(r.matches) >= 100
    sparse = tavrin.map_error(scene.points, scene.faces, r.matches[:, 0], truth[r.matches[:, 1]])
    dense = tavrin.map_error(scene.points, scene.faces, r.map, truth)
    assert (sparse <= 0.05).mean() >= 0.95
    assert (dense <= 0.1).mean() >= 0.9
    assert r.map.shape == (len(model.points),) and r.cost.shape == r.map.shape
    assert r.rival_map.size == 0
    # Each point on a triangle around its map vertex, its weights convex,
    # its coordinates theirs over the corners.
    F = np.asarray(scene.faces)
    assert (F[r.map_face] == r.map[:, None]).any(axis=1).all()
    assert (r.map_weights >= 0).all() and np.abs(r.map_weights.sum(axis=1) - 1).max() < 1e-12
    corners = np.asarray(scene.points)[F[r.map_face]]
    assert np.abs((r.map_weights[:, :, None] * corners).sum(axis=1) - r.map_points).max() < 1e-9
    assert r.rival_map_face.size == 0


def test_symmetric_strip_is_weak_with_its_rival():
    VS, FS, _ = strip(48, 13, False, symmetric=True)
    VM, FM, _ = strip(44, 14, True, symmetric=True)
    with pytest.warns(tavrin.TavrinWarning, match="Two maps fit about as well"):
        r = tavrin.correspond(VS, FS, VM, FM, samples=200, eigenpairs=60)
    assert r.status == "weak"
    assert r.rival_map.shape == (len(VM),) and len(r.rival_matches) > 0


def test_same_result_for_every_thread_count():
    VS, FS, _ = strip(30, 9, False)
    VM, FM, _ = strip(27, 10, True)
    one = tavrin.correspond(VS, FS, VM, FM, samples=100, eigenpairs=30, threads=1)
    three = tavrin.correspond(VS, FS, VM, FM, samples=100, eigenpairs=30, threads=3)
    for name in ("matches", "sample_matches", "map", "cost", "map_face", "map_weights", "map_points"):
        assert getattr(one, name).tobytes() == getattr(three, name).tobytes(), name
    assert one.message == three.message
    truth = np.arange(len(VM)) % len(VS)
    assert tavrin.map_error(VS, FS, one.map, truth, threads=1).tobytes() == \
        tavrin.map_error(VS, FS, one.map, truth, threads=3).tobytes()


def test_map_error_on_a_flat_strip_is_the_planar_distance():
    V, F, xy = strip(20, 6, False, symmetric=True)
    e = tavrin.map_error(V, F, [0, 5, 119], [0, 0, 0])
    area = 4.0
    np.testing.assert_allclose(e, np.hypot(*(xy[[0, 5, 119]] - xy[0]).T) / np.sqrt(area), rtol=1e-12)


V0, F0, _ = strip(8, 5, False)
V1, F1, _ = strip(7, 6, True)
BAD_CALLS = [
    (dict(VS=V0.T), ValueError, "VS must have one vertex per row"),
    (dict(VS=np.vstack([V0[:-1], [np.nan, 0, 0]])), ValueError, "VS must not hold NaN or Inf; row 39 does"),
    (dict(FS=F0[:, :2]), ValueError, "FS must be an integer array with one triangle per row"),
    (dict(FS=F0 + 0.5), ValueError, "FS row 0 does not hold whole vertex indices."),
    (dict(FS=np.vstack([F0, [0, 1, 1000]])), ValueError, "FS row 56 names a vertex outside 0..nV-1."),
    (dict(FM=np.vstack([F1, [0, 0, 1]])), ValueError, "FM row 60 repeats a vertex"),
    (dict(VM=np.vstack([V1, V1 + 5]), FM=np.vstack([F1, F1 + len(V1)])), ValueError, "connected components"),
    (dict(samples=2), ValueError, "samples must be a whole number from 3 to 46340."),
    (dict(anchors=0), ValueError, "anchors must be a whole number from 1 to 1000."),
    (dict(sigma=-1), ValueError, "sigma must be a positive, finite number."),
    (dict(eigenpairs=float("nan")), ValueError, "eigenpairs must not be NaN."),
    (dict(neighbours="5"), TypeError, "neighbours must be a real number"),
    (dict(kind="fpfh"), ValueError, "Kind must be 'hks'"),
    (dict(eigenpairs=40), ValueError, "too few vertices"),
]


@pytest.mark.parametrize("change, error, words", BAD_CALLS, ids=[w for _, _, w in BAD_CALLS])
def test_bad_calls_name_their_fault(change, error, words):
    args = dict(VS=V0, FS=F0, VM=V1, FM=F1, samples=10, eigenpairs=6)
    args.update(change)
    with pytest.raises(error, match=re.escape(words)):
        tavrin.correspond(**args)


@pytest.mark.parametrize("map_, truth, words", [
    ([0, -1], [0, 1], "map[1] = -1 names no vertex of VS (0..39)."),
    ([0, 1], [0, 40], "truth[1] = 40 names no vertex of VS (0..39)."),
    ([0, 1], [0], "truth must hold as many vertices as map."),
    ([0.5], [0], "map must hold whole numbers"),
])
def test_map_error_bad_lists(map_, truth, words):
    with pytest.raises(ValueError, match=re.escape(words)):
        tavrin.map_error(V0, F0, map_, truth)


def test_figure_by_colour_transfer(example, tmp_path):
    pytest.importorskip("matplotlib")
    import matplotlib
    matplotlib.use("Agg")
    scene, model, _, r = example
    fig = tavrin.plot(r, scene.points, scene.faces, model.points, model.faces, title="posed")
    assert len(fig.axes) == 2 and fig.axes[1].get_title() == "posed"
    fig.savefig(tmp_path / "correspondence.png")
    assert (tmp_path / "correspondence.png").stat().st_size > 0
    with pytest.raises(ValueError, match="holds no map"):
        tavrin.plot(r, scene.points, scene.faces, model.points, model.faces, rival=True)
    with pytest.warns(tavrin.TavrinWarning):
        match = tavrin.match(np.eye(3), np.eye(3), [[0, 0], [1, 1], [2, 2]])
    with pytest.raises(TypeError, match="only for the result of tavrin.correspond"):
        tavrin.plot(match, np.eye(3), np.eye(3), np.eye(3))


def test_example_script_maps_and_measures(tmp_path, monkeypatch, capsys):
    pytest.importorskip("matplotlib")
    import runpy
    monkeypatch.chdir(tmp_path)
    runpy.run_path(os.path.join(ROOT, "python", "examples", "deformable_match.py"), run_name="__main__")
    out = capsys.readouterr().out
    within = float(re.search(r"([0-9.]+)% of vertices within 0.1", out).group(1))
    assert within >= 90, out
    assert (tmp_path / "deformable_match.png").stat().st_size > 0
