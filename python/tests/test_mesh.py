"""tavrin.geodesics, tavrin.samples and tavrin.signatures over the compiled
mesh core: exact distances on a flat and a rolled sheet, great circles on
a sphere, the same doubles on every thread count, the samples' spread and
distance matrix, signatures unchanged by an exact isometry and by scaling,
and bad meshes and arguments refused naming themselves."""

import math

import numpy as np
import pytest

import tavrin


def sheet(nu=20, nz=12, du=0.1, roll=0.0, seed=3):
    """A grid sheet with jittered rows, columns du apart; roll > 0 rolls it
    onto a cylinder of that radius with chords du between columns (an
    exact isometry: its rectangles stay flat). Returns V, F and the
    coordinates (u, z) of the unrolled sheet."""
    rng = np.random.default_rng(seed)
    z = np.arange(nz + 1) * du
    z[1:-1] += rng.uniform(-0.3, 0.3, nz - 1) * du
    i, j = np.meshgrid(np.arange(nu + 1), np.arange(nz + 1))
    u, w = (i * du).ravel(), z[j.ravel()]
    if roll > 0:
        step = 2 * math.asin(du / (2 * roll))
        V = np.column_stack([roll * np.cos(step * i.ravel()), roll * np.sin(step * i.ravel()), w])
    else:
        V = np.column_stack([u, w, np.zeros_like(u)])
    at = lambda a, b: b * (nu + 1) + a
    F = []
    for b in range(nz):
        for a in range(nu):
            if (a + b) % 2 == 0:
                F += [[at(a, b), at(a + 1, b), at(a + 1, b + 1)], [at(a, b), at(a + 1, b + 1), at(a, b + 1)]]
            else:
                F += [[at(a, b), at(a + 1, b), at(a, b + 1)], [at(a + 1, b), at(a + 1, b + 1), at(a, b + 1)]]
    return V, np.array(F), np.column_stack([u, w])


def sphere(n=24):
    from scipy.spatial import ConvexHull
    t, p = np.meshgrid(np.linspace(0, np.pi, n + 1)[1:-1], np.linspace(0, 2 * np.pi, 2 * n, endpoint=False))
    P = np.column_stack([np.sin(t.ravel()) * np.cos(p.ravel()), np.sin(t.ravel()) * np.sin(p.ravel()), np.cos(t.ravel())])
    P = np.vstack([[0, 0, 1], [0, 0, -1], P])
    return P, ConvexHull(P).simplices


@pytest.mark.parametrize("roll", [0.0, 0.6])
def test_geodesics_exact_on_flat_and_rolled_sheets(roll):
    V, F, uz = sheet(roll=roll)
    sources = [0, 120]
    D = tavrin.geodesics(V, F, sources)
    assert D.shape == (len(V), 2)
    for c, s in enumerate(sources):
        np.testing.assert_allclose(D[:, c], np.hypot(*(uz - uz[s]).T), atol=1e-12)


def test_geodesics_on_a_sphere_within_a_percent():
    P, T = sphere()
    d = tavrin.geodesics(P, T, 0)[:, 0]
    exact = np.arccos(np.clip(P @ P[0], -1, 1))
    assert np.mean(np.abs(d[1:] - exact[1:]) / exact[1:]) < 0.01


def test_geodesics_same_doubles_on_every_thread_count():
    V, F, _ = sheet(roll=0.6)
    one = tavrin.geodesics(V, F, np.arange(12), threads=1)
    assert np.array_equal(one, tavrin.geodesics(V, F, np.arange(12), threads=5))


def test_samples_spread_and_distances():
    V, F, uz = sheet()
    area = 2.0 * 1.2
    last = math.inf
    for k in (1, 5, 20, 60):
        S, D = tavrin.samples(V, F, k)
        assert S.dtype == np.int64 and S.shape == (k,) and S[0] == len(V) - 1
        np.testing.assert_allclose(D, np.hypot(*(uz[S][:, None, :] - uz[S][None, :, :]).transpose(2, 0, 1)), atol=1e-12)
        radius = tavrin.geodesics(V, F, S).min(axis=1).max()
        assert radius < last and radius <= 2 * math.sqrt(area / k)
        last = radius


@pytest.mark.parametrize("kind", ["hks", "wks"])
def test_signatures_unchanged_by_isometry_and_scaling(kind):
    V, F, _ = sheet()
    W, _, _ = sheet(roll=0.5)
    ref = tavrin.signatures(V, F, kind=kind, eigenpairs=30, scales=17)
    assert ref.descriptors.shape == (len(V), 17)
    for other in (W, 3.7 * V - 2):
        got = tavrin.signatures(other, F, kind=kind, eigenpairs=30, scales=17).descriptors
        np.testing.assert_allclose(got, ref.descriptors, rtol=1e-6)


def test_signatures_eigenpairs_and_mass():
    V, F, _ = sheet()
    s = tavrin.signatures(V, F, eigenpairs=12)
    assert s.descriptors.shape == (len(V), 100) and s.values.shape == (12,) and s.vectors.shape == (len(V), 12)
    np.testing.assert_allclose(s.vectors.T @ (s.mass[:, None] * s.vectors), np.eye(12), atol=1e-8)
    assert np.all(np.diff(s.values) >= 0) and abs(s.values[0]) < 1e-8
    assert s.mass.sum() == pytest.approx(2.4, abs=1e-12)
    top = np.abs(s.vectors).argmax(axis=0)
    assert np.all(s.vectors[top, np.arange(12)] > 0)


def _grid():
    V, F, _ = sheet(nu=3, nz=3, du=1.0)
    return V, F


@pytest.mark.parametrize("call, error, words", [
    (lambda V, F: tavrin.geodesics(V, np.vstack([F, [0, 0, 1]]), [0]), ValueError, "F row 18 repeats a vertex"),
    (lambda V, F: tavrin.geodesics(V, np.vstack([F, [0, 1, 2]]), [0]), ValueError, "F row 18 repeats a vertex or has no area"),
    (lambda V, F: tavrin.geodesics(np.vstack([V, [0.5, 0.5, 1]]), np.vstack([F, [0, 5, 16]]), [0]), ValueError,
     "shared by more than two triangles"),
    (lambda V, F: tavrin.geodesics(np.vstack([V, V + 9]), np.vstack([F, F + 16]), [0]), ValueError,
     "2 connected components"),
    (lambda V, F: tavrin.geodesics(np.vstack([V[:15], [np.nan, 0, 0]]), F, [0]), ValueError, "row 15 does"),
    (lambda V, F: tavrin.geodesics(np.vstack([V, [9, 9, 9]]), F, [0]), ValueError, "V row 16 lies on no triangle"),
    (lambda V, F: tavrin.geodesics(V, np.vstack([F, [0, 1, 16]]), [0]), ValueError, r"outside 0\.\.nV-1"),
    (lambda V, F: tavrin.geodesics(V, np.vstack([F, [0, 1, 2.5]]), [0]), ValueError, "whole vertex indices"),
    (lambda V, F: tavrin.geodesics(V.T, F, [0]), ValueError, r"transpose it \(V.T\)"),
    (lambda V, F: tavrin.geodesics(V, F.T, [0]), ValueError, r"transpose it \(F.T\)"),
    (lambda V, F: tavrin.geodesics(V, F, [0, 16]), ValueError, r"sources\[1\] is 16, but the mesh has 16 vertices"),
    (lambda V, F: tavrin.geodesics(V, F, ["a"]), TypeError, "sources must hold real numbers"),
    (lambda V, F: tavrin.samples(V, F, 17), ValueError, "k must be a whole number of samples from 1 to the 16"),
    (lambda V, F: tavrin.samples(V, F, "2"), TypeError, "k must be a real number"),
    (lambda V, F: tavrin.signatures(V, F, kind="fpfh"), ValueError, "Kind must be 'hks'"),
    (lambda V, F: tavrin.signatures(V, F, kind=3), TypeError, "kind must be a string"),
    (lambda V, F: tavrin.signatures(V, F, eigenpairs=16), ValueError, "from 2 to nV - 1 = 15"),
    (lambda V, F: tavrin.signatures(V, F, scales=0), ValueError, "Scales must be a positive whole number"),
    (lambda V, F: tavrin.signatures(V, F, scales=math.nan), ValueError, "scales must not be NaN"),
])
def test_bad_meshes_and_arguments_refused(call, error, words):
    V, F = _grid()
    with pytest.raises(error, match=words):
        call(V, F)
